/*
 * Converts between local paths and file addresses byte by byte, without checking that the file
 * exists. FileUrlFromPath escapes what IsUnreserved does not pass, and PathFromFileUrl undoes this
 * with HexValue once scheme and host are accepted. A refused address gives an empty optional with
 * no reason attached.
 */
#include "engine/web/FileUrl.h"

#include <filesystem>

namespace engine {

namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool IsFileUrl(std::string_view url) { return url.size() >= 5 && EqualsNoCase(url.substr(0, 5), "file:"); }

std::string FileUrlFromPath(std::string_view path) {
  std::error_code ec;
  const std::filesystem::path given{std::string(path)};
  // On failure this overload returns an empty path and sets `ec`, so the next line falls back to
  // the path as given.
  std::string abs = std::filesystem::absolute(given, ec).lexically_normal().string();
  if (ec) abs = given.lexically_normal().string();
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out = "file://";
  out.reserve(out.size() + abs.size() * 3 / 2);
  for (const char ch : abs) {
    // A plain char may be negative and would index outside `hex`; as unsigned bytes, é in UTF-8
    // becomes %C3%A9.
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c) || c == '/') {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::optional<std::string> PathFromFileUrl(std::string_view url) {
  if (!IsFileUrl(url)) return std::nullopt;
  std::string_view rest = url.substr(5);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  // This slash ends the host and begins the path: localhost/a splits into localhost and /a, while
  // /a has an empty host.
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && !EqualsNoCase(host, "localhost")) return std::nullopt;
  const std::string_view encoded = rest.substr(slash);
  std::string path;
  path.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c == '?' || c == '#') return std::nullopt;
    if (c != '%') {
      path += c;
      continue;
    }
    // Both digits must lie inside the text, so a trailing %4 fails; %41 gives 4 * 16 + 1 = 65, the
    // letter A. Decoded bytes are not scanned again, so %2541 becomes %41.
    const int hi = i + 2 < encoded.size() ? HexValue(encoded[i + 1]) : -1;
    const int lo = hi >= 0 ? HexValue(encoded[i + 2]) : -1;
    // An escaped NUL would cut the path short in C file calls.
    if (lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
    path += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return path;
}

}  // namespace engine
