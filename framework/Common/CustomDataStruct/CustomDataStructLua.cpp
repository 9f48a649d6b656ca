// Script access to the stream buffers and their pool, the buffers' memory stream, reader and writer,
// and the tamper-resistant integer. The writer offers the BinaryWriterExtentions operations as its own
// methods (w:WriteInt(1)); the reader the matching reads. Byte arrays reach scripts as Lua strings
// (copies) and Lua strings passed as byte arrays become fresh arrays, so a pooled array never escapes;
// a null array is nil. Characters are Unicode code points; char sequences are UTF-8 strings. A disposed
// stream buffer is a Lua error ("attempt to use a disposed CustomDataStruct.StreamBuffer").
#include "framework/Common/CustomDataStruct/CustomDataStructLua.h"

#include <optional>
#include <string>

#include "framework/Common/CustomDataStruct/AntiCheat/MyLong.h"
#include "framework/Common/CustomDataStruct/BinaryWriterExtentions.h"
#include "framework/Common/CustomDataStruct/StreamBuffer.h"
#include "framework/Common/CustomDataStruct/StreamBufferPool.h"
#include "framework/Common/Utf8.h"
#include "luabind/Luabind.h"

namespace {

using namespace CustomDataStruct;
using W = BinaryWriterExtentions;
using luabind::CheckInteger;
using luabind::Push;

std::span<const std::uint8_t> Span(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }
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
int PartOf(lua_State* L) {
  std::shared_ptr<StreamBuffer> owner = luabind::CheckShared<StreamBuffer>(L, 1);
  luabind::PushShared(L, std::shared_ptr<Part>(owner, &((*owner).*Get)()));
  return 1;
}

// ---- StreamBufferPool ----
// GetBuffer(size) or GetBuffer(stream[, start, length]): a copy as a Lua string.
int PoolGetBuffer(lua_State* L) {
  ByteArray a;
  if (lua_type(L, 1) == LUA_TNUMBER) {
    a = StreamBufferPool::GetBuffer(luabind::Get<int>(L, 1));
  } else {
    StreamBuffer& sb = luabind::Self<StreamBuffer>(L, 1);
    a = lua_isnoneornil(L, 2) ? StreamBufferPool::GetBuffer(sb)
                              : StreamBufferPool::GetBuffer(sb, luabind::Get<int>(L, 2), luabind::Get<int>(L, 3));
  }
  Push(L, Text(a));
  StreamBufferPool::RecycleBuffer(std::move(a));
  return 1;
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
char32_t CharArg(lua_State* L, int idx) {
  if (lua_type(L, idx) == LUA_TSTRING) {
    const std::u32string s = veldrin::DecodeUtf8(lua_tostring(L, idx));
    if (s.size() != 1) luaL_argerror(L, idx, "one character expected");
    return s[0];
  }
  const lua_Integer c = CheckInteger(L, idx);
  if (c < 0 || c > 0x10FFFF) luabind::RangeError(L, idx);
  return static_cast<char32_t>(c);
}
int WriteChar(lua_State* L) {
  W::WriteChar(luabind::Self<BinaryWriter>(L, 1), CharArg(L, 2));
  return 0;
}
void WriteChars(BinaryWriter& w, std::string_view text, std::optional<int> index, std::optional<int> count) {
  const std::u32string chars = veldrin::DecodeUtf8(text);
  if (index) return W::WriteChars(w, chars, *index, count.value_or(0));
  W::WriteChars(w, chars);
}
Decimal DecimalArg(lua_State* L, int idx) {
  std::optional<Decimal> d;
  if (lua_type(L, idx) == LUA_TSTRING) {
    d = Decimal::Parse(lua_tostring(L, idx));
  } else if (lua_isinteger(L, idx)) {
    d = Decimal(static_cast<std::int64_t>(lua_tointeger(L, idx)));
  } else if (lua_type(L, idx) == LUA_TNUMBER) {
    d = Decimal::FromDouble(lua_tonumber(L, idx));
  } else {
    d = luabind::Self<Decimal>(L, idx);
  }
  if (!d) luaL_argerror(L, idx, "not a decimal value");
  return *d;
}
int WriteDecimal(lua_State* L) {
  W::WriteDecimal(luabind::Self<BinaryWriter>(L, 1), DecimalArg(L, 2));
  return 0;
}

// ---- BinaryReader ----
std::string ReadChars(BinaryReader& r, int count) { return veldrin::ToUtf8(r.ReadChars(count)); }
std::optional<std::string> ReadBytes(BinaryReader& r, int count) { return Text(r.ReadBytes(count)); }
lua_Integer ReadChar(BinaryReader& r) { return r.ReadChar(); }

// ---- AntiCheat.MyLong ----
std::int64_t LongArg(lua_State* L, int idx) {
  if (lua_type(L, idx) == LUA_TNUMBER) return CheckInteger(L, idx);
  return luabind::Self<AntiCheat::MyLong>(L, idx).Get();
}
void PushLong(lua_State* L, std::int64_t v) { luabind::PushShared(L, std::make_shared<AntiCheat::MyLong>(v)); }
int LongNew(lua_State* L) {
  PushLong(L, lua_isnoneornil(L, 1) ? 0 : LongArg(L, 1));
  return 1;
}
int LongGet(lua_State* L) {
  Push(L, luabind::Self<AntiCheat::MyLong>(L, 1).Get());
  return 1;
}
int LongSet(lua_State* L) {
  luabind::Self<AntiCheat::MyLong>(L, 1).Set(LongArg(L, 2));
  return 0;
}
int LongToString(lua_State* L) {
  Push(L, std::to_string(LongArg(L, 1)));
  return 1;
}
int LongHash(lua_State* L) {
  const auto v = static_cast<std::uint64_t>(LongArg(L, 1));
  Push(L, static_cast<std::int32_t>(static_cast<std::uint32_t>(v) ^ static_cast<std::uint32_t>(v >> 32)));
  return 1;
}
int LongEquals(lua_State* L) {
  Push(L, LongArg(L, 1) == LongArg(L, 2));
  return 1;
}
int LongAdd(lua_State* L) {
  PushLong(L, static_cast<std::int64_t>(static_cast<std::uint64_t>(LongArg(L, 1)) + static_cast<std::uint64_t>(LongArg(L, 2))));
  return 1;
}
int LongSub(lua_State* L) {
  PushLong(L, static_cast<std::int64_t>(static_cast<std::uint64_t>(LongArg(L, 1)) - static_cast<std::uint64_t>(LongArg(L, 2))));
  return 1;
}
int LongMul(lua_State* L) {
  PushLong(L, static_cast<std::int64_t>(static_cast<std::uint64_t>(LongArg(L, 1)) * static_cast<std::uint64_t>(LongArg(L, 2))));
  return 1;
}
int LongDiv(lua_State* L) {
  const std::int64_t a = LongArg(L, 1), b = LongArg(L, 2);
  if (b == 0) return luaL_error(L, "attempt to divide by zero");
  if (b == -1) return PushLong(L, static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(a))), 1;
  PushLong(L, a / b);
  return 1;
}
int LongMod(lua_State* L) {
  const std::int64_t a = LongArg(L, 1), b = LongArg(L, 2);
  if (b == 0) return luaL_error(L, "attempt to perform 'n%%0'");
  PushLong(L, b == -1 ? 0 : a % b);
  return 1;
}
int LongUnm(lua_State* L) {
  PushLong(L, static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(LongArg(L, 1))));
  return 1;
}
int LongLt(lua_State* L) {
  Push(L, LongArg(L, 1) < LongArg(L, 2));
  return 1;
}
int LongLe(lua_State* L) {
  Push(L, LongArg(L, 1) <= LongArg(L, 2));
  return 1;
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
      .Method("WriteChar", WriteChar)
      .Method<&WriteChars>("WriteChars")
      .Method<&W::WriteDouble>("WriteDouble")
      .Method("WriteDecimal", WriteDecimal)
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
      .Property("memStream", PartOf<MemoryStream, &StreamBuffer::memStream>)
      .Property("binaryReader", PartOf<BinaryReader, &StreamBuffer::binaryReader>)
      .Property("binaryWriter", PartOf<BinaryWriter, &StreamBuffer::binaryWriter>)
      .Property<&StreamBuffer::size>("size");
  luabind::Class<StreamBufferPool>(L, "CustomDataStruct.StreamBufferPool")
      .Static<&StreamBufferPool::GetStream>("GetStream")
      .Static<&StreamBufferPool::RecycleStream>("RecycleStream")
      .Static("GetBuffer", PoolGetBuffer)
      .Static<&DeepCopy>("DeepCopy")
      .Static<&RecycleBuffer>("RecycleBuffer");
  luabind::Class<BinaryWriterExtentions>(L, "CustomDataStruct.BinaryWriterExtentions");
  luabind::Class<AntiCheat::MyLong>(L, "AntiCheat.MyLong")
      .Constructor(LongNew)
      .Method("Get", LongGet)
      .Method("Set", LongSet)
      .Property("Value", LongGet, LongSet)
      .Method("ToString", LongToString)
      .Method("GetHashCode", LongHash)
      .Method("Equals", LongEquals)
      .Meta("__add", LongAdd)
      .Meta("__sub", LongSub)
      .Meta("__mul", LongMul)
      .Meta("__idiv", LongDiv)
      .Meta("__div", LongDiv)
      .Meta("__mod", LongMod)
      .Meta("__unm", LongUnm)
      .Meta("__eq", LongEquals)
      .Meta("__lt", LongLt)
      .Meta("__le", LongLe)
      .Meta("__tostring", LongToString);
}
