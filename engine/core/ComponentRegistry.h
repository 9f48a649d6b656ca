// ComponentRegistry: component types by name, so data (a prefab description, a script) can add a
// component by its type name. Register each type once, at start-up, before data asks for it; a second
// registration under a name replaces the first. The engine's own types (BuiltinComponents.h) are there
// from the start. Safe from any thread (the components themselves are main-thread objects).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

class ComponentRegistry {
 public:
  using Factory = std::function<std::shared_ptr<Component>()>;

  static void Register(std::string typeName, Factory factory);
  template <class T>
  static void Register(std::string typeName) {
    Register(std::move(typeName), [] { return std::static_pointer_cast<Component>(std::make_shared<T>()); });
  }
  static bool IsRegistered(std::string_view typeName);
  // A new, unattached component; null for an unknown name.
  static std::shared_ptr<Component> Create(std::string_view typeName);
  static std::vector<std::string> Names();
};

}  // namespace engine
