// The battle messages' schema as TypeModel's encoder and decoder read it: each message type's fields
// in ascending number order, its built-in accessor and its factory, and lookups by type and number.
// Internal to framework/Battle (TypeModel.cpp, TypeModelDecoder.cpp).
#pragma once

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "framework/Battle/CmdWithFrameDecorator.h"
#include "framework/Battle/NtfBattleFrameDataDecorator.h"
#include "framework/Battle/OneCmdDecorator.h"
#include "framework/Battle/OneSlotDecorator.h"
#include "framework/Battle/ProtoErrors.h"
#include "framework/Battle/ntf_battle_frame_data.h"
#include "framework/Battle/one_cmd.h"

namespace battle::schema {

using CustomDataStruct::ByteArray;
using google::protobuf::internal::WireFormatLite;
using google::protobuf::io::ArrayOutputStream;
using google::protobuf::io::CodedOutputStream;

enum class Kind { Int32, UInt32, Bytes, Message, Repeated };

struct Field {
  int number;
  Kind kind;
  int nested;  // index into kTypes of the embedded message type, or -1
};

struct MessageType {
  const std::type_info* type;
  const char* name;
  const Field* fields;  // ascending by number
  int fieldCount;
  const IFieldAccessor* builtIn;
  std::unique_ptr<ProtoMessage> (*make)();
};

using Frame = ntf_battle_frame_data;
using Slot = ntf_battle_frame_data::one_slot;
using CmdWithFrame = ntf_battle_frame_data::cmd_with_frame;

inline constexpr int kMaxTagBytes = 5;
inline constexpr int kMaxLengthBytes = 5;

inline constexpr int kFrame = 0, kSlot = 1, kCmdWithFrame = 2, kCmd = 3, kTypeCount = 4;
// The type of each type's one message field (list or reference); -1 for none.
inline constexpr int kNested[kTypeCount] = {kSlot, kCmdWithFrame, kCmd, -1};

inline const Field kFrameFields[] = {{1, Kind::Int32, -1}, {3, Kind::Repeated, kSlot}, {5, Kind::Int32, -1},
                                     {6, Kind::Int32, -1}, {7, Kind::Int32, -1},       {8, Kind::Int32, -1}};
inline const Field kSlotFields[] = {{1, Kind::Int32, -1}, {3, Kind::Repeated, kCmdWithFrame}};
inline const Field kCmdWithFrameFields[] = {{1, Kind::Int32, -1}, {2, Kind::Message, kCmd}};
inline const Field kCmdFields[] = {{1, Kind::Int32, -1}, {2, Kind::UInt32, -1}, {3, Kind::Bytes, -1}};

inline const NtfBattleFrameDataDecorator kFrameAccess;
inline const OneSlotDecorator kSlotAccess;
inline const CmdWithFrameDecorator kCmdWithFrameAccess;
inline const OneCmdDecorator kCmdAccess;

template <class T>
std::unique_ptr<ProtoMessage> Make() {
  return std::make_unique<T>();
}

inline const MessageType kTypes[kTypeCount] = {
    {&typeid(Frame), "ntf_battle_frame_data", kFrameFields, 6, &kFrameAccess, &Make<Frame>},
    {&typeid(Slot), "one_slot", kSlotFields, 2, &kSlotAccess, &Make<Slot>},
    {&typeid(CmdWithFrame), "cmd_with_frame", kCmdWithFrameFields, 2, &kCmdWithFrameAccess, &Make<CmdWithFrame>},
    {&typeid(one_cmd), "one_cmd", kCmdFields, 3, &kCmdAccess, &Make<one_cmd>},
};

inline int IndexOf(const std::type_info& type) {
  for (int i = 0; i < kTypeCount; ++i)
    if (kTypes[i].type == &type) return i;
  for (int i = 0; i < kTypeCount; ++i)
    if (*kTypes[i].type == type) return i;
  return -1;
}

inline const Field* FindField(int mi, int number) {
  const MessageType& t = kTypes[mi];
  for (int i = 0; i < t.fieldCount; ++i)
    if (t.fields[i].number == number) return &t.fields[i];
  return nullptr;
}

[[noreturn]] inline void EncodeFail(int mi, const std::string& why) {
  throw ProtoEncodeError(std::string("Cannot encode ") + kTypes[mi].name + ": " + why);
}

}  // namespace battle::schema
