/*
 * Expands numbered placeholders in one left-to-right pass, copying argument text straight to the
 * output, so braces inside an argument are not expanded again.
 */
#include "framework/Common/CompositeFormat.h"

#include <charconv>

namespace veldrin {

std::string FormatComposite(std::string_view format, std::span<const std::string> args) {
  std::string out;
  out.reserve(format.size() + 16 * args.size());
  for (size_t i = 0; i < format.size();) {
    const char c = format[i];
    // Tested before placeholders, so "{{0}}" gives the text "{0}".
    if ((c == '{' || c == '}') && i + 1 < format.size() && format[i + 1] == c) {
      out += c;
      i += 2;
      continue;
    }
    if (c == '{') {
      const size_t close = format.find('}', i + 1);
      if (close != std::string_view::npos) {
        const std::string_view inner = format.substr(i + 1, close - i - 1);
        // Whatever follows "," or ":" is dropped: "{0:X}" gives argument 0 unchanged, while "{-1}"
        // or "{ 0}" fails the number check and stays.
        const std::string_view digits = inner.substr(0, inner.find_first_of(",:"));
        size_t index = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty() && index < args.size()) {
          out += args[index];
          i = close + 1;
          continue;
        }
      }
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace veldrin
