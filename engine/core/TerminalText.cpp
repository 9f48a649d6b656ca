#include "engine/core/TerminalText.h"

#include <cstddef>
#include <cstdint>

namespace engine {

namespace {

constexpr unsigned char kEsc = 0x1b;

// Length of the well-formed UTF-8 sequence of a non-ASCII lead byte at `at`, and its code point; 0 when
// the bytes there are not one (overlong forms, surrogates and values past U+10FFFF included).
std::size_t Utf8Length(std::string_view s, std::size_t at, std::uint32_t& cp) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
  const unsigned char lead = b(0);
  std::size_t n = 0;
  std::uint32_t min = 0;
  if (lead >= 0xc2 && lead <= 0xdf) {
    n = 2, cp = lead & 0x1fu, min = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    n = 3, cp = lead & 0x0fu, min = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    n = 4, cp = lead & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  if (at + n > s.size()) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3fu);
  }
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return n;
}

// Length of the escape sequence that starts with the ESC at `at` (at least 1: a lone ESC).
std::size_t EscapeLength(std::string_view s, std::size_t at) {
  std::size_t i = at + 1;
  if (i >= s.size()) return 1;
  const unsigned char kind = static_cast<unsigned char>(s[i]);
  if (kind == '[') {
    // CSI: parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, one final byte 0x40-0x7E.
    ++i;
    while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 && static_cast<unsigned char>(s[i]) <= 0x3f) ++i;
    if (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x40 && static_cast<unsigned char>(s[i]) <= 0x7e) ++i;
    return i - at;
  }
  if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
    // A control string: up to BEL or ST (ESC \), or to the end of the text when it is not ended.
    for (++i; i < s.size(); ++i) {
      if (s[i] == '\a') return i + 1 - at;
      if (static_cast<unsigned char>(s[i]) == kEsc) return (i + 1 < s.size() && s[i + 1] == '\\' ? i + 2 : i + 1) - at;
    }
    return s.size() - at;
  }
  // Other sequences: intermediate bytes 0x20-0x2F, then one final byte 0x30-0x7E.
  while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 && static_cast<unsigned char>(s[i]) <= 0x2f) ++i;
  if (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x30 && static_cast<unsigned char>(s[i]) <= 0x7e) ++i;
  return i - at;
}

}  // namespace

std::string TerminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7f)) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (c == kEsc) {
      out += '?';
      i += EscapeLength(text, i);
      continue;
    }
    std::uint32_t cp = 0;
    const std::size_t n = c >= 0x80 ? Utf8Length(text, i, cp) : 0;
    if (n > 0 && cp >= 0xa0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out += '?';
      i += n > 0 ? n : 1;
    }
  }
  return out;
}

}  // namespace engine
