// Scene: the identity of the loaded scene (name and a load counter). The player keeps one active scene;
// loading another destroys every object not marked to survive scene loads (Object::DontDestroyOnLoad).
#pragma once

#include <string>

namespace engine {

struct Scene {
  std::string name;
  // 1 for the first scene of a player, +1 with every load.
  int handle = 0;
  bool isLoaded() const { return handle > 0; }
};

}  // namespace engine
