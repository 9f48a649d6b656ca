// Script access to the platform channel, under host.GameChannel:
//   ChannelManager.Instance with Startup, DestroySelf and its operations, its text properties (nil
//   until set; writing nil clears one; channelName read-only, set by Init), the flags tapTalkFlag and initAdCallback,
//   adExtraInfo, and the callbacks applicationEventCallback, cheatEventCallback and playAdCallback (Lua
//   functions; nil clears them);
//   ChannelType (NativeLocal, NativeTapTap); TapAntiCode;
//   AndroidSDKHelper.FuncCall / FuncCallBool / FuncCallInt / FuncCallString(method, {params...});
//   FangchenMi.Create(clientID, useTapIdentityLogin) with STORE_CLIENT_ID, and on the login object
//   gameStarted, userIdentifier, state (the LoginWithAntiAddictionBase.State values) and lastCode (the
//   latest anti-addiction code);
//   AndroidSDKListener.Instance, whose methods the Android side's messages call.
#include "framework/GameChannel/GameChannelLua.h"

#include "VeldrinSettings.h"
#include "framework/GameChannel/AndroidSDKHelper.h"
#include "framework/GameChannel/AndroidSDKListener.h"
#include "framework/GameChannel/ChannelManager.h"
#include "framework/GameChannel/FangchenMi.h"
#include "framework/GameChannel/TapAntiCode.h"
#include "luabind/Luabind.h"

namespace {

using GameChannel::AndroidSDKHelper;
using GameChannel::AndroidSDKListener;
using GameChannel::ChannelManager;
using GameChannel::ChannelType;
using GameChannel::FangchenMi;
using GameChannel::LoginWithAntiAddictionBase;

// ChannelManager::Init is an overload set, because the class also brings in the Init of
// MonoSingleton; this free function picks the ChannelType one, so that Method can take a single
// address.
void Init(ChannelManager& m, ChannelType type) { m.Init(type); }
// Startup is inherited from MonoSingleton; as a free function with the manager as first argument
// it can be bound like a method of ChannelManager itself.
void Startup(ChannelManager& m) { m.Startup(); }
bool LoginGameStarted(const FangchenMi& f) { return f.gameStarted(); }
// Answers a copy of the open id; it is "" until GotProfile has stored the user's profile.
std::string LoginUser(const FangchenMi& f) { return f.userIdentifier(); }
// The state goes to scripts as its number, to be compared with the State table registered below:
// SetUp is 0, IdentityStarted 4 and Failed 5.
int LoginState(const FangchenMi& f) { return static_cast<int>(f.state()); }
int LoginLastCode(const FangchenMi& f) { return f.lastCode(); }
// Wraps the setting in a function, since StaticProperty is given something to call.
std::string StoreClientId() { return veldrin::settings::kStoreClientId; }

void ListenerStartup(AndroidSDKListener& l) { l.Startup(); }

}  // namespace

// A Lua array of booleans, integers, numbers and strings (nil or absent: no parameters).
template <>
struct luabind::Convert<GameChannel::ParamList> {
  // The parameter type as scripts see it. It has to agree with what Get accepts: the final "?"
  // stands for the nil case, and the four names for the branches of the switch.
  static constexpr const char* script = "{boolean|integer|number|string}?";
  // Turns the Lua value at idx into the parameter list of the AndroidSDKHelper calls, keeping the
  // array's order. {true, 3, 2.5, "x"} becomes a bool, a 64-bit integer, a double and a string.
  static GameChannel::ParamList Get(lua_State* L, int idx) {
    GameChannel::ParamList out;
    if (lua_isnoneornil(L, idx)) return out;
    // Anything but a table raises a Lua error here, so a single parameter still has to be wrapped:
    // {5}, not 5.
    luaL_checktype(L, idx, LUA_TTABLE);
    // Only the elements 1 to n are read; named keys are ignored. A nil hole inside that range is
    // not skipped: if {1, nil, "a"} reports length 3, the second element ends in the error below.
    const lua_Integer n = luaL_len(L, idx);
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_geti(L, idx, i);
      // Switches on the actual type, because lua_isnumber and lua_isstring also accept values that
      // merely convert. The string "12" therefore stays a string and the number 12 stays a number.
      switch (lua_type(L, -1)) {
        case LUA_TBOOLEAN:
          // The comparison makes a bool out of the int that lua_toboolean answers, so the element
          // is built from a bool and not from a number.
          out.emplace_back(lua_toboolean(L, -1) != 0);
          break;
        case LUA_TNUMBER:
          // Lua keeps integers and floats apart, and so does the list: 3 is passed as an integer,
          // 3.0 as a double. A script that computes a count with "/" gets a float and thus sends a
          // double.
          if (lua_isinteger(L, -1)) {
            out.emplace_back(static_cast<std::int64_t>(lua_tointeger(L, -1)));
          } else {
            out.emplace_back(static_cast<double>(lua_tonumber(L, -1)));
          }
          break;
        case LUA_TSTRING:
          // The text is copied into its own std::string, because Lua may collect the original once
          // it is popped and no longer referenced.
          out.emplace_back(std::string(CheckStringView(L, -1)));
          break;
        default:
          // Reached for nil, tables, functions and the like. luaL_error does not return, so this
          // case needs no break, and the whole call fails instead of going out with a parameter
          // missing. The index is cast because the %d format takes an int.
          luaL_error(L, "parameter %d: a boolean, number or string expected, got %s", static_cast<int>(i),
                     luaL_typename(L, -1));
      }
      // Removes the element lua_geti pushed. Without it the stack would grow with each element,
      // and a negative idx would name a different slot in the next round.
      lua_pop(L, 1);
    }
    return out;
  }
};

// Adds the tables and classes to the given Lua state. A name or signature changed here changes
// what scripts can call.
void RegisterGameChannelLua(lua_State* L) {
  // The values are those of the C++ enum, 0 and 100, not positions in a list; scripts pass them to
  // ChannelManager's Init.
  luabind::Enum(L, "GameChannel.ChannelType",
                {{"NativeLocal", static_cast<lua_Integer>(ChannelType::NativeLocal)},
                 {"NativeTapTap", static_cast<lua_Integer>(ChannelType::NativeTapTap)}});
  using Code = GameChannel::TapAntiCode;
  // Lets scripts compare a login object's lastCode by name: after a code of 1030 it equals
  // CALLBACK_CODE_NIGHT_STRICT.
  luabind::Enum(L, "GameChannel.TapAntiCode",
                {{"CALLBACK_CODE_LOGIN_SUCCESS", static_cast<lua_Integer>(Code::CALLBACK_CODE_LOGIN_SUCCESS)},
                 {"CALLBACK_CODE_LOGOUT", static_cast<lua_Integer>(Code::CALLBACK_CODE_LOGOUT)},
                 {"CALLBACK_CODE_SWITCH_ACCOUNT", static_cast<lua_Integer>(Code::CALLBACK_CODE_SWITCH_ACCOUNT)},
                 {"CALLBACK_CODE_NIGHT_STRICT", static_cast<lua_Integer>(Code::CALLBACK_CODE_NIGHT_STRICT)},
                 {"CALLBACK_CODE_OPEN_ALERT_TIP", static_cast<lua_Integer>(Code::CALLBACK_CODE_OPEN_ALERT_TIP)},
                 {"CALLBACK_CODE_REAL_NAME_STOP", static_cast<lua_Integer>(Code::CALLBACK_CODE_REAL_NAME_STOP)}});
  using State = LoginWithAntiAddictionBase::State;
  // Gives names to the numbers LoginState answers. A new State enumerator has to be added here
  // too, or scripts see its number without a name.
  luabind::Enum(L, "GameChannel.LoginWithAntiAddictionBase.State",
                {{"SetUp", static_cast<lua_Integer>(State::SetUp)},
                 {"CachedToken", static_cast<lua_Integer>(State::CachedToken)},
                 {"InteractiveLogin", static_cast<lua_Integer>(State::InteractiveLogin)},
                 {"Profile", static_cast<lua_Integer>(State::Profile)},
                 {"IdentityStarted", static_cast<lua_Integer>(State::IdentityStarted)},
                 {"Failed", static_cast<lua_Integer>(State::Failed)}});

  // A property that names its member twice can be read and written. channelName has a getter only;
  // NilIfEmpty turns the "" it holds before Init into nil, and the signature is spelled out to say
  // so. The channel object, the ad credentials and the pending download and install callbacks have
  // no entry: scripts reach them only through methods such as InitializeAds and StartDownloadGame.
  luabind::Class<ChannelManager>(L, "GameChannel.ChannelManager")
      .StaticProperty<&ChannelManager::Instance>("Instance")
      .Method<&Startup>("Startup")
      .Method<&Init>("Init")
      .Method<&ChannelManager::GetCenterUrl>("GetCenterUrl")
      .Method<&ChannelManager::GetServerUrl>("GetServerUrl")
      .Method<&ChannelManager::IsInternalVersion>("IsInternalVersion")
      .Method<&ChannelManager::IsInternalChannel>("IsInternalChannel")
      .Method<&ChannelManager::IsGooglePlay>("IsGooglePlay")
      .Method<&ChannelManager::GetProductName>("GetProductName")
      .Method<&ChannelManager::InitSDK>("InitSDK")
      .Method<&ChannelManager::OnInitSDKCompleted>("OnInitSDKCompleted")
      .Method<&ChannelManager::StartDownloadGame>("StartDownloadGame")
      .Method<&ChannelManager::InstallGame>("InstallGame")
      .Method<&ChannelManager::OnDownloadGameProgressValueChange>("OnDownloadGameProgressValueChange")
      .Method<&ChannelManager::OnDownloadGameFinished>("OnDownloadGameFinished")
      .Method<&ChannelManager::OnInstallGameFinished>("OnInstallGameFinished")
      .Method<&ChannelManager::OnLogin>("OnLogin")
      .Method<&ChannelManager::OnLoginOut>("OnLoginOut")
      .Method<&ChannelManager::OnSDKPay>("OnSDKPay")
      .Method<&ChannelManager::InitAD>("InitAD")
      .Method<&ChannelManager::InitializeAds>("InitializeAds")
      .Method<&ChannelManager::LoadAD>("LoadAD")
      .Method<&ChannelManager::PlayAd>("PlayAd")
      .Method<&ChannelManager::LoadVideo>("LoadVideo")
      .Method<&ChannelManager::WatchADSuccess>("WatchADSuccess")
      .Method<&ChannelManager::WatchADFail>("WatchADFail")
      .Method<&ChannelManager::onPlayAdCallback>("onPlayAdCallback")
      .Method<&ChannelManager::OpenTapTalk>("OpenTapTalk")
      .Method<&ChannelManager::Dispose>("Dispose")
      .Method<&ChannelManager::DestroySelf>("DestroySelf")
      .Property("channelName", luabind::NilIfEmpty<luabind::Getter<&ChannelManager::channelName>>,
                luabind::Signature<std::optional<std::string>()>)
      .Property<&ChannelManager::noticeVersion, &ChannelManager::noticeVersion>("noticeVersion")
      .Property<&ChannelManager::resVersion, &ChannelManager::resVersion>("resVersion")
      .Property<&ChannelManager::appVersion, &ChannelManager::appVersion>("appVersion")
      .Property<&ChannelManager::svnVersion, &ChannelManager::svnVersion>("svnVersion")
      .Property<&ChannelManager::taptapToken, &ChannelManager::taptapToken>("taptapToken")
      .Property<&ChannelManager::isEngineEditor, &ChannelManager::isEngineEditor>("isEngineEditor")
      .Property<&ChannelManager::tapTalkFlag, &ChannelManager::tapTalkFlag>("tapTalkFlag")
      .Property<&ChannelManager::initAdCallback, &ChannelManager::initAdCallback>("initAdCallback")
      .Property<&ChannelManager::adExtraInfo, &ChannelManager::adExtraInfo>("adExtraInfo")
      .Property<&ChannelManager::applicationEventCallback, &ChannelManager::applicationEventCallback>(
          "applicationEventCallback")
      .Property<&ChannelManager::cheatEventCallback, &ChannelManager::cheatEventCallback>("cheatEventCallback")
      .Property<&ChannelManager::playAdCallback, &ChannelManager::playAdCallback>("playAdCallback");

  // These are static, so scripts call them without an instance. Their second argument goes through
  // the ParamList conversion above, which lets a script leave it out when the Android method takes
  // no parameters.
  luabind::Class<AndroidSDKHelper>(L, "GameChannel.AndroidSDKHelper")
      .Static<&AndroidSDKHelper::FuncCall>("FuncCall")
      .Static<&AndroidSDKHelper::FuncCallBool>("FuncCallBool")
      .Static<&AndroidSDKHelper::FuncCallInt>("FuncCallInt")
      .Static<&AndroidSDKHelper::FuncCallString>("FuncCallString");

  // With the callbacks bound, a script can report an outcome itself, in the same text form the
  // Android side uses: DownloadGameCallback("0") counts as success, while a text that is no number
  // counts as a failure.
  luabind::Class<AndroidSDKListener>(L, "GameChannel.AndroidSDKListener")
      .StaticProperty<&AndroidSDKListener::Instance>("Instance")
      .Method<&ListenerStartup>("Startup")
      .Method<&AndroidSDKListener::InitCallback>("InitCallback")
      .Method<&AndroidSDKListener::DownloadGameCallback>("DownloadGameCallback")
      .Method<&AndroidSDKListener::DownloadGameProgressValueChangeCallback>("DownloadGameProgressValueChangeCallback")
      .Method<&AndroidSDKListener::InstallApkCallback>("InstallApkCallback")
      .Method<&AndroidSDKListener::LoginCallback>("LoginCallback")
      .Method<&AndroidSDKListener::LogoutCallback>("LogoutCallback")
      .Method<&AndroidSDKListener::PayCallback>("PayCallback");

  // The properties use the free functions above, as the getters belong to the base class, and have
  // no setter, so scripts can watch a login but not alter it. Dropping the object Create answers
  // does not stop the login, because the SDK callbacks hold it as well.
  luabind::Class<FangchenMi>(L, "GameChannel.FangchenMi")
      .Static<&FangchenMi::Create>("Create")
      .StaticProperty<&StoreClientId>("STORE_CLIENT_ID")
      .Property<&LoginGameStarted>("gameStarted")
      .Property<&LoginUser>("userIdentifier")
      .Property<&LoginState>("state")
      .Property<&LoginLastCode>("lastCode");
}
