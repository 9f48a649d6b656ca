/*
 * Reads typed values from a memory stream, advancing its position past what each read consumes.
 * Fixed-size numbers come from Fixed, while characters and length-prefixed strings are decoded
 * here from UTF-8 bytes and a 7-bit length. The multi-step reads note the start position and put
 * it back before throwing on a short or malformed input, so a caller can retry from the same
 * place. Malformed UTF-8 is no error: it yields U+FFFD.
 */
#include "framework/Common/CustomDataStruct/BinaryReader.h"

#include <bit>
#include <cstring>

namespace CustomDataStruct {

float BinaryReader::ReadSingle() { return std::bit_cast<float>(Fixed<std::uint32_t>()); }
double BinaryReader::ReadDouble() { return std::bit_cast<double>(Fixed<std::uint64_t>()); }

Decimal BinaryReader::ReadDecimal() {
  MemoryStream& s = Stream();
  const std::int64_t start = s.Position();
  if (s.Remaining() < 16) throw EndOfStreamError();  // before any word is consumed
  // Braced initialisation evaluates left to right, which fixes the order in which the four words
  // are read.
  const std::array<std::uint32_t, 4> bits = {Fixed<std::uint32_t>(), Fixed<std::uint32_t>(), Fixed<std::uint32_t>(),
                                             Fixed<std::uint32_t>()};
  const auto d = Decimal::FromBits(bits);
  if (!d) {
    s.SetPosition(start);
    throw std::runtime_error("The decimal read from the stream is not valid.");
  }
  return *d;
}

namespace {
// Decodes one UTF-8 sequence from p (n bytes available); sets len to the bytes it spans (0 when more are
// needed than available).
char32_t DecodeUtf8(const std::uint8_t* p, std::size_t n, std::size_t& len) {
  // Needs n of at least 1; both callers handle an empty remainder first.
  const std::uint8_t b = p[0];
  std::size_t need;
  char32_t cp;
  if (b < 0x80) {
    len = 1;
    return b;
  } else if ((b & 0xE0) == 0xC0) {
    need = 2, cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    need = 3, cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    need = 4, cp = b & 0x07;
  } else {
    len = 1;
    return 0xFFFD;
  }
  for (std::size_t i = 1; i < need; ++i) {
    if (i >= n) {
      len = 0;
      return 0;
    }
    if ((p[i] & 0xC0) != 0x80) {
      // Spans only the bytes before the offending one, which is then decoded afresh: C3 41 gives
      // U+FFFD, then "A".
      len = i;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: E2 82 AC builds 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  len = need;
  // Smallest code point per sequence length. Overlong forms such as C0 80, surrogates and values
  // above 0x10FFFF become U+FFFD, consuming the whole sequence.
  static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}
}  // namespace

char32_t BinaryReader::ReadChar() {
  MemoryStream& s = Stream();
  const std::size_t left = static_cast<std::size_t>(s.Remaining());
  if (left == 0) throw EndOfStreamError();
  const std::uint8_t* p = s.GetBuffer().data() + s.Position();
  std::size_t len = 0;
  const char32_t c = DecodeUtf8(p, left, len);
  if (len == 0) throw EndOfStreamError();
  s.Take(len);
  return c;
}

// count is in code points, not bytes.
std::u32string BinaryReader::ReadChars(int count) {
  if (count < 0) throw std::out_of_range("The character count must not be negative.");
  MemoryStream& s = Stream();
  const std::int64_t start = s.Position();
  std::u32string out;
  try {
    for (int i = 0; i < count; ++i) out += ReadChar();
  } catch (const EndOfStreamError&) {
    s.SetPosition(start);
    throw;
  }
  return out;
}

// Low seven bits first, with the high bit meaning more follow: AC 02 gives 44 + (2 << 7) = 300.
std::uint32_t BinaryReader::Read7BitEncodedInt() {
  MemoryStream& s = Stream();
  const std::int64_t start = s.Position();
  std::uint32_t value = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    const int b = s.ReadByte();
    if (b < 0) {
      s.SetPosition(start);
      throw EndOfStreamError();
    }
    // The fifth byte has room for only four bits of a 32-bit value; this also rejects a
    // continuation flag there.
    if (shift == 28 && (b & 0xF0) != 0) break;
    value |= static_cast<std::uint32_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return value;
  }
  s.SetPosition(start);
  throw std::runtime_error("The 7-bit encoded length prefix is malformed.");
}

// The prefix counts bytes, and they are copied without UTF-8 validation.
std::string BinaryReader::ReadString() {
  MemoryStream& s = Stream();
  const std::int64_t start = s.Position();
  const std::uint32_t n = Read7BitEncodedInt();
  const std::uint8_t* p = s.Take(n);
  if (!p) {
    s.SetPosition(start);
    throw EndOfStreamError();
  }
  return std::string(reinterpret_cast<const char*>(p), n);
}

ByteArray BinaryReader::ReadBytes(int count) {
  if (count < 0) throw std::out_of_range("The byte count must not be negative.");
  const std::uint8_t* p = Need(static_cast<std::size_t>(count));
  return ByteArray::CopyOf(std::span<const std::uint8_t>(p, static_cast<std::size_t>(count)));
}

// Leaves the position alone. Returns -1 at the end and also for a cut-off sequence, the two cases
// where ReadChar throws.
int BinaryReader::PeekChar() {
  MemoryStream& s = Stream();
  const std::size_t left = static_cast<std::size_t>(s.Remaining());
  if (left == 0) return -1;
  std::size_t len = 0;
  const char32_t c = DecodeUtf8(s.GetBuffer().data() + s.Position(), left, len);
  return len == 0 ? -1 : static_cast<int>(c);
}

}  // namespace CustomDataStruct
