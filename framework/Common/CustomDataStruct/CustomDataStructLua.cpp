// Script access to the stream buffers and their pool, the buffers' memory stream, reader and writer,
// and the tamper-resistant integer. The writer offers the BinaryWriterExtentions operations as its own
// methods (w:WriteInt(1)); the reader the matching reads. Byte arrays reach scripts as Lua strings
// (copies) and Lua strings passed as byte arrays become fresh arrays, so a pooled array never escapes.
// Characters are Unicode code points; char sequences are UTF-8 strings.
#include "framework/Common/CustomDataStruct/CustomDataStructLua.h"

#include <string>

#include "framework/Common/CustomDataStruct/AntiCheat/MyLong.h"
#include "framework/Common/CustomDataStruct/BinaryWriterExtentions.h"
#include "framework/Common/CustomDataStruct/StreamBuffer.h"
#include "framework/Common/CustomDataStruct/StreamBufferPool.h"
#include "framework/Common/Utf8.h"
#include "luabind/Luabind.h"

namespace {

using namespace CustomDataStruct;
using luabind::CheckInteger;
using luabind::CheckStringView;
using luabind::Push;

std::span<const std::uint8_t> BytesArg(lua_State* L, int idx) {
  const std::string_view s = CheckStringView(L, idx);
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
void PushArray(lua_State* L, const ByteArray& a) {
  if (a.isNull()) return lua_pushnil(L);
  luabind::PushBytes(L, a.data(), a.size());
}
int IntArg(lua_State* L, int idx) { return luabind::Get<int>(L, idx); }

std::u32string FromUtf8(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}
// ---- StreamBuffer ----
StreamBuffer& Buf(lua_State* L) { return luabind::Self<StreamBuffer>(L, 1); }

int SbCopyFrom(lua_State* L) {
  Buf(L).CopyFrom(BytesArg(L, 2), IntArg(L, 3), IntArg(L, 4), IntArg(L, 5));
  return 0;
}
// CopyTo(destination, sourceOffset, destOffset, length) answers the destination with the bytes copied
// in (a Lua string cannot be written in place).
int SbCopyTo(lua_State* L) {
  const std::string_view dest = CheckStringView(L, 2);
  std::string out(dest);
  Buf(L).CopyTo(std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size()), IntArg(L, 3), IntArg(L, 4),
                IntArg(L, 5));
  Push(L, out);
  return 1;
}
int SbPosition(lua_State* L) {
  Push(L, Buf(L).Position());
  return 1;
}
int SbToArray(lua_State* L) {
  if (lua_isnoneornil(L, 2)) {
    PushArray(L, Buf(L).ToArray());
  } else {
    PushArray(L, Buf(L).ToArray(IntArg(L, 2), IntArg(L, 3)));
  }
  return 1;
}
int SbGetBuffer(lua_State* L) {
  PushArray(L, Buf(L).GetBuffer());
  return 1;
}
int SbClearBuffer(lua_State* L) {
  Buf(L).ClearBuffer();
  return 0;
}
int SbResetStream(lua_State* L) {
  Buf(L).ResetStream();
  return 0;
}
int SbSetPosition(lua_State* L) {
  Buf(L).SetPosition(CheckInteger(L, 2));
  return 0;
}
int SbDispose(lua_State* L) {
  Buf(L).Dispose();
  return 0;
}
int SbCanWrite(lua_State* L) {
  Push(L, Buf(L).canWrite());
  return 1;
}
int SbCanRead(lua_State* L) {
  Push(L, Buf(L).canRead());
  return 1;
}
int SbSize(lua_State* L) {
  Push(L, Buf(L).size());
  return 1;
}
// The stream, reader and writer live inside their buffer; the script's reference keeps the buffer.
template <class Part, Part& (StreamBuffer::*Get)()>
int SbPart(lua_State* L) {
  std::shared_ptr<StreamBuffer> owner = luabind::CheckShared<StreamBuffer>(L, 1);
  Part& part = ((*owner).*Get)();
  luabind::PushShared(L, std::shared_ptr<Part>(owner, &part));
  return 1;
}

// ---- StreamBufferPool ----
int PoolGetStream(lua_State* L) {
  luabind::PushShared(L, StreamBufferPool::GetStream(IntArg(L, 1), luabind::CheckBoolean(L, 2),
                                                     luabind::CheckBoolean(L, 3)));
  return 1;
}
int PoolRecycleStream(lua_State* L) {
  StreamBufferPool::RecycleStream(luabind::CheckShared<StreamBuffer>(L, 1));
  return 0;
}
// GetBuffer(size) or GetBuffer(stream[, start, length]): a copy as a Lua string.
int PoolGetBuffer(lua_State* L) {
  if (lua_type(L, 1) == LUA_TNUMBER) {
    ByteArray a = StreamBufferPool::GetBuffer(IntArg(L, 1));
    PushArray(L, a);
    StreamBufferPool::RecycleBuffer(std::move(a));
    return 1;
  }
  StreamBuffer& sb = luabind::Self<StreamBuffer>(L, 1);
  ByteArray a = lua_isnoneornil(L, 2) ? StreamBufferPool::GetBuffer(sb)
                                      : StreamBufferPool::GetBuffer(sb, IntArg(L, 2), IntArg(L, 3));
  PushArray(L, a);
  StreamBufferPool::RecycleBuffer(std::move(a));
  return 1;
}
int PoolDeepCopy(lua_State* L) {
  lua_pushvalue(L, 1);  // a Lua string is already an independent copy
  CheckStringView(L, 1);
  return 1;
}
// Lua strings are copies; nothing of the pool's is held by the script, so there is nothing to return.
int PoolRecycleBuffer(lua_State* L) {
  if (!lua_isnoneornil(L, 1)) CheckStringView(L, 1);
  return 0;
}

// ---- MemoryStream ----
MemoryStream& Ms(lua_State* L) { return luabind::Self<MemoryStream>(L, 1); }
int MsLength(lua_State* L) {
  Push(L, Ms(L).Length());
  return 1;
}
int MsPosition(lua_State* L) {
  Push(L, Ms(L).Position());
  return 1;
}
int MsSetPosition(lua_State* L) {
  Ms(L).SetPosition(CheckInteger(L, 2));
  return 0;
}
int MsSeek(lua_State* L) {
  const lua_Integer origin = lua_isnoneornil(L, 3) ? 0 : CheckInteger(L, 3);
  if (origin < 0 || origin > 2) luabind::RangeError(L, 3);
  Push(L, Ms(L).Seek(CheckInteger(L, 2), static_cast<SeekOrigin>(origin)));
  return 1;
}

// ---- BinaryWriter with the BinaryWriterExtentions operations ----
BinaryWriter& W(lua_State* L) { return luabind::Self<BinaryWriter>(L, 1); }
template <class T, void (*F)(BinaryWriter&, T)>
int WriteValue(lua_State* L) {
  F(W(L), luabind::Get<T>(L, 2));
  return 0;
}
int WriteBuffer(lua_State* L) {
  if (lua_isnoneornil(L, 3)) {
    BinaryWriterExtentions::WriteBuffer(W(L), BytesArg(L, 2));
  } else {
    BinaryWriterExtentions::WriteBuffer(W(L), BytesArg(L, 2), IntArg(L, 3), IntArg(L, 4));
  }
  return 0;
}
char32_t CharArg(lua_State* L, int idx) {
  if (lua_type(L, idx) == LUA_TSTRING) {
    const std::u32string s = FromUtf8(lua_tostring(L, idx));
    if (s.size() != 1) luaL_argerror(L, idx, "one character expected");
    return s[0];
  }
  const lua_Integer c = CheckInteger(L, idx);
  if (c < 0 || c > 0x10FFFF) luabind::RangeError(L, idx);
  return static_cast<char32_t>(c);
}
int WriteChar(lua_State* L) {
  BinaryWriterExtentions::WriteChar(W(L), CharArg(L, 2));
  return 0;
}
int WriteChars(lua_State* L) {
  const std::u32string chars = FromUtf8(CheckStringView(L, 2));
  if (lua_isnoneornil(L, 3)) {
    BinaryWriterExtentions::WriteChars(W(L), chars);
  } else {
    BinaryWriterExtentions::WriteChars(W(L), chars, IntArg(L, 3), IntArg(L, 4));
  }
  return 0;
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
  BinaryWriterExtentions::WriteDecimal(W(L), DecimalArg(L, 2));
  return 0;
}
int WriteString(lua_State* L) {
  BinaryWriterExtentions::WriteString(W(L), CheckStringView(L, 2));
  return 0;
}

// ---- BinaryReader ----
BinaryReader& R(lua_State* L) { return luabind::Self<BinaryReader>(L, 1); }
template <class T, T (BinaryReader::*F)()>
int ReadValue(lua_State* L) {
  Push(L, (R(L).*F)());
  return 1;
}
int ReadDecimal(lua_State* L) {
  luabind::PushShared(L, std::make_shared<Decimal>(R(L).ReadDecimal()));
  return 1;
}
int ReadChar(lua_State* L) {
  Push(L, static_cast<lua_Integer>(R(L).ReadChar()));
  return 1;
}
int ReadChars(lua_State* L) {
  Push(L, veldrin::ToUtf8(R(L).ReadChars(IntArg(L, 2))));
  return 1;
}
int ReadString(lua_State* L) {
  Push(L, R(L).ReadString());
  return 1;
}
int ReadBytes(lua_State* L) {
  PushArray(L, R(L).ReadBytes(IntArg(L, 2)));
  return 1;
}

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
      .Property("Length", MsLength)
      .Property("Position", MsPosition, MsSetPosition)
      .Method("Seek", MsSeek);
  luabind::Class<BinaryWriter>(L, "CustomDataStruct.BinaryWriter")
      .Method("WriteBool", WriteValue<bool, &BinaryWriterExtentions::WriteBool>)
      .Method("WriteByte", WriteValue<std::uint8_t, &BinaryWriterExtentions::WriteByte>)
      .Method("WriteSbyte", WriteValue<std::int8_t, &BinaryWriterExtentions::WriteSbyte>)
      .Method("WriteBuffer", WriteBuffer)
      .Method("WriteChar", WriteChar)
      .Method("WriteChars", WriteChars)
      .Method("WriteDouble", WriteValue<double, &BinaryWriterExtentions::WriteDouble>)
      .Method("WriteDecimal", WriteDecimal)
      .Method("WriteShort", WriteValue<std::int16_t, &BinaryWriterExtentions::WriteShort>)
      .Method("WriteUShort", WriteValue<std::uint16_t, &BinaryWriterExtentions::WriteUShort>)
      .Method("WriteInt", WriteValue<std::int32_t, &BinaryWriterExtentions::WriteInt>)
      .Method("WriteUInt", WriteValue<std::uint32_t, &BinaryWriterExtentions::WriteUInt>)
      .Method("WriteLong", WriteValue<std::int64_t, &BinaryWriterExtentions::WriteLong>)
      .Method("WriteULong", WriteValue<std::uint64_t, &BinaryWriterExtentions::WriteULong>)
      .Method("WriteFloat", WriteValue<float, &BinaryWriterExtentions::WriteFloat>)
      .Method("WriteString", WriteString);
  luabind::Class<BinaryReader>(L, "CustomDataStruct.BinaryReader")
      .Method("ReadBoolean", ReadValue<bool, &BinaryReader::ReadBoolean>)
      .Method("ReadByte", ReadValue<std::uint8_t, &BinaryReader::ReadByte>)
      .Method("ReadSByte", ReadValue<std::int8_t, &BinaryReader::ReadSByte>)
      .Method("ReadInt16", ReadValue<std::int16_t, &BinaryReader::ReadInt16>)
      .Method("ReadUInt16", ReadValue<std::uint16_t, &BinaryReader::ReadUInt16>)
      .Method("ReadInt32", ReadValue<std::int32_t, &BinaryReader::ReadInt32>)
      .Method("ReadUInt32", ReadValue<std::uint32_t, &BinaryReader::ReadUInt32>)
      .Method("ReadInt64", ReadValue<std::int64_t, &BinaryReader::ReadInt64>)
      .Method("ReadUInt64", ReadValue<std::uint64_t, &BinaryReader::ReadUInt64>)
      .Method("ReadSingle", ReadValue<float, &BinaryReader::ReadSingle>)
      .Method("ReadDouble", ReadValue<double, &BinaryReader::ReadDouble>)
      .Method("ReadDecimal", ReadDecimal)
      .Method("ReadChar", ReadChar)
      .Method("ReadChars", ReadChars)
      .Method("ReadString", ReadString)
      .Method("ReadBytes", ReadBytes);
  luabind::Class<StreamBuffer>(L, "CustomDataStruct.StreamBuffer")
      .Method("CopyFrom", SbCopyFrom)
      .Method("CopyTo", SbCopyTo)
      .Method("Position", SbPosition)
      .Method("ToArray", SbToArray)
      .Method("GetBuffer", SbGetBuffer)
      .Method("ClearBuffer", SbClearBuffer)
      .Method("ResetStream", SbResetStream)
      .Method("SetPosition", SbSetPosition)
      .Method("Dispose", SbDispose)
      .Property("canWrite", SbCanWrite)
      .Property("canRead", SbCanRead)
      .Property("memStream", SbPart<MemoryStream, &StreamBuffer::memStream>)
      .Property("binaryReader", SbPart<BinaryReader, &StreamBuffer::binaryReader>)
      .Property("binaryWriter", SbPart<BinaryWriter, &StreamBuffer::binaryWriter>)
      .Property("size", SbSize);
  luabind::Class<StreamBufferPool>(L, "CustomDataStruct.StreamBufferPool")
      .Static("GetStream", PoolGetStream)
      .Static("RecycleStream", PoolRecycleStream)
      .Static("GetBuffer", PoolGetBuffer)
      .Static("DeepCopy", PoolDeepCopy)
      .Static("RecycleBuffer", PoolRecycleBuffer);
  luabind::Class<BinaryWriterExtentions>(L, "CustomDataStruct.BinaryWriterExtentions");
  luabind::Class<AntiCheat::MyLong>(L, "AntiCheat.MyLong")
      .Constructor(LongNew)
      .Method("Get", LongGet)
      .Method("Set", LongSet)
      .Property("Value", LongGet, LongSet)
      .Method("ToString", LongToString)
      .Method("GetHashCode", LongHash)
      .Method("Equals", LongEquals);
  // Operators on the objects' metatable (none of these throws).
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &luabind::TypeOf<AntiCheat::MyLong>()) == LUA_TTABLE) {
    const luaL_Reg ops[] = {{"__add", LongAdd}, {"__sub", LongSub}, {"__mul", LongMul}, {"__idiv", LongDiv},
                            {"__div", LongDiv}, {"__mod", LongMod}, {"__unm", LongUnm}, {"__eq", LongEquals},
                            {"__lt", LongLt},   {"__le", LongLe},   {"__tostring", LongToString}, {nullptr, nullptr}};
    luaL_setfuncs(L, ops, 0);
  }
  lua_pop(L, 1);
}
