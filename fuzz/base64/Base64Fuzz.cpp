// The Base64 decoders on arbitrary text: the plain decoder and the XXTEA Base64 forms answer or fail
// cleanly, and encoding any bytes decodes back to them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "framework/Common/Crypto/Base64.h"
#include "framework/Common/Crypto/XXTEA.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto decoded = CRYPTO::Base64::Decode(text);
  if (decoded && CRYPTO::Base64::Encode(decoded->span()).size() != text.size()) std::abort();
  try {
    (void)XXTEA::XXTEA::DecryptBase64StringToString(text, "Hr8bTq2nWz6cPd1k");
  } catch (const std::invalid_argument&) {
  }
  const std::string coded = CRYPTO::Base64::Encode(std::span<const std::uint8_t>(data, size));
  const auto back = CRYPTO::Base64::Decode(coded);
  if (!back || back->size() != size || (size > 0 && std::memcmp(back->data(), data, size) != 0)) std::abort();
  return 0;
}
