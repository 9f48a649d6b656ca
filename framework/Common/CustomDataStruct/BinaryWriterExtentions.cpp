/*
 * Writes a checked slice of a character sequence; index and count are in code points, not UTF-8
 * bytes, and a bad range throws before anything is written.
 */
#include "framework/Common/CustomDataStruct/BinaryWriterExtentions.h"

#include <stdexcept>

namespace CustomDataStruct {

void BinaryWriterExtentions::WriteChars(BinaryWriter& w, std::u32string_view chars, int index, int count) {
  if (index < 0 || count < 0 || static_cast<std::size_t>(index) + static_cast<std::size_t>(count) > chars.size()) {
    throw std::out_of_range("The index and count lie outside the array.");
  }
  w.Write(chars.substr(static_cast<std::size_t>(index), static_cast<std::size_t>(count)));
}

}  // namespace CustomDataStruct
