// BuiltinComponents: the engine's own component types with their type names (core and UI), which the
// component registry holds from its first use on, so every program that links the engine can build
// them from data without registering anything itself. Any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/core/ComponentRegistry.h"

namespace engine {

std::vector<std::pair<std::string, ComponentRegistry::Factory>> BuiltinComponents();

}  // namespace engine
