/*
 * Walks the object tree depth first, appending to one string that the whole recursion shares, and
 * logs it after the walk.
 */
#include "framework/UI/GetRenders.h"

#include <fmt/format.h>

#include <string>

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Renderer.h"

namespace {
void Collect(engine::GameObject* go, std::string& lines) {
  for (engine::Renderer* r : go->GetComponents<engine::Renderer>()) {
    // The separator goes before each line except the first, so the message has no trailing
    // newline.
    if (!lines.empty()) lines += '\n';
    lines += fmt::format("{0} {1} {2}", r->gameObject()->name(), r->name(), r->typeName());
    r->material()->renderQueue = GetRenders::kRenderQueue;
  }
  for (engine::GameObject* child : go->children())
    if (!child->IsDestroying()) Collect(child, lines);
}
}  // namespace

void GetRenders::Start() {
  std::string lines;
  Collect(gameObject(), lines);
  engine::Console::Log(lines);
}
