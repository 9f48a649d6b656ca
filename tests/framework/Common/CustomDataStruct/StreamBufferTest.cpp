/*
 * Pins down the binary format and the buffer classes beneath it. A StreamBuffer owns a fixed-size
 * byte array, and its writer, reader and stream work on that array through one shared position, so
 * a test writes, rewinds with ResetStream and reads back in the same order. Failed reads and
 * writes must leave the position where it was. The remaining tests cover the read and write flags,
 * raw copies that go around the stream, and what is left after Dispose.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/Common/CustomDataStruct/BinaryWriterExtentions.h"
#include "framework/Common/CustomDataStruct/StreamBuffer.h"
#include "framework/Common/CustomDataStruct/StreamBufferPool.h"

using namespace CustomDataStruct;

namespace {

// Copies the first n bytes, because GetBuffer exposes the whole capacity and not just what was
// written. n must not exceed the array's size.
std::vector<std::uint8_t> Head(StreamBuffer& b, std::size_t n) {
  const ByteArray& a = b.GetBuffer();
  return std::vector<std::uint8_t>(a.begin(), a.begin() + n);
}

// Runs f and returns the message of the exception it throws. A call that throws nothing yields a
// text no case expects, so it shows up as a plain mismatch.
template <class F>
std::string ErrorText(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

TEST(BinaryFormat, EachWriteProducesItsExactBytes) {
  struct Case {
    const char* name;
    void (*write)(BinaryWriter&);
    std::vector<std::uint8_t> bytes;
  };
  // Numbers are stored with the lowest byte first, so 0x1234 becomes 34 12. A decimal takes 16
  // bytes: for -1.5 the magnitude 15 comes first, byte 14 holds the scale 1 and byte 15 the sign
  // bit 0x80. A string carries its length in bytes, not characters, hence 3 for two characters.
  const Case cases[] = {
      {"bool", [](BinaryWriter& w) { BinaryWriterExtentions::WriteBool(w, true); }, {1}},
      {"sbyte", [](BinaryWriter& w) { BinaryWriterExtentions::WriteSbyte(w, -2); }, {0xFE}},
      {"short", [](BinaryWriter& w) { BinaryWriterExtentions::WriteShort(w, -2); }, {0xFE, 0xFF}},
      {"ushort", [](BinaryWriter& w) { BinaryWriterExtentions::WriteUShort(w, 0x1234); }, {0x34, 0x12}},
      {"int", [](BinaryWriter& w) { BinaryWriterExtentions::WriteInt(w, 1); }, {1, 0, 0, 0}},
      {"uint", [](BinaryWriter& w) { BinaryWriterExtentions::WriteUInt(w, 0xA1B2C3D4u); }, {0xD4, 0xC3, 0xB2, 0xA1}},
      {"long", [](BinaryWriter& w) { BinaryWriterExtentions::WriteLong(w, -1); }, std::vector<std::uint8_t>(8, 0xFF)},
      {"ulong",
       [](BinaryWriter& w) { BinaryWriterExtentions::WriteULong(w, 0x0102030405060708ull); },
       {8, 7, 6, 5, 4, 3, 2, 1}},
      {"float", [](BinaryWriter& w) { BinaryWriterExtentions::WriteFloat(w, 1.0f); }, {0, 0, 0x80, 0x3F}},
      {"double", [](BinaryWriter& w) { BinaryWriterExtentions::WriteDouble(w, -2.0); }, {0, 0, 0, 0, 0, 0, 0, 0xC0}},
      {"decimal -1.5",
       [](BinaryWriter& w) { BinaryWriterExtentions::WriteDecimal(w, *Decimal::Parse("-1.5")); },
       {15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x80}},
      {"char", [](BinaryWriter& w) { BinaryWriterExtentions::WriteChar(w, U'\u00e9'); }, {0xC3, 0xA9}},
      {"chars slice", [](BinaryWriter& w) { BinaryWriterExtentions::WriteChars(w, U"abc", 1, 2); }, {'b', 'c'}},
      {"buffer slice",
       [](BinaryWriter& w) {
         // Offset 1 and count 2 select 8 and 7.
         const std::uint8_t b[] = {9, 8, 7, 6};
         BinaryWriterExtentions::WriteBuffer(w, b, 1, 2);
       },
       {8, 7}},
      {"string", [](BinaryWriter& w) { BinaryWriterExtentions::WriteString(w, "h\xC3\xA9"); }, {3, 'h', 0xC3, 0xA9}},
  };
  for (const Case& c : cases) {
    // A new buffer for each case starts at position 0, so the position afterwards equals the
    // number of bytes written.
    StreamBuffer b(32, true, true);
    c.write(b.binaryWriter());
    EXPECT_EQ(b.Position(), static_cast<std::int64_t>(c.bytes.size())) << c.name;
    EXPECT_EQ(Head(b, c.bytes.size()), c.bytes) << c.name;
  }
}

TEST(BinaryFormat, LongStringHasTwoByteLengthAndReadsBack) {
  StreamBuffer b(256, true, true);
  const std::string text(200, 'x');
  BinaryWriterExtentions::WriteString(b.binaryWriter(), text);
  // The length is stored in groups of seven bits, lowest first, with the top bit set while more
  // follow. 200 is 72 + 1 * 128, so the bytes are 0x48 | 0x80 = 0xC8 and then 0x01; with the text
  // that makes 202.
  EXPECT_EQ(b.GetBuffer()[0], 0xC8);
  EXPECT_EQ(b.GetBuffer()[1], 0x01);
  EXPECT_EQ(b.Position(), 202);
  // The reader shares the writer's position, so without the rewind it would start behind the text.
  b.ResetStream();
  EXPECT_EQ(b.binaryReader().ReadString(), text);
}

TEST(BinaryFormat, EveryValueReadsBackWhatWasWritten) {
  StreamBuffer b(128, true, true);
  BinaryWriter& w = b.binaryWriter();
  // The largest decimal, 2^96 - 1, sets each bit of the 96-bit magnitude.
  const Decimal dec = *Decimal::Parse("79228162514264337593543950335");
  // The argument type alone selects the overload and with it the width. No type tags are stored,
  // so the reads below must follow exactly this order.
  w.Write(true);
  w.Write(std::int8_t{-5});
  w.Write(std::int16_t{-300});
  w.Write(std::uint16_t{65000});
  w.Write(std::int32_t{-70000});
  w.Write(std::uint32_t{4000000000u});
  w.Write(std::int64_t{-5000000000LL});
  w.Write(std::uint64_t{18000000000000000000ull});
  w.Write(3.25f);
  w.Write(-1e300);
  w.Write(dec);
  w.Write(U'\U0001F600');
  w.Write("\xE4\xBD\xA0\xE5\xA5\xBD");
  b.ResetStream();
  BinaryReader& r = b.binaryReader();
  EXPECT_TRUE(r.ReadBoolean());
  EXPECT_EQ(r.ReadSByte(), -5);
  EXPECT_EQ(r.ReadInt16(), -300);
  EXPECT_EQ(r.ReadUInt16(), 65000);
  EXPECT_EQ(r.ReadInt32(), -70000);
  EXPECT_EQ(r.ReadUInt32(), 4000000000u);
  EXPECT_EQ(r.ReadInt64(), -5000000000LL);
  EXPECT_EQ(r.ReadUInt64(), 18000000000000000000ull);
  EXPECT_EQ(r.ReadSingle(), 3.25f);
  EXPECT_EQ(r.ReadDouble(), -1e300);
  EXPECT_EQ(r.ReadDecimal().ToString(), dec.ToString());
  EXPECT_EQ(r.ReadChar(), U'\U0001F600');
  EXPECT_EQ(r.ReadString(), "\xE4\xBD\xA0\xE5\xA5\xBD");
}

TEST(BinaryFormat, ReadsPastTheEndFailAndConsumeNothing) {
  StreamBuffer b(4, true, true);
  BinaryReader& r = b.binaryReader();
  // Three bytes remain, one fewer than ReadInt32 needs.
  b.SetPosition(1);
  EXPECT_THROW(r.ReadInt32(), EndOfStreamError);
  EXPECT_EQ(b.Position(), 1);
  EXPECT_THROW(r.ReadInt64(), EndOfStreamError);
  EXPECT_THROW(r.ReadDecimal(), EndOfStreamError);
  EXPECT_THROW(r.ReadBytes(4), EndOfStreamError);
  EXPECT_EQ(b.Position(), 1);
  // A length prefix that promises more bytes than remain.
  b.GetBuffer()[1] = 9;
  // The prefix has to be read before the shortage can be known, so a position of 1 afterwards
  // means it was put back.
  EXPECT_THROW(r.ReadString(), EndOfStreamError);
  EXPECT_EQ(b.Position(), 1);
  // A prefix that never ends.
  b.GetBuffer()[1] = 0x80;
  b.GetBuffer()[2] = 0x80;
  b.GetBuffer()[3] = 0x80;
  // Each remaining byte announces another one, so the stream ends in the middle of the length.
  EXPECT_THROW(r.ReadString(), EndOfStreamError);
  // Whatever was written, reading up to the length succeeds.
  b.SetPosition(0);
  // Byte 0 was never written and is still zero; being the lowest byte, it supplies the final 00.
  EXPECT_EQ(r.ReadUInt32(), 0x80808000u);
  EXPECT_THROW(r.ReadByte(), EndOfStreamError);
  EXPECT_EQ(EndOfStreamError().what(), ErrorText([&] { r.ReadBoolean(); }));
}

TEST(BinaryFormat, DecimalWithFewerThanSixteenBytesLeftConsumesNothing) {
  StreamBuffer b(16, true, true);
  b.SetPosition(2);  // 14 bytes left: three of the four words would fit
  // Reading word by word without a check up front would stop at position 14 instead of 2.
  EXPECT_THROW(b.binaryReader().ReadDecimal(), EndOfStreamError);
  EXPECT_EQ(b.Position(), 2);
}

TEST(MemoryStream, SeekOutsideThePositionRangeFailsAndKeepsThePosition) {
  StreamBuffer b(8, true, true);
  MemoryStream& s = b.memStream();
  // The position may lie far beyond the 8 bytes. Starting at the maximum makes any step forward
  // overflow, which Seek must detect rather than wrap to a negative position.
  s.SetPosition(INT64_MAX);
  EXPECT_THROW(s.Seek(1, SeekOrigin::Current), std::out_of_range);
  EXPECT_THROW(s.Seek(INT64_MAX, SeekOrigin::End), std::out_of_range);
  EXPECT_EQ(s.Position(), INT64_MAX);
  EXPECT_THROW(s.Seek(-1, SeekOrigin::Begin), std::out_of_range);
  // Offsets from the end are added to the length: 8 - 3 = 5.
  EXPECT_EQ(s.Seek(-3, SeekOrigin::End), 5);
}

TEST(BinaryFormat, MalformedPrefixAndDecimalFailWithoutCrashing) {
  StreamBuffer b(24, true, true);
  // A 32-bit length needs at most five groups of seven bits, yet the fifth byte still announces
  // another. The 24-byte buffer has data left, so the prefix itself is what gets refused.
  for (int i = 0; i < 6; ++i) b.GetBuffer()[i] = 0xFF;
  EXPECT_THROW(b.binaryReader().ReadString(), std::runtime_error);
  EXPECT_EQ(b.Position(), 0);
  b.ClearBuffer();
  b.GetBuffer()[14] = 29;  // scale 29 (flags word bits 16-23) is out of range
  EXPECT_THROW(b.binaryReader().ReadDecimal(), std::runtime_error);
  EXPECT_EQ(b.Position(), 0);
}

TEST(BinaryFormat, WritesPastTheCapacityFailAndWriteNothing) {
  StreamBuffer b(6, true, true);
  BinaryWriter& w = b.binaryWriter();
  w.Write(std::int32_t{-1});
  // Two of the six bytes are free. The int is refused as a whole, and byte 4 still being zero
  // shows that no part of it was stored.
  EXPECT_THROW(w.Write(std::int32_t{7}), StreamCapacityError);
  EXPECT_EQ(b.Position(), 4);
  EXPECT_EQ(b.GetBuffer()[4], 0);
  EXPECT_THROW(w.Write("abcdef"), StreamCapacityError);
  b.SetPosition(100);
  // Moving past the capacity is allowed; only the write that follows fails.
  EXPECT_THROW(w.Write(true), StreamCapacityError);
  // The stream's own ReadByte signals the end with -1, whereas the reader's ReadByte throws.
  EXPECT_EQ(b.memStream().ReadByte(), -1);
}

TEST(StreamBuffer, FlagsAndSizesFailWithTheirTexts) {
  struct Case {
    const char* name;
    std::string (*run)();
    const char* text;
  };
  // The two flags after the size stand for writing and reading, in that order: (4, false, true)
  // has no writer and (4, true, false) no reader. With both false there is no stream either, so
  // even Position fails.
  const Case cases[] = {
      {"ctor 0", [] { return ErrorText([] { StreamBuffer b(0, true, true); }); }, "expectedSize must > 0!"},
      {"GetStream -1", [] { return ErrorText([] { StreamBufferPool::GetStream(-1, true, true); }); },
       "expectedSize must > 0!"},
      {"GetBuffer 0", [] { return ErrorText([] { StreamBufferPool::GetBuffer(0); }); }, "expectedSize must > 0!"},
      {"no writer", [] { return ErrorText([] { StreamBuffer(4, false, true).binaryWriter(); }); },
       "The stream buffer can not write!"},
      {"no reader", [] { return ErrorText([] { StreamBuffer(4, true, false).binaryReader(); }); },
       "The stream buffer can not read!"},
      {"no stream", [] { return ErrorText([] { StreamBuffer(4, false, false).memStream(); }); },
       "The stream buffer can not read and can not write!"},
      {"position without stream", [] { return ErrorText([] { StreamBuffer(4, false, false).Position(); }); },
       "The stream buffer can not read and can not write!"},
      {"operate after dispose",
       [] {
         return ErrorText([] {
           StreamBuffer b(4, true, true);
           // Dispose gives up the bytes, so a later switch to read-only finds nothing that could
           // be read and is refused.
           b.Dispose();
           b.SetOperate(false, true);
         });
       },
       "bufferSize must > 0 when can not write"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.text) << c.name;
}

TEST(StreamBuffer, ReadOnlyBufferStillHandsOutReaderAndRawAccess) {
  StreamBuffer b(8, false, true);
  const std::uint8_t src[] = {1, 2, 3};
  // The arguments are source, source offset, buffer offset and count. 5 + 3 ends exactly at the
  // capacity of 8, and the copy works although the buffer has no write access.
  b.CopyFrom(src, 0, 5, 3);
  EXPECT_EQ(b.size(), 8);
  b.SetPosition(5);
  EXPECT_EQ(b.binaryReader().ReadByte(), 1);
  // Copies ignore the flags and check their ranges.
  EXPECT_THROW(b.CopyFrom(src, 1, 6, 3), std::out_of_range);
  // An empty target cannot take even one byte.
  EXPECT_THROW(b.CopyTo(std::span<std::uint8_t>(), 0, 0, 1), std::out_of_range);
}

TEST(StreamBuffer, OverlappingCopyMovesTailToFront) {
  StreamBuffer b(8, true, true);
  for (int i = 0; i < 8; ++i) b.GetBuffer()[i] = static_cast<std::uint8_t>(i);
  // Source bytes 2 to 7 and target bytes 0 to 5 overlap, so the copy has to behave like memmove.
  // Bytes 6 and 7 lie outside the target and keep their values.
  b.CopyFrom(std::span<const std::uint8_t>(b.GetBuffer()), 2, 0, 6);
  EXPECT_EQ(Head(b, 8), (std::vector<std::uint8_t>{2, 3, 4, 5, 6, 7, 6, 7}));
  std::uint8_t out[4] = {};
  // Here the buffer offset 4 comes before the target offset 1: 6, 7, 6 land in out[1] to out[3],
  // and out[0] stays 0.
  b.CopyTo(out, 4, 1, 3);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), (std::vector<std::uint8_t>{0, 6, 7, 6}));
}

TEST(StreamBuffer, ToArrayCopiesIntoPooledArrays) {
  StreamBuffer b(6, true, true);
  b.binaryWriter().Write(std::uint32_t{0x04030201});
  // Without a range the copy spans the whole capacity, including the two bytes never written.
  ByteArray whole = b.ToArray();
  ByteArray part = b.ToArray(1, 2);
  // The explicit length is needed because the literal contains NULs, at which a string_view made
  // from a bare pointer would end.
  EXPECT_EQ(whole, ByteArray::CopyOf(std::string_view("\x01\x02\x03\x04\x00\x00", 6)));
  EXPECT_EQ(part, ByteArray::CopyOf(std::string_view("\x02\x03", 2)));
  EXPECT_NE(whole.data(), b.GetBuffer().data());
  EXPECT_THROW(b.ToArray(5, 2), std::out_of_range);
  b.Dispose();
  // GetBuffer can still be called after Dispose and then returns a null array.
  EXPECT_TRUE(b.GetBuffer().isNull());
}

TEST(StreamBuffer, PartsHeldAcrossDisposeAnswerClosed) {
  // A script may keep the stream, reader or writer after the buffer was disposed.
  StreamBuffer b(8, true, true);
  // The references are taken while the buffer is open and stay valid because b itself lives on.
  // After Dispose each part must answer with ClosedStreamError instead of touching bytes that were
  // given back.
  MemoryStream& s = b.memStream();
  BinaryReader& r = b.binaryReader();
  BinaryWriter& w = b.binaryWriter();
  b.Dispose();
  EXPECT_THROW(w.Write(std::int32_t{1}), ClosedStreamError);
  EXPECT_THROW(r.ReadInt32(), ClosedStreamError);
  EXPECT_THROW(s.SetPosition(0), ClosedStreamError);
}
