// FileUrl: the file:// address of a local path, and the path of a file:// address.
// FileUrlFromPath makes the path absolute and lexically normal, then writes every byte outside the
// unreserved characters (letters, digits, "-", ".", "_", "~") and "/" as "%XX": spaces, "#", "?", "%"
// and non-ASCII letters in a folder name stay part of the name, so "a b#c?d%41 é/x" is the file of
// that name and "%2e%2e/x" names a folder literally called "%2e%2e", never "../x".
// PathFromFileUrl reads such an address back the same way: "file:" (any case) and "//", an empty
// host or "localhost", an absolute path whose "%XX" escapes are decoded. An address with a query or
// fragment ("?" or "#" unescaped), a bad escape, an escaped NUL or another host names no local file:
// no result. Pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

std::string FileUrlFromPath(std::string_view path);
std::optional<std::string> PathFromFileUrl(std::string_view url);
// True when `url` begins with "file:" in any case.
bool IsFileUrl(std::string_view url);

}  // namespace engine
