// Script access to the stream buffers and their pool, the buffers' memory stream, reader and writer,
// and the tamper-resistant integer. The writer offers the BinaryWriterExtentions operations as its own
// methods (w:WriteInt(1)); the reader the matching reads. Byte arrays reach scripts as Lua strings
// (copies) and Lua strings passed as byte arrays become fresh arrays, so a pooled array never escapes;
// a null array is nil. Characters are Unicode code points; char sequences are UTF-8 strings. A disposed
// stream buffer is a Lua error ("attempt to use a disposed CustomDataStruct.StreamBuffer").
#include "framework/Common/CustomDataStruct/CustomDataStructLua.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "framework/Common/CustomDataStruct/AntiCheat/MyLong.h"
#include "framework/Common/CustomDataStruct/BinaryWriterExtentions.h"
#include "framework/Common/CustomDataStruct/StreamBuffer.h"
#include "framework/Common/CustomDataStruct/StreamBufferPool.h"
#include "framework/Common/Utf8.h"
#include "luabind/Luabind.h"

namespace {

using namespace CustomDataStruct;
using W = BinaryWriterExtentions;

// Arguments that scripts pass in more than one form.
// GetBuffer's arguments: (size) or (stream[, start, length]).
struct BufferRequest {
  int size = 0;
  StreamBuffer* stream = nullptr;
  std::optional<std::pair<int, int>> range;
};
// A character: a one-character string or a code point.
struct CodePoint {
  char32_t value;
};
// A decimal: its text, a number, or a Decimal.
struct DecimalValue {
  Decimal value;
};
// A 64-bit integer: a Lua integer or an AntiCheat.MyLong.
struct LongValue {
  std::int64_t value;
};

}  // namespace

template <>
struct luabind::Convert<BufferRequest> {
  static constexpr const char* script = "integer | CustomDataStruct.StreamBuffer, integer?, integer?";
  static constexpr bool rest = true;
  static BufferRequest Get(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TNUMBER) return {luabind::Get<int>(L, idx), nullptr, std::nullopt};
    BufferRequest r{0, &Self<StreamBuffer>(L, idx), std::nullopt};
    if (!lua_isnoneornil(L, idx + 1)) r.range.emplace(luabind::Get<int>(L, idx + 1), luabind::Get<int>(L, idx + 2));
    return r;
  }
};
template <>
struct luabind::Convert<CodePoint> {
  static constexpr const char* script = "integer | string";
  static CodePoint Get(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TSTRING) {
      const std::u32string s = veldrin::DecodeUtf8(lua_tostring(L, idx));
      if (s.size() != 1) luaL_argerror(L, idx, "one character expected");
      return {s[0]};
    }
    const lua_Integer c = CheckInteger(L, idx);
    if (c < 0 || c > 0x10FFFF) RangeError(L, idx);
    return {static_cast<char32_t>(c)};
  }
};
template <>
struct luabind::Convert<DecimalValue> {
  static constexpr const char* script = "Decimal | number | string";
  static DecimalValue Get(lua_State* L, int idx) {
    std::optional<Decimal> d;
    if (lua_type(L, idx) == LUA_TSTRING) {
      d = Decimal::Parse(lua_tostring(L, idx));
    } else if (lua_isinteger(L, idx)) {
      d = Decimal(static_cast<std::int64_t>(lua_tointeger(L, idx)));
    } else if (lua_type(L, idx) == LUA_TNUMBER) {
      d = Decimal::FromDouble(lua_tonumber(L, idx));
    } else {
      d = Self<Decimal>(L, idx);
    }
    if (!d) luaL_argerror(L, idx, "not a decimal value");
    return {*d};
  }
};
template <>
struct luabind::Convert<LongValue> {
  static constexpr const char* script = "integer | AntiCheat.MyLong";
  static LongValue Get(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TNUMBER) return {CheckInteger(L, idx)};
    return {Self<AntiCheat::MyLong>(L, idx).Get()};
  }
};

namespace {

std::span<const std::uint8_t> Span(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
std::optional<std::string> Text(const ByteArray& a) {
  if (a.isNull()) return std::nullopt;
  return std::string(a.view());
}

// ---- StreamBuffer ----
void CopyFrom(StreamBuffer& b, std::string_view source, int sourceOffset, int destOffset, int length) {
  b.CopyFrom(Span(source), sourceOffset, destOffset, length);
}
// CopyTo(destination, sourceOffset, destOffset, length) answers the destination with the bytes copied
// in (a Lua string cannot be written in place).
std::string CopyTo(StreamBuffer& b, std::string destination, int sourceOffset, int destOffset, int length) {
  b.CopyTo(std::span(reinterpret_cast<std::uint8_t*>(destination.data()), destination.size()), sourceOffset, destOffset,
           length);
  return destination;
}
std::optional<std::string> ToArray(StreamBuffer& b, std::optional<int> start, std::optional<int> length) {
  return Text(start ? b.ToArray(*start, length.value_or(0)) : b.ToArray());
}
std::optional<std::string> GetBuffer(StreamBuffer& b) { return Text(b.GetBuffer()); }
// The stream, reader and writer live inside their buffer; the script's reference keeps the buffer.
template <class Part, Part& (StreamBuffer::*Get)()>
std::shared_ptr<Part> PartOf(const std::shared_ptr<StreamBuffer>& owner) {
  return std::shared_ptr<Part>(owner, &((*owner).*Get)());
}

// ---- StreamBufferPool ----
// A copy of the pool's array as a Lua string; the array goes back to the pool.
std::optional<std::string> PoolGetBuffer(const BufferRequest& r) {
  ByteArray a = !r.stream ? StreamBufferPool::GetBuffer(r.size)
                : r.range ? StreamBufferPool::GetBuffer(*r.stream, r.range->first, r.range->second)
                          : StreamBufferPool::GetBuffer(*r.stream);
  std::optional<std::string> copy = Text(a);
  StreamBufferPool::RecycleBuffer(std::move(a));
  return copy;
}
// A Lua string is already an independent copy; null stays null.
std::optional<std::string> DeepCopy(std::optional<std::string> bytes) { return bytes; }
// Lua strings are copies; nothing of the pool's is held by the script, so there is nothing to return.
void RecycleBuffer(std::optional<std::string_view>) {}

// ---- MemoryStream ----
std::int64_t Seek(MemoryStream& m, std::int64_t offset, std::optional<int> origin) {
  const int o = origin.value_or(0);
  if (o < 0 || o > 2) throw std::out_of_range("Seek origin must be 0 (begin), 1 (current) or 2 (end)");
  return m.Seek(offset, static_cast<SeekOrigin>(o));
}

// ---- BinaryWriter with the BinaryWriterExtentions operations ----
void WriteBuffer(BinaryWriter& w, std::string_view bytes, std::optional<int> index, std::optional<int> count) {
  if (index) return W::WriteBuffer(w, Span(bytes), *index, count.value_or(0));
  W::WriteBuffer(w, Span(bytes));
}
void WriteChar(BinaryWriter& w, CodePoint c) { W::WriteChar(w, c.value); }
void WriteChars(BinaryWriter& w, std::string_view text, std::optional<int> index, std::optional<int> count) {
  const std::u32string chars = veldrin::DecodeUtf8(text);
  if (index) return W::WriteChars(w, chars, *index, count.value_or(0));
  W::WriteChars(w, chars);
}
void WriteDecimal(BinaryWriter& w, const DecimalValue& d) { W::WriteDecimal(w, d.value); }

// ---- BinaryReader ----
std::string ReadChars(BinaryReader& r, int count) { return veldrin::ToUtf8(r.ReadChars(count)); }
std::optional<std::string> ReadBytes(BinaryReader& r, int count) { return Text(r.ReadBytes(count)); }
lua_Integer ReadChar(BinaryReader& r) { return r.ReadChar(); }

// ---- AntiCheat.MyLong ----
// Arithmetic wraps around like the built-in 64-bit integer; either operand may be a plain integer.
using AntiCheat::MyLong;
std::uint64_t Bits(LongValue v) { return static_cast<std::uint64_t>(v.value); }
MyLong LongNew(std::optional<LongValue> v) { return MyLong(v ? v->value : 0); }
void LongSet(MyLong& l, LongValue v) { l.Set(v.value); }
std::string LongToString(LongValue v) { return std::to_string(v.value); }
std::int32_t LongHash(LongValue v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(Bits(v)) ^ static_cast<std::uint32_t>(Bits(v) >> 32));
}
bool LongEquals(LongValue a, LongValue b) { return a.value == b.value; }
bool LongLt(LongValue a, LongValue b) { return a.value < b.value; }
bool LongLe(LongValue a, LongValue b) { return a.value <= b.value; }
MyLong LongAdd(LongValue a, LongValue b) { return static_cast<std::int64_t>(Bits(a) + Bits(b)); }
MyLong LongSub(LongValue a, LongValue b) { return static_cast<std::int64_t>(Bits(a) - Bits(b)); }
MyLong LongMul(LongValue a, LongValue b) { return static_cast<std::int64_t>(Bits(a) * Bits(b)); }
MyLong LongUnm(LongValue a) { return static_cast<std::int64_t>(0 - Bits(a)); }
MyLong LongDiv(LongValue a, LongValue b) {
  if (b.value == 0) throw std::domain_error("attempt to divide by zero");
  if (b.value == -1) return LongUnm(a);
  return a.value / b.value;
}
MyLong LongMod(LongValue a, LongValue b) {
  if (b.value == 0) throw std::domain_error("attempt to perform 'n%0'");
  return b.value == -1 ? 0 : a.value % b.value;
}

}  // namespace

void RegisterCustomDataStructLua(lua_State* L) {
  luabind::Class<MemoryStream>(L, "CustomDataStruct.MemoryStream")
      .Property<&MemoryStream::Length>("Length")
      .Property<&MemoryStream::Position, &MemoryStream::SetPosition>("Position")
      .Method<&Seek>("Seek");
  luabind::Class<BinaryWriter>(L, "CustomDataStruct.BinaryWriter")
      .Method<&W::WriteBool>("WriteBool")
      .Method<&W::WriteByte>("WriteByte")
      .Method<&W::WriteSbyte>("WriteSbyte")
      .Method<&WriteBuffer>("WriteBuffer")
      .Method<&WriteChar>("WriteChar")
      .Method<&WriteChars>("WriteChars")
      .Method<&W::WriteDouble>("WriteDouble")
      .Method<&WriteDecimal>("WriteDecimal")
      .Method<&W::WriteShort>("WriteShort")
      .Method<&W::WriteUShort>("WriteUShort")
      .Method<&W::WriteInt>("WriteInt")
      .Method<&W::WriteUInt>("WriteUInt")
      .Method<&W::WriteLong>("WriteLong")
      .Method<&W::WriteULong>("WriteULong")
      .Method<&W::WriteFloat>("WriteFloat")
      .Method<&W::WriteString>("WriteString");
  luabind::Class<BinaryReader>(L, "CustomDataStruct.BinaryReader")
      .Method<&BinaryReader::ReadBoolean>("ReadBoolean")
      .Method<&BinaryReader::ReadByte>("ReadByte")
      .Method<&BinaryReader::ReadSByte>("ReadSByte")
      .Method<&BinaryReader::ReadInt16>("ReadInt16")
      .Method<&BinaryReader::ReadUInt16>("ReadUInt16")
      .Method<&BinaryReader::ReadInt32>("ReadInt32")
      .Method<&BinaryReader::ReadUInt32>("ReadUInt32")
      .Method<&BinaryReader::ReadInt64>("ReadInt64")
      .Method<&BinaryReader::ReadUInt64>("ReadUInt64")
      .Method<&BinaryReader::ReadSingle>("ReadSingle")
      .Method<&BinaryReader::ReadDouble>("ReadDouble")
      .Method<&BinaryReader::ReadDecimal>("ReadDecimal")
      .Method<&ReadChar>("ReadChar")
      .Method<&ReadChars>("ReadChars")
      .Method<&BinaryReader::ReadString>("ReadString")
      .Method<&ReadBytes>("ReadBytes");
  luabind::Class<StreamBuffer>(L, "CustomDataStruct.StreamBuffer")
      .Constructor<int, bool, bool>()
      .Disposed([](const StreamBuffer& b) { return b.size() == 0; })
      .Method<&StreamBuffer::SetOperate>("SetOperate")
      .Method<&CopyFrom>("CopyFrom")
      .Method<&CopyTo>("CopyTo")
      .Method<&StreamBuffer::Position>("Position")
      .Method<&ToArray>("ToArray")
      .Method<&GetBuffer>("GetBuffer")
      .Method<&StreamBuffer::ClearBuffer>("ClearBuffer")
      .Method<&StreamBuffer::ResetStream>("ResetStream")
      .Method<&StreamBuffer::SetPosition>("SetPosition")
      .Method<&StreamBuffer::Dispose>("Dispose")
      .Property<&StreamBuffer::canWrite>("canWrite")
      .Property<&StreamBuffer::canRead>("canRead")
      .Property<&PartOf<MemoryStream, &StreamBuffer::memStream>>("memStream")
      .Property<&PartOf<BinaryReader, &StreamBuffer::binaryReader>>("binaryReader")
      .Property<&PartOf<BinaryWriter, &StreamBuffer::binaryWriter>>("binaryWriter")
      .Property<&StreamBuffer::size>("size");
  luabind::Class<StreamBufferPool>(L, "CustomDataStruct.StreamBufferPool")
      .Static<&StreamBufferPool::GetStream>("GetStream")
      .Static<&StreamBufferPool::RecycleStream>("RecycleStream")
      .Static<&PoolGetBuffer>("GetBuffer")
      .Static<&DeepCopy>("DeepCopy")
      .Static<&RecycleBuffer>("RecycleBuffer");
  luabind::Class<BinaryWriterExtentions>(L, "CustomDataStruct.BinaryWriterExtentions");
  using luabind::Thunk;
  luabind::Class<MyLong>(L, "AntiCheat.MyLong")
      .Constructor(Thunk<&LongNew>, luabind::Signature<MyLong(std::optional<LongValue>)>)
      .Method<&MyLong::Get>("Get")
      .Method<&LongSet>("Set")
      .Property<&MyLong::Get, &LongSet>("Value")
      .Method<&LongToString>("ToString")
      .Method<&LongHash>("GetHashCode")
      .Method<&LongEquals>("Equals")
      .Meta<&LongAdd>("__add")
      .Meta<&LongSub>("__sub")
      .Meta<&LongMul>("__mul")
      .Meta<&LongDiv>("__idiv")
      .Meta<&LongDiv>("__div")
      .Meta<&LongMod>("__mod")
      .Meta<&LongUnm>("__unm")
      .Meta<&LongEquals>("__eq")
      .Meta<&LongLt>("__lt")
      .Meta<&LongLe>("__le")
      .Meta<&LongToString>("__tostring");
}
