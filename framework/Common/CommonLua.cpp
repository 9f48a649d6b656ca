// Script access to GameUtility (path helpers and the Safe file operations), TimeUtils and LoggerHelper.
// Lists answer Lua arrays (nil where the operation answers nothing); bytes travel as Lua strings.
#include "framework/Common/CommonLua.h"

#include <optional>
#include <vector>

#include "framework/Common/GameUtility.h"
#include "framework/Common/LoggerHelper.h"
#include "framework/Common/TimeUtils.h"
#include "luabind/Luabind.h"

namespace {

using luabind::CheckStringView;
using luabind::Push;

std::string Str(lua_State* L, int idx) { return std::string(CheckStringView(L, idx)); }

void PushList(lua_State* L, const std::vector<std::string>& items) {
  lua_createtable(L, static_cast<int>(items.size()), 0);
  for (std::size_t i = 0; i < items.size(); ++i) {
    Push(L, items[i]);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
}
void PushList(lua_State* L, const std::optional<std::vector<std::string>>& items) {
  if (!items) return lua_pushnil(L);
  PushList(L, *items);
}
std::vector<std::string> ListArg(lua_State* L, int idx) {
  luaL_checktype(L, idx, LUA_TTABLE);
  std::vector<std::string> out;
  const lua_Integer n = luaL_len(L, idx);
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(L, idx, i);
    out.emplace_back(CheckStringView(L, -1));
    lua_pop(L, 1);
  }
  return out;
}

int GetSpecifyFilesInFolder(lua_State* L) {
  if (lua_type(L, 2) == LUA_TSTRING) {
    PushList(L, GameUtility::GetSpecifyFilesInFolder(Str(L, 1), Str(L, 2)));
  } else {
    std::optional<std::vector<std::string>> ext;
    if (!lua_isnoneornil(L, 2)) ext = ListArg(L, 2);
    PushList(L, GameUtility::GetSpecifyFilesInFolder(Str(L, 1), ext, lua_toboolean(L, 3) != 0));
  }
  return 1;
}
int GetAllFilesInFolder(lua_State* L) {
  PushList(L, GameUtility::GetAllFilesInFolder(Str(L, 1)));
  return 1;
}
int GetAllDirsInFolder(lua_State* L) {
  PushList(L, GameUtility::GetAllDirsInFolder(Str(L, 1)));
  return 1;
}
int SafeWriteAllBytes(lua_State* L) {
  const std::string_view bytes = CheckStringView(L, 2);
  Push(L, GameUtility::SafeWriteAllBytes(
              Str(L, 1), std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  return 1;
}
int SafeWriteAllLines(lua_State* L) {
  Push(L, GameUtility::SafeWriteAllLines(Str(L, 1), ListArg(L, 2)));
  return 1;
}
int SafeReadAllBytes(lua_State* L) {
  const CustomDataStruct::ByteArray bytes = GameUtility::SafeReadAllBytes(Str(L, 1));
  if (bytes.isNull()) return lua_pushnil(L), 1;
  luabind::PushBytes(L, bytes.data(), bytes.size());
  return 1;
}
int SafeReadAllLines(lua_State* L) {
  PushList(L, GameUtility::SafeReadAllLines(Str(L, 1)));
  return 1;
}
int SafeReadAllText(lua_State* L) {
  Push(L, GameUtility::SafeReadAllText(Str(L, 1)));
  return 1;
}

int FullPathToAssetPath(lua_State* L) {
  Push(L, GameUtility::FullPathToAssetPath(Str(L, 1)));
  return 1;
}
// SafeCopyFileMobile(fromUrl, toFilePath[, progress(p)][, complete()]): the handlers are Lua functions
// called while the copy runs (the call blocks until it has finished).
int SafeCopyFileMobile(lua_State* L) {
  const auto progress = luabind::MakeCallback<void, float>(L, 3);
  const auto complete = luabind::MakeCallback<void>(L, 4);
  Push(L, GameUtility::SafeCopyFileMobile(Str(L, 1), Str(L, 2), progress ? progress : [](float) {},
                                          complete ? complete : [] {}));
  return 1;
}

int HelperDispose(lua_State* L) {
  luabind::Self<LoggerHelper>(L, 1).Dispose();
  return 0;
}
// LogToMainThread(type, message) with LOG_TYPE.LOG or LOG_TYPE.LOG_ERR.
int HelperLogToMainThread(lua_State* L) {
  const lua_Integer first = lua_type(L, 1) == LUA_TUSERDATA ? 2 : 1;  // callable with a dot or a colon
  const lua_Integer type = luabind::CheckInteger(L, static_cast<int>(first));
  if (type != static_cast<lua_Integer>(LOG_TYPE::LOG) && type != static_cast<lua_Integer>(LOG_TYPE::LOG_ERR))
    luabind::RangeError(L, static_cast<int>(first));
  LoggerHelper::LogToMainThread(static_cast<LOG_TYPE>(type), Str(L, static_cast<int>(first) + 1));
  return 0;
}
int HelperInstance(lua_State* L) {
  Push(L, LoggerHelper::Instance());
  return 1;
}

}  // namespace

void RegisterCommonLua(lua_State* L) {
  luabind::Class<GameUtility>(L, "GameUtility")
      .Static("FormatToEnginePath", luabind::Thunk<&GameUtility::FormatToEnginePath>)
      .Static("FormatToSysFilePath", luabind::Thunk<&GameUtility::FormatToSysFilePath>)
      .Static("GetPlatform", luabind::Thunk<&GameUtility::GetPlatform>)
      .Static("FullPathToAssetPath", FullPathToAssetPath)
      .Static("GetFileExtension", luabind::Thunk<&GameUtility::GetFileExtension>)
      .Static("GetSpecifyFilesInFolder", GetSpecifyFilesInFolder)
      .Static("GetAllFilesInFolder", GetAllFilesInFolder)
      .Static("GetAllDirsInFolder", GetAllDirsInFolder)
      .Static("CheckFileAndCreateDirWhenNeeded", luabind::Thunk<&GameUtility::CheckFileAndCreateDirWhenNeeded>)
      .Static("CheckDirAndCreateWhenNeeded", luabind::Thunk<&GameUtility::CheckDirAndCreateWhenNeeded>)
      .Static("SafeWriteAllBytes", SafeWriteAllBytes)
      .Static("SafeWriteAllLines", SafeWriteAllLines)
      .Static("SafeWriteAllText", luabind::Thunk<&GameUtility::SafeWriteAllText>)
      .Static("SafeReadAllBytes", SafeReadAllBytes)
      .Static("SafeReadAllLines", SafeReadAllLines)
      .Static("SafeReadAllText", SafeReadAllText)
      .Static("DeleteDirectory", luabind::Thunk<&GameUtility::DeleteDirectory>)
      .Static("SafeClearDir", luabind::Thunk<&GameUtility::SafeClearDir>)
      .Static("SafeDeleteDir", luabind::Thunk<&GameUtility::SafeDeleteDir>)
      .Static("SafeDeleteFile", luabind::Thunk<&GameUtility::SafeDeleteFile>)
      .Static("SafeRenameFile", luabind::Thunk<&GameUtility::SafeRenameFile>)
      .Static("SafeCopyFile", luabind::Thunk<&GameUtility::SafeCopyFile>)
      .Static("SafeCopyFileMobile", SafeCopyFileMobile);
  luabind::Enum(L, "LOG_TYPE",
                {{"LOG", static_cast<lua_Integer>(LOG_TYPE::LOG)}, {"LOG_ERR", static_cast<lua_Integer>(LOG_TYPE::LOG_ERR)}});
  luabind::Class<LoggerHelper>(L, "LoggerHelper")
      .StaticProperty("Instance", HelperInstance)
      .Method("Dispose", HelperDispose)
      .Method("LogToMainThread", HelperLogToMainThread)
      .Static("LogToMainThread", HelperLogToMainThread);
  luabind::Class<TimeUtils>(L, "TimeUtils").Static("getMillisecond", luabind::Thunk<&TimeUtils::getMillisecond>);
}
