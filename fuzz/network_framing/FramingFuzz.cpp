// Fuzzes the TCP client's packet framing: the input is cut into reads of varying size and fed to the
// framing exactly as the receive thread does; every packet handed up must be exactly what a plain
// reading of the same stream gives, and the fill level must stay inside the buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

#include "framework/Common/CustomDataStruct/StreamBufferPool.h"
#include "framework/Networks/HjTcpNetwork.h"

namespace {

constexpr int kBufferSize = 256;

class Probe : public Networks::HjTcpNetwork {
 public:
  Probe() : HjTcpNetwork(64, kBufferSize) {}

  void Run(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    // The first byte picks the read sizes; the rest is the stream.
    const std::uint8_t pattern = data[0];
    const std::uint8_t* stream = data + 1;
    const std::size_t streamSize = size - 1;
    auto buffer = CustomDataStruct::StreamBufferPool::GetStream(kBufferSize, false, true);
    std::int32_t curLen = 0;
    std::size_t fed = 0;
    std::vector<std::uint8_t> consumed;
    bool failed = false;
    for (unsigned read = 0; fed < streamSize && !failed; ++read) {
      std::size_t n = 1 + ((pattern >> (read % 8)) * 7 + read * 13) % 97;
      n = std::min({n, streamSize - fed, static_cast<std::size_t>(kBufferSize - curLen)});
      std::memcpy(buffer->GetBuffer().data() + curLen, stream + fed, n);
      consumed.insert(consumed.end(), stream + fed, stream + fed + n);
      fed += n;
      curLen += static_cast<std::int32_t>(n);
      try {
        DoReceive(*buffer, curLen);
      } catch (const std::exception&) {
        failed = true;
      }
      if (curLen < 0 || curLen > kBufferSize) __builtin_trap();
      if (curLen == kBufferSize) break;  // the connection would end here
    }
    std::vector<CustomDataStruct::ByteArray> packets;
    mReceiveMsgQueue.MoveTo(packets);
    // A plain reading of the consumed stream.
    std::size_t at = 0;
    for (CustomDataStruct::ByteArray& packet : packets) {
      if (consumed.size() - at < 4) __builtin_trap();
      const std::int32_t length =
          static_cast<std::int32_t>((std::uint32_t{consumed[at]} << 24) | (std::uint32_t{consumed[at + 1]} << 16) |
                                    (std::uint32_t{consumed[at + 2]} << 8) | consumed[at + 3]);
      if (length < 4 || packet.size() != static_cast<std::size_t>(length) ||
          std::memcmp(packet.data(), consumed.data() + at, packet.size()) != 0) {
        __builtin_trap();
      }
      at += packet.size();
      CustomDataStruct::StreamBufferPool::RecycleBuffer(std::move(packet));
    }
    // What was not handed up is still at the front of the buffer.
    if (!failed) {
      // memcmp needs valid pointers even for no bytes, and `consumed` has none for an empty stream.
      if (consumed.size() - at != static_cast<std::size_t>(curLen) ||
          (curLen > 0 &&
           std::memcmp(buffer->GetBuffer().data(), consumed.data() + at, static_cast<std::size_t>(curLen)) != 0)) {
        __builtin_trap();
      }
    }
    CustomDataStruct::StreamBufferPool::RecycleStream(std::move(buffer));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Probe* probe = new Probe();
  probe->Run(data, size);
  return 0;
}
