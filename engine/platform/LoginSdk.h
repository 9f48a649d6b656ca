// LoginSdk: the store's account login, as the framework sees it.
//
// Every answer arrives later, on the main thread (through PlatformPump), exactly once per call; a call
// never answers from inside itself. An AccessToken is a secret: it is kept in memory and in the owner-only
// token file and sent only as a bearer credential; nothing here or in its users writes it to a log, an
// error report or the console.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace engine::platform {

struct AccessToken {
  std::string secret;          // the bearer credential itself; never log it
  std::int64_t expiresAt = 0;  // Unix seconds
};

struct UserProfile {
  std::string name, avatar, openid, unionid;
};

class LoginSdk {
 public:
  using TokenDone = std::function<void(std::optional<AccessToken> token, const std::string& error)>;
  using ProfileDone = std::function<void(std::optional<UserProfile> profile, const std::string& error)>;

  virtual ~LoginSdk() = default;
  virtual void Init(const std::string& clientId) = 0;
  // The cached token of an earlier login; nullopt with an error when there is none or it has expired.
  virtual void GetCachedToken(TokenDone done) = 0;
  // Interactive login; on success the token is also cached.
  virtual void Login(TokenDone done) = 0;
  virtual void GetProfile(const AccessToken& token, ProfileDone done) = 0;
};

}  // namespace engine::platform
