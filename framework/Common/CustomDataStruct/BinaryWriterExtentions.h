// BinaryWriterExtentions: one named write operation per value type on a BinaryWriter, for callers (the
// scripts) that cannot pick between overloads. Each writes its one value at the writer's position and
// advances it, adding nothing else; failures are the writer's. Stateless; any thread for its own writer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "framework/Common/CustomDataStruct/BinaryWriter.h"
#include "framework/Common/Decimal.h"

namespace CustomDataStruct {

class BinaryWriterExtentions {
 public:
  static void WriteBool(BinaryWriter& w, bool v) { w.Write(v); }
  static void WriteByte(BinaryWriter& w, std::uint8_t v) { w.Write(v); }
  static void WriteSbyte(BinaryWriter& w, std::int8_t v) { w.Write(v); }
  static void WriteBuffer(BinaryWriter& w, std::span<const std::uint8_t> bytes) { w.Write(bytes); }
  static void WriteBuffer(BinaryWriter& w, std::span<const std::uint8_t> bytes, int index, int count) {
    w.Write(bytes, index, count);
  }
  static void WriteChar(BinaryWriter& w, char32_t c) { w.Write(c); }
  static void WriteChars(BinaryWriter& w, std::u32string_view chars) { w.Write(chars); }
  // chars[index .. index+count), std::out_of_range when outside.
  static void WriteChars(BinaryWriter& w, std::u32string_view chars, int index, int count);
  static void WriteDouble(BinaryWriter& w, double v) { w.Write(v); }
  static void WriteDecimal(BinaryWriter& w, const Decimal& v) { w.Write(v); }
  static void WriteShort(BinaryWriter& w, std::int16_t v) { w.Write(v); }
  static void WriteUShort(BinaryWriter& w, std::uint16_t v) { w.Write(v); }
  static void WriteInt(BinaryWriter& w, std::int32_t v) { w.Write(v); }
  static void WriteUInt(BinaryWriter& w, std::uint32_t v) { w.Write(v); }
  static void WriteLong(BinaryWriter& w, std::int64_t v) { w.Write(v); }
  static void WriteULong(BinaryWriter& w, std::uint64_t v) { w.Write(v); }
  static void WriteFloat(BinaryWriter& w, float v) { w.Write(v); }
  static void WriteString(BinaryWriter& w, std::string_view v) { w.Write(v); }
};

}  // namespace CustomDataStruct
