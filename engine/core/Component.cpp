/*
 * Passes a component's name through to its object; before attachment, reads give empty text and
 * writes are dropped.
 */
#include "engine/core/Component.h"

#include "engine/core/GameObject.h"

namespace engine {

namespace {
// name() returns a reference, so the fallback must outlive the call.
const std::string kNoName;
}

const std::string& Component::name() const { return gameObject_ ? gameObject_->name() : kNoName; }

void Component::set_name(std::string name) {
  if (gameObject_) gameObject_->set_name(std::move(name));
}

}  // namespace engine
