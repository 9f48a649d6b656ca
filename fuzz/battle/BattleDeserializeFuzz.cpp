// Feeds arbitrary bytes to the battle-message decoder. The first byte picks the message type, the rest
// is the message. A decode either fails with ProtoDecodeError or yields a tree whose encoding decodes
// and encodes again to the same bytes; every tree goes back to the pools.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <typeinfo>

#include "framework/Battle/ProtoBufSerializer.h"
#include "framework/Battle/ProtoErrors.h"
#include "framework/Battle/ProtoFactory.h"
#include "framework/Battle/TypeModel.h"
#include "framework/Battle/ntf_battle_frame_data.h"
#include "framework/Battle/one_cmd.h"
#include "framework/Common/CustomDataStruct/ByteArray.h"
#include "framework/Common/CustomDataStruct/MemoryStream.h"

namespace {

using battle::ProtoBufSerializer;
using CustomDataStruct::ByteArray;
using CustomDataStruct::MemoryStream;

const std::type_info* const kTypes[] = {
    &typeid(battle::ntf_battle_frame_data), &typeid(battle::ntf_battle_frame_data::one_slot),
    &typeid(battle::ntf_battle_frame_data::cmd_with_frame), &typeid(battle::one_cmd)};

ByteArray Encode(const battle::ProtoMessage& m) {
  ByteArray out(battle::TypeModel::Default().Measure(m));
  MemoryStream stream(out);
  ProtoBufSerializer::instance()->Serialize(stream, m);
  if (stream.Position() != out.Length()) std::abort();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::type_info& type = *kTypes[data[0] % 4];
  ByteArray input = ByteArray::CopyOf(std::span<const std::uint8_t>(data + 1, size - 1));
  MemoryStream source(input);
  std::unique_ptr<battle::ProtoMessage> message;
  try {
    message = ProtoBufSerializer::instance()->Deserialize(source, type, input.Length());
  } catch (const battle::ProtoDecodeError&) {
    if (source.Position() != 0) std::abort();
    return 0;
  }
  if (source.Position() != input.Length()) std::abort();

  // Decoding merges repeated occurrences, so the first encoding may differ from the input; from then
  // on encoding and decoding must be exact inverses.
  ByteArray once = Encode(*message);
  battle::ProtoFactory::Recycle(std::move(message));
  MemoryStream again(once);
  std::unique_ptr<battle::ProtoMessage> second =
      ProtoBufSerializer::instance()->Deserialize(again, type, once.Length());
  ByteArray twice = Encode(*second);
  battle::ProtoFactory::Recycle(std::move(second));
  if (!(once == twice)) std::abort();
  return 0;
}
