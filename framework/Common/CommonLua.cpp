// Script access to GameUtility (path helpers and the Safe file operations), TimeUtils, Logger (every
// operation, formatted with {0} {1} ... when arguments follow the text, and its context strings),
// LoggerHelper, the server addresses of URLSetting (nil while empty; nil clears one) and GameManager.
// Lists answer Lua arrays (nil where the operation answers nothing); bytes travel as Lua strings.
#include "framework/Common/CommonLua.h"

#include <optional>
#include <vector>

#include "framework/Common/GameManager.h"
#include "framework/Common/GameUtility.h"
#include "framework/Common/Logger.h"
#include "framework/Common/LoggerHelper.h"
#include "framework/Common/TimeUtils.h"
#include "framework/Common/URLSetting.h"
#include "luabind/Luabind.h"

namespace {

using luabind::CheckStringView;
using luabind::NilIfEmpty;
using luabind::Push;

// GetSpecifyFilesInFolder(path, extension) or (path[, extensions][, exclude]).
int GetSpecifyFilesInFolder(lua_State* L) {
  const std::string path(CheckStringView(L, 1));
  if (lua_type(L, 2) == LUA_TSTRING) {
    Push(L, GameUtility::GetSpecifyFilesInFolder(path, std::string(CheckStringView(L, 2))));
  } else {
    auto ext = luabind::Get<std::optional<std::vector<std::string>>>(L, 2);
    Push(L, GameUtility::GetSpecifyFilesInFolder(path, ext, lua_toboolean(L, 3) != 0));
  }
  return 1;
}
bool SafeWriteAllBytes(const std::string& path, std::string_view bytes) {
  return GameUtility::SafeWriteAllBytes(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}
std::optional<std::string> SafeReadAllBytes(const std::string& path) {
  const CustomDataStruct::ByteArray bytes = GameUtility::SafeReadAllBytes(path);
  if (bytes.isNull()) return std::nullopt;
  return std::string(bytes.view());
}
// SafeCopyFileMobile(fromUrl, toFilePath[, progress(p)][, complete()]): the handlers are Lua functions
// called while the copy runs (the call blocks until it has finished).
bool SafeCopyFileMobile(const std::string& from, const std::string& to, std::function<void(float)> progress,
                        std::function<void()> complete) {
  return GameUtility::SafeCopyFileMobile(from, to, progress ? progress : [](float) {}, complete ? complete : [] {});
}

// LogToMainThread(type, message) with LOG_TYPE.LOG or LOG_TYPE.LOG_ERR; callable with a dot or a colon.
int HelperLogToMainThread(lua_State* L) {
  const int first = lua_type(L, 1) == LUA_TUSERDATA ? 2 : 1;
  const lua_Integer type = luabind::CheckInteger(L, first);
  if (type != static_cast<lua_Integer>(LOG_TYPE::LOG) && type != static_cast<lua_Integer>(LOG_TYPE::LOG_ERR))
    luabind::RangeError(L, first);
  LoggerHelper::LogToMainThread(static_cast<LOG_TYPE>(type), std::string(CheckStringView(L, first + 1)));
  return 0;
}

// The text at `at` put through composite formatting when arguments follow it (any value, by its
// tostring text); a value other than a string at `at` is logged by its text.
std::string FormattedAt(lua_State* L, int at) {
  std::string s = lua_type(L, at) == LUA_TSTRING ? std::string(CheckStringView(L, at)) : luaL_tolstring(L, at, nullptr);
  const int top = lua_gettop(L);
  if (top <= at) return s;
  std::vector<std::string> p;
  for (int i = at + 1; i <= top; ++i) {
    std::size_t n = 0;
    const char* text = luaL_tolstring(L, i, &n);
    p.emplace_back(text, n);
    lua_pop(L, 1);
  }
  return Logger::Format(s, p);
}
template <void (*F)(std::string_view)>
int Formatted(lua_State* L) {
  F(FormattedAt(L, 1));
  return 0;
}
int Assert(lua_State* L) {
  if (!luabind::CheckBoolean(L, 1)) Logger::Assert(false, FormattedAt(L, 2));
  return 0;
}
void LogText(std::string_view s) { Logger::Log(s); }
void LogError(std::string_view s) { Logger::LogError(s); }
void LogToMainThread(std::string_view s) { Logger::LogToMainThread(s); }
void LogErrorToMainThread(std::string_view s) { Logger::LogErrorToMainThread(s); }
void LogWarning(std::string_view) {}

// A static text scripts read (nil while empty) and write (nil clears it).
template <std::string* P>
int SetText(lua_State* L) {
  *P = lua_isnoneornil(L, 1) ? std::string() : std::string(CheckStringView(L, 1));
  return 0;
}
#define VELDRIN_URL(name) \
  .StaticProperty(#name, NilIfEmpty<luabind::StaticGetter<&URLSetting::name>>, SetText<&URLSetting::name>)

void SetGameType(GameManager& g, int v) {
  if (v != static_cast<int>(EnumGameType::OutlineGame) && v != static_cast<int>(EnumGameType::OnlineGame))
    throw std::out_of_range("gameType must be EnumGameType.OutlineGame or EnumGameType.OnlineGame");
  g.gameType = static_cast<EnumGameType>(v);
}

}  // namespace

void RegisterCommonLua(lua_State* L) {
  using G = GameUtility;
  luabind::Class<G>(L, "GameUtility")
      .Static<&G::FormatToEnginePath>("FormatToEnginePath")
      .Static<&G::FormatToSysFilePath>("FormatToSysFilePath")
      .Static<&G::GetPlatform>("GetPlatform")
      .Static<&G::FullPathToAssetPath>("FullPathToAssetPath")
      .Static<&G::GetFileExtension>("GetFileExtension")
      .Static("GetSpecifyFilesInFolder", GetSpecifyFilesInFolder)
      .Static<&G::GetAllFilesInFolder>("GetAllFilesInFolder")
      .Static<&G::GetAllDirsInFolder>("GetAllDirsInFolder")
      .Static<&G::CheckFileAndCreateDirWhenNeeded>("CheckFileAndCreateDirWhenNeeded")
      .Static<&G::CheckDirAndCreateWhenNeeded>("CheckDirAndCreateWhenNeeded")
      .Static<&SafeWriteAllBytes>("SafeWriteAllBytes")
      .Static<&G::SafeWriteAllLines>("SafeWriteAllLines")
      .Static<&G::SafeWriteAllText>("SafeWriteAllText")
      .Static<&SafeReadAllBytes>("SafeReadAllBytes")
      .Static<&G::SafeReadAllLines>("SafeReadAllLines")
      .Static<&G::SafeReadAllText>("SafeReadAllText")
      .Static<&G::DeleteDirectory>("DeleteDirectory")
      .Static<&G::SafeClearDir>("SafeClearDir")
      .Static<&G::SafeDeleteDir>("SafeDeleteDir")
      .Static<&G::SafeDeleteFile>("SafeDeleteFile")
      .Static<&G::SafeRenameFile>("SafeRenameFile")
      .Static<&G::SafeCopyFile>("SafeCopyFile")
      .Static<&SafeCopyFileMobile>("SafeCopyFileMobile");
  luabind::Enum(L, "LOG_TYPE",
                {{"LOG", static_cast<lua_Integer>(LOG_TYPE::LOG)}, {"LOG_ERR", static_cast<lua_Integer>(LOG_TYPE::LOG_ERR)}});
  luabind::Class<LoggerHelper>(L, "LoggerHelper")
      .StaticProperty<&LoggerHelper::Instance>("Instance")
      .Method<&LoggerHelper::Dispose>("Dispose")
      .Method("LogToMainThread", HelperLogToMainThread)
      .Static("LogToMainThread", HelperLogToMainThread);
  luabind::Class<Logger>(L, "Logger")
      .Static("Log", Formatted<&LogText>)
      .Static("LogToMainThread", Formatted<&LogToMainThread>)
      .Static("Assert", Assert)
      .Static("LogWarning", Formatted<&LogWarning>)
      .Static("LogError", Formatted<&LogError>)
      .Static("LogErrorToMainThread", Formatted<&LogErrorToMainThread>)
      .Static<&Logger::LogStackTrace>("LogStackTrace")
      .Static<&Logger::CheckReportError>("CheckReportError")
      .Static<&Logger::Watch>("Watch")
      .StaticProperty<&Logger::useTime>("useTime")
      .StaticProperty("useMemory", luabind::Thunk<static_cast<std::string (*)()>(&Logger::useMemory)>)
      .StaticProperty<&Logger::clientVerstion, &Logger::set_clientVerstion>("clientVerstion")
      .StaticProperty<&Logger::loginUid, &Logger::set_loginUid>("loginUid")
      .StaticProperty<&Logger::localIP, &Logger::set_localIP>("localIP")
      .StaticProperty<&Logger::platName, &Logger::set_platName>("platName")
      .StaticProperty<&Logger::sceneName, &Logger::set_sceneName>("sceneName")
      .StaticProperty<&Logger::DEBUG_BUILD_VER, &Logger::set_DEBUG_BUILD_VER>("DEBUG_BUILD_VER")
      .StaticProperty<&Logger::platChannel, &Logger::set_platChannel>("platChannel");
  luabind::Class<URLSetting>(L, "URLSetting")
      .StaticProperty<&URLSetting::START_UP_URL>("START_UP_URL")
      VELDRIN_URL(SERVER_RESOURCE_URL) VELDRIN_URL(APP_DOWNLOAD_URL) VELDRIN_URL(LOGIN_URL)
      VELDRIN_URL(REPORT_ERROR_URL) VELDRIN_URL(SERVER_LIST_URL) VELDRIN_URL(NOTICE_URL);
  luabind::Class<TimeUtils>(L, "TimeUtils").Static<&TimeUtils::getMillisecond>("getMillisecond");
  luabind::Enum(L, "EnumGameType",
                {{"OutlineGame", static_cast<lua_Integer>(EnumGameType::OutlineGame)},
                 {"OnlineGame", static_cast<lua_Integer>(EnumGameType::OnlineGame)}});
  luabind::Class<GameManager>(L, "GameManager")
      .StaticProperty<&GameManager::Instance>("Instance")
      .Method<&GameManager::GetIsOnlineGame>("GetIsOnlineGame")
      .Property<&GameManager::gameType, &SetGameType>("gameType")
      .Property<&GameManager::NeedHotUpdate, &GameManager::NeedHotUpdate>("NeedHotUpdate");
}
#undef VELDRIN_URL
