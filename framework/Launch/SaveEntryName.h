// SaveEntryName: the file name under which one save entry is kept.
//
// Identifiers come from the scripts, so they are encoded into names that can never leave the save
// folder: every byte outside [A-Za-z0-9_-] (the dot, both slashes, NUL, every non-ASCII byte) becomes
// "%XX" with upper-case hex digits, and ".json" is appended. Distinct identifiers give distinct names.
// Names longer than MAX_ENCODED_LENGTH become "~" followed by the SHA-256 of the identifier in hex
// (the tilde itself is always encoded, so the two forms never meet). Pure; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class SaveEntryName {
 public:
  static constexpr std::size_t MAX_ENCODED_LENGTH = 200;
  static std::string For(std::string_view identifier);
};
