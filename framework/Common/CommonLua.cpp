// Script access to GameUtility (path helpers and the Safe file operations), TimeUtils, Logger (every
// operation, formatted with {0} {1} ... when arguments follow the text, and its context strings),
// LoggerHelper, the server addresses of URLSetting (nil while empty; nil clears one) and GameManager.
// Lists answer Lua arrays (nil where the operation answers nothing); bytes travel as Lua strings.
#include "framework/Common/CommonLua.h"

#include <optional>
#include <string>
#include <utility>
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

// GetSpecifyFilesInFolder's filter after the path: one pattern, or a list of extensions (nil: every
// file) followed by whether to leave those out.
struct FileFilter {
  std::optional<std::string> pattern;
  std::optional<std::vector<std::string>> extensions;
  bool exclude = false;
};
// LogToMainThread's arguments (type, message), called with a dot or a colon: self is passed over.
struct MainThreadEntry {
  LOG_TYPE type;
  std::string message;
};
// Text to log: the text at its position put through composite formatting when arguments follow it
// (any value, by its tostring text); a value other than a string is logged by its text. Read when the
// operation logs it, so a passing Assert converts nothing.
struct LogText {
  lua_State* L;
  int at;
  std::string Format() const;
};

}  // namespace

template <>
struct luabind::Convert<FileFilter> {
  static constexpr const char* script = "string | {string}?, boolean?";
  static constexpr bool rest = true;
  static FileFilter Get(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TSTRING) return {std::string(CheckStringView(L, idx)), std::nullopt, false};
    return {std::nullopt, luabind::Get<std::optional<std::vector<std::string>>>(L, idx),
            lua_toboolean(L, idx + 1) != 0};
  }
};
template <>
struct luabind::Convert<MainThreadEntry> {
  static constexpr const char* script = "integer, string";
  static constexpr bool rest = true;
  static MainThreadEntry Get(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TUSERDATA) ++idx;
    const lua_Integer type = CheckInteger(L, idx);
    if (type != static_cast<lua_Integer>(LOG_TYPE::LOG) && type != static_cast<lua_Integer>(LOG_TYPE::LOG_ERR))
      RangeError(L, idx);
    return {static_cast<LOG_TYPE>(type), std::string(CheckStringView(L, idx + 1))};
  }
};
template <>
struct luabind::Convert<LogText> {
  static constexpr const char* script = "any, any...";
  static constexpr bool rest = true;
  static LogText Get(lua_State* L, int idx) { return {L, idx}; }
};

namespace {

std::string LogText::Format() const {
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

std::optional<std::vector<std::string>> GetSpecifyFilesInFolder(const std::string& path, const FileFilter& f) {
  if (f.pattern) return GameUtility::GetSpecifyFilesInFolder(path, *f.pattern);
  return GameUtility::GetSpecifyFilesInFolder(path, f.extensions, f.exclude);
}
bool SafeWriteAllBytes(const std::string& path, std::string_view bytes) {
  return GameUtility::SafeWriteAllBytes(path,
                                        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}
std::optional<std::string> SafeReadAllBytes(const std::string& path) {
  const CustomDataStruct::ByteArray bytes = GameUtility::SafeReadAllBytes(path);
  if (bytes.isNull()) return std::nullopt;
  return std::string(bytes.view());
}
// SafeCopyFileMobile(fromUrl, toFilePath[, progress(p)][, complete()]): the handlers are Lua functions
// called while the copy runs (the call blocks until it has finished).
bool SafeCopyFileMobile(const std::string& from, const std::string& to, const std::function<void(float)>& progress,
                        const std::function<void()>& complete) {
  return GameUtility::SafeCopyFileMobile(
      from, to, progress ? progress : [](float) {}, complete ? complete : [] {});
}

void HelperLogToMainThread(MainThreadEntry e) { LoggerHelper::LogToMainThread(e.type, std::move(e.message)); }

void Log(const LogText& t) { Logger::Log(t.Format()); }
void LogError(const LogText& t) { Logger::LogError(t.Format()); }
void LogToMainThread(const LogText& t) { Logger::LogToMainThread(t.Format()); }
void LogErrorToMainThread(const LogText& t) { Logger::LogErrorToMainThread(t.Format()); }
// Warnings are not logged; their text is still read, so a bad argument fails as it does for the others.
void LogWarning(const LogText& t) { t.Format(); }
void Assert(bool condition, const LogText& t) {
  if (!condition) Logger::Assert(false, t.Format());
}

// A static text scripts read (nil while empty) and write (nil clears it).
template <std::string* P>
std::optional<std::string> GetText() {
  if (P->empty()) return std::nullopt;
  return *P;
}
template <std::string* P>
void SetText(std::optional<std::string> v) {
  *P = v ? std::move(*v) : std::string();
}
#define VELDRIN_URL(name) .StaticProperty<&GetText<&URLSetting::name>, &SetText<&URLSetting::name>>(#name)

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
      .Static<&GetSpecifyFilesInFolder>("GetSpecifyFilesInFolder")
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
  luabind::Enum(
      L, "LOG_TYPE",
      {{"LOG", static_cast<lua_Integer>(LOG_TYPE::LOG)}, {"LOG_ERR", static_cast<lua_Integer>(LOG_TYPE::LOG_ERR)}});
  luabind::Class<LoggerHelper>(L, "LoggerHelper")
      .StaticProperty<&LoggerHelper::Instance>("Instance")
      .Method<&LoggerHelper::Dispose>("Dispose")
      .Method<&HelperLogToMainThread>("LogToMainThread")
      .Static<&HelperLogToMainThread>("LogToMainThread");
  luabind::Class<Logger>(L, "Logger")
      .Static<&Log>("Log")
      .Static<&LogToMainThread>("LogToMainThread")
      .Static<&Assert>("Assert")
      .Static<&LogWarning>("LogWarning")
      .Static<&LogError>("LogError")
      .Static<&LogErrorToMainThread>("LogErrorToMainThread")
      .Static<&Logger::LogStackTrace>("LogStackTrace")
      .Static<&Logger::CheckReportError>("CheckReportError")
      .Static<&Logger::Watch>("Watch")
      .StaticProperty<&Logger::useTime>("useTime")
      .StaticProperty<static_cast<std::string (*)()>(&Logger::useMemory)>("useMemory")
      .StaticProperty<&Logger::clientVerstion, &Logger::set_clientVerstion>("clientVerstion")
      .StaticProperty<&Logger::loginUid, &Logger::set_loginUid>("loginUid")
      .StaticProperty<&Logger::localIP, &Logger::set_localIP>("localIP")
      .StaticProperty<&Logger::platName, &Logger::set_platName>("platName")
      .StaticProperty<&Logger::sceneName, &Logger::set_sceneName>("sceneName")
      .StaticProperty<&Logger::DEBUG_BUILD_VER, &Logger::set_DEBUG_BUILD_VER>("DEBUG_BUILD_VER")
      .StaticProperty<&Logger::platChannel, &Logger::set_platChannel>("platChannel");
  luabind::Class<URLSetting>(L, "URLSetting")
      .StaticProperty<&URLSetting::START_UP_URL>("START_UP_URL") VELDRIN_URL(SERVER_RESOURCE_URL)
          VELDRIN_URL(APP_DOWNLOAD_URL) VELDRIN_URL(LOGIN_URL) VELDRIN_URL(REPORT_ERROR_URL)
              VELDRIN_URL(SERVER_LIST_URL) VELDRIN_URL(NOTICE_URL);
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
