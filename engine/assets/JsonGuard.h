// JsonGuard: a pre-check run before parsing outside JSON text. The parser and the document's destructor
// recurse once per nesting level, so text that nests deeper than a fixed limit is refused up front.
// Pure function, any thread.
#pragma once

#include <string_view>

namespace engine {

// True when no array or object in `json` nests deeper than `maxDepth` (strings are skipped).
inline bool JsonNestingWithin(std::string_view json, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    char c = json[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace engine
