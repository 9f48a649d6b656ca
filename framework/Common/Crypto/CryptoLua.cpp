// Script access to CRYPTO.Crypto: encryptXXTEA, md5, aesEncode, aesDecode (bytes as Lua strings).
#include "framework/Common/Crypto/CryptoLua.h"

#include "framework/Common/Crypto/Crypto.h"
#include "luabind/Luabind.h"

namespace {
int EncryptXXTEA(lua_State* L) {
  luabind::Push(L, CRYPTO::Crypto::encryptXXTEA(luabind::CheckStringView(L, 1), luabind::CheckStringView(L, 2)));
  return 1;
}
}  // namespace

void RegisterCryptoLua(lua_State* L) {
  luabind::Class<CRYPTO::Crypto>(L, "CRYPTO.Crypto")
      .Static("encryptXXTEA", EncryptXXTEA)
      .Static("md5", luabind::Thunk<&CRYPTO::Crypto::md5>)
      .Static("aesEncode", luabind::Thunk<&CRYPTO::Crypto::aesEncode>)
      .Static("aesDecode", luabind::Thunk<&CRYPTO::Crypto::aesDecode>);
}
