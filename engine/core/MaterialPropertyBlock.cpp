/*
 * Numbers shader property names through one process-wide table.
 */
#include "engine/core/MaterialPropertyBlock.h"

#include <functional>
#include <string>
#include <unordered_map>

namespace engine {

namespace {
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
}  // namespace

int Shader::PropertyToID(std::string_view name) {
  static std::unordered_map<std::string, int, NameHash, std::equal_to<>> ids;
  if (auto it = ids.find(name); it != ids.end()) return it->second;
  // Nothing is ever erased, so size plus one is always unused: the first name gets 1, the second
  // 2.
  const int id = static_cast<int>(ids.size()) + 1;
  ids.emplace(std::string(name), id);
  return id;
}

}  // namespace engine
