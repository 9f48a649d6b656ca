// Composite formatting: "{0}", "{1}", ... in a text are replaced by the text forms of the arguments.
// Pure functions, callable from any thread. A placeholder whose index has no argument, or a brace
// that opens no placeholder, is kept as it stands ("{{" and "}}" give one brace).
#pragma once

#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace veldrin {

std::string FormatComposite(std::string_view format, std::span<const std::string> args);

// Text form of one argument: strings as they are (a null C string as empty), booleans as
// "True"/"False", numbers in decimal.
template <class T>
std::string ToText(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "True" : "False";
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    if constexpr (std::is_pointer_v<T>) {
      if (value == nullptr) return std::string();  // a null text gives an empty field
    }
    return std::string(std::string_view(value));
  } else if constexpr (std::is_arithmetic_v<T>) {
    std::ostringstream out;
    out << +value;
    return out.str();
  } else {
    std::ostringstream out;
    out << value;
    return out.str();
  }
}

template <class... A>
std::string FormatWith(std::string_view format, const A&... args) {
  const std::string texts[] = {ToText(args)...};
  return FormatComposite(format, texts);
}

}  // namespace veldrin
