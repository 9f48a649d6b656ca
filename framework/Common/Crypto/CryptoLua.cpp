// Script access to CRYPTO.Crypto: encryptXXTEA, md5, aesEncode, aesDecode (bytes as Lua strings).
#include "framework/Common/Crypto/CryptoLua.h"

#include "framework/Common/Crypto/Crypto.h"
#include "luabind/Luabind.h"

namespace {
std::string EncryptXXTEA(std::string_view data, std::string_view key) {
  return CRYPTO::Crypto::encryptXXTEA(data, key);
}
}  // namespace

void RegisterCryptoLua(lua_State* L) {
  luabind::Class<CRYPTO::Crypto>(L, "CRYPTO.Crypto")
      .Static<&EncryptXXTEA>("encryptXXTEA")
      .Static<&CRYPTO::Crypto::md5>("md5")
      .Static<&CRYPTO::Crypto::aesEncode>("aesEncode")
      .Static<&CRYPTO::Crypto::aesDecode>("aesDecode");
}
