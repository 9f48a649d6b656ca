// UTF-8 encoding and decoding of code points, for the framework's text conversions. A value that is no
// Unicode scalar (a surrogate, or above U+10FFFF) is written as U+FFFD. Decoding replaces every
// ill-formed sequence by U+FFFD the way standard decoders do: one replacement per maximal prefix of a
// valid sequence, so "a\xF0\x9F\x98b" gives "a\uFFFDb" and "\xC0\xAF" two replacements. Pure
// functions, any thread.
#pragma once

#include <locale.h>

#include <cwctype>
#include <string>
#include <string_view>

namespace veldrin {

inline void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

inline std::string ToUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) AppendUtf8(out, c);
  return out;
}

// The code points of `text` read as UTF-8.
inline std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int need = 0;
    char32_t cp = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the first continuation byte
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2, cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3, cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < need; ++k, ++j) {
      const unsigned char c = j < n ? static_cast<unsigned char>(text[j]) : 0;
      if (j >= n || c < lo || c > hi) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
      lo = 0x80, hi = 0xBF;
    }
    out.push_back(ok ? cp : 0xFFFD);
    i = j;
  }
  return out;
}

// `text` with every letter lower-cased by the Unicode simple case mapping ("Ä" -> "ä", "Σ" -> "σ",
// "İ" -> "i"); ill-formed sequences read as U+FFFD. ASCII alone when the system has no UTF-8 locale.
inline std::string ToLowerUtf8(std::string_view text) {
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::string out;
  out.reserve(text.size());
  for (char32_t c : DecodeUtf8(text)) {
    if (c >= 'A' && c <= 'Z') {
      c += 'a' - 'A';
    } else if (c >= 0x80 && unicode) {
      c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), unicode));
    }
    AppendUtf8(out, c);
  }
  return out;
}

// `text` read as UTF-8 and written back: valid text unchanged, ill-formed sequences as U+FFFD.
inline std::string ValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  if (i == text.size()) return std::string(text);
  return ToUtf8(DecodeUtf8(text));
}

}  // namespace veldrin
