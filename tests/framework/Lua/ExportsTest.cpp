// The exported host types as scripts see them.
#include "engine/core/GameObject.h"
#include "framework/Update/AssetbundleUpdater.h"
#include "luabind/BuiltinModules.h"
#include "luabind/ScriptApi.h"
#include "luabind/detail/Keys.h"
#include "tests/common/TempDir.h"
#include "tests/framework/Lua/LuaFixture.h"

namespace {

using Exports = LuaFixture;

// Drives the exported host types from Lua and checks what scripts get back, as values, text forms
// and error messages. Most tests run a chunk that leaves its results in Lua globals, since a
// chunk's locals end with it, and then compare those globals as text from C++. Tables of small
// cases pair an expression with its text, or a failing chunk with part of its error. The last test
// walks a hand-written table of members twice, first against the live types and instances, then
// against the JSON API description, so the instances have to stay usable until both walks are
// done.
TEST_F(Exports, StreamBufferWriterAndReaderRoundTrip) {
  // The stream stores bare values without type marks, so the reads must follow the writes in the
  // same order and widths. The raw bytes are compared inside Lua because they don't print, and the
  // results go through tostring because the check joins them into one line. sb, got, written and
  // head are globals so that the checks below can reach them.
  Run(R"(
    local Pool = host.CustomDataStruct.StreamBufferPool
    sb = Pool.GetStream(128, true, true)
    local w = sb.binaryWriter
    w:WriteBool(true); w:WriteByte(255); w:WriteSbyte(-2); w:WriteShort(-300); w:WriteUShort(65535)
    w:WriteInt(1); w:WriteUInt(4294967295); w:WriteLong(-5); w:WriteULong(7); w:WriteFloat(0.5)
    w:WriteDouble(2.25); w:WriteString('héllo'); w:WriteBuffer('\1\2\3'); w:WriteBuffer('abcdef', 2, 2)
    w:WriteChar(0x4E2D); w:WriteChars('ab'); w:WriteDecimal('-1.50')
    written = sb:Position()
    sb:ResetStream()
    local r = sb.binaryReader
    got = {r:ReadBoolean(), r:ReadByte(), r:ReadSByte(), r:ReadInt16(), r:ReadUInt16(), r:ReadInt32(),
           r:ReadUInt32(), r:ReadInt64(), r:ReadUInt64(), r:ReadSingle(), r:ReadDouble(), r:ReadString(),
           r:ReadBytes(3) == '\1\2\3', r:ReadBytes(2), r:ReadChar(), r:ReadChars(2), r:ReadDecimal():ToString()}
    for i, v in ipairs(got) do got[i] = tostring(v) end
    head = sb:ToArray(0, 2)
  )");
  // WriteBuffer('abcdef', 2, 2) counts its start from 0, so it stores 'cd'. The character 0x4E2D
  // comes back as its number, 20013, while ReadChars gives text. The decimal keeps its scale, so
  // -1.50 doesn't shrink to -1.5, and 4294967295 shows that the unsigned read doesn't turn
  // negative.
  EXPECT_EQ(Eval("table.concat(got, ',')"),
            "true,255,-2,-300,65535,1,4294967295,-5,7,0.5,2.25,héllo,true,cd,20013,ab,-1.50");
  // The numbers from WriteBool to WriteDouble take 1+1+1+2+2+4+4+8+8+4+8 = 43 bytes. The string
  // takes 7, a length byte and six bytes of UTF-8, as é needs two. The buffers take 3 and 2, the
  // character 3, 'ab' 2 and the decimal 16, which makes 76. A change to any of these encodings
  // shows up here.
  EXPECT_EQ(Eval("written"), "76");
  // The first two bytes are the bool, stored as 1, and the byte 255. ToArray takes a start and a
  // length.
  EXPECT_EQ(Eval("#head .. ':' .. head:byte(1) .. ':' .. head:byte(2)"), "2:1:255");
  EXPECT_EQ(Eval("sb.size .. tostring(sb.canWrite) .. tostring(sb.canRead)"), "128truetrue");
  // The reads used up exactly what the writes produced, and ToArray(0, 2) left the position where
  // it was. The position seen through memStream is the one the reader moves.
  EXPECT_EQ(Eval("sb.memStream.Position"), "76");
  // From position 126 only two of the 128 bytes are left and an Int32 needs four, so the read has
  // to fail instead of returning a partial value.
  EXPECT_NE(
      ErrorOf("sb:SetPosition(126); sb.binaryReader:ReadInt32()").find("Attempted to read past the end of the stream."),
      std::string::npos);
  // The argument number leaves out self: 'x' is argument 1 although the colon call passes the
  // writer before it. The message after << is evaluated only when the check fails, and running the
  // chunk a second time does no harm because the refused write stores nothing.
  EXPECT_NE(
      ErrorOf("sb.binaryWriter:WriteInt('x')").find("bad argument #1 to 'WriteInt' (number expected, got string)"),
      std::string::npos)
      << ErrorOf("sb.binaryWriter:WriteInt('x')");
  // Four bytes from 126 would end at 130. The buffer must refuse this and not grow, since its size
  // was fixed at 128 when it was taken from the pool.
  EXPECT_NE(ErrorOf("sb:SetPosition(126); sb.binaryWriter:WriteInt(1)")
                .find("The stream has a fixed capacity and the write does not fit."),
            std::string::npos);
  // The stream goes back to the pool only after the last check that uses it. Clearing the global
  // keeps later chunks from using a stream that the pool may hand out again.
  Run("host.CustomDataStruct.StreamBufferPool.RecycleStream(sb); sb = nil");
}

// Runs a table of one-line expressions, with statements wrapped in a function that is called on
// the spot, so that each row yields a single value to compare as text. The rows run from top to
// bottom against shared host state, so order matters: the rows that expect DownloadUrl to be nil
// stand before the one that assigns SERVER_RESOURCE_URL.
TEST_F(Exports, StaticHelpersAndTheTamperResistantInteger) {
  struct Case {
    const char* expr;
    const char* want;
  };
  // Rows that expect an error take the message with select(2, pcall(...)) and cut it with match,
  // which drops the chunk position Lua puts in front. As an example of a derived value,
  // 'Assets/AssetsPackage/Lua' loses its package root, is put in lower case and gets the suffix,
  // giving 'lua.assetbundle'. Reading ManifestBundleName or LastClickIndex through an instance
  // must fail, while DownloadUrl can be read both on the type and on the instance.
  const Case cases[] = {
      {"host.CRYPTO.Crypto.md5('abc')", "900150983cd24fb0d6963f7d28e17f72"},
      {"host.GameUtility.GetFileExtension('a/b.txt')", ".txt"},
      {"host.GameUtility.FormatToEnginePath('a\\\\b')", "a/b"},
      {"type(host.TimeUtils.getMillisecond())", "number"},
      {"host.GameUtility.FullPathToAssetPath('/nowhere/x.txt')", "nil"},
      {"#host.CustomDataStruct.StreamBufferPool.GetBuffer(16)", "16"},
      {"host.AntiCheat.MyLong(40) + 2", "42"},
      {"(host.AntiCheat.MyLong(5) * host.AntiCheat.MyLong(3)):Get()", "15"},
      {"host.AntiCheat.MyLong(1) < host.AntiCheat.MyLong(2)", "true"},
      {"host.AntiCheat.MyLong(7) == host.AntiCheat.MyLong(7)", "true"},
      {"-host.AntiCheat.MyLong(7)", "-7"},
      {"(function() local v = host.AntiCheat.MyLong(1); v.Value = 9; return v:Get() end)()", "9"},
      {"host.AntiCheat.MyLong(3):GetHashCode()", "3"},
      {"host.AssetBundles.AssetBundleUtility.AssetBundlePathToAssetBundleName('Assets/AssetsPackage/Lua')",
       "lua.assetbundle"},
      {"host.AssetBundles.AssetBundleUtility.PackagePathToAssetsPath('UI/a.prefab')",
       "Assets/AssetsPackage/UI/a.prefab"},
      {"host.AssetBundles.AssetBundleUtility.IsPackagePath('Assets/AssetsPackage/x')", "true"},
      {"host.GameManager.Instance.gameType == host.EnumGameType.OnlineGame", "true"},
      {"(function() local g = host.GameManager.Instance; g.NeedHotUpdate = false; return g.NeedHotUpdate end)()",
       "false"},
      {"host.GameManager.Instance:GetIsOnlineGame()", "true"},
      // Null is nil; statics live on the type.
      {"host.AssetBundles.AssetBundleUtility.AssetBundlePathToAssetBundleName('')", "nil"},
      {"host.AssetBundles.AssetBundleUtility.AssetBundlePathToAssetBundleName(nil)", "nil"},
      {"host.AssetBundles.AssetBundleManager.DownloadUrl", "nil"},
      {"host.AssetBundles.AssetBundleManager.Instance.DownloadUrl", "nil"},
      {"(function() host.URLSetting.SERVER_RESOURCE_URL = 'http://127.0.0.1:1/res/' "
       "local u = host.AssetBundles.AssetBundleManager.Instance.DownloadUrl .. ' ' .. "
       "host.AssetBundles.AssetBundleManager.DownloadUrl host.URLSetting.SERVER_RESOURCE_URL = '' return u end)()",
       "http://127.0.0.1:1/res/ http://127.0.0.1:1/res/"},
      {"host.AssetBundles.AssetBundleManager.ManifestBundleName", "AssetBundles"},
      {"(function() local r = host.AssetBundles.ResourceWebRequester.Get() local e = r.error r:Dispose() return e "
       "end)()",
       "nil"},
      {"(function() local r = host.AssetBundles.ResourceWebRequester.Get() "
       "local t = tostring(r.assetbundleName) .. ' ' .. tostring(r.url) r:Dispose() return t end)()",
       "nil nil"},
      {"host.AssetBundles.AssetsPathMapping():GetAssetBundleName('nope')", "nil"},
      {"host.AssetBundles.AssetsPathMapping().AssetbundleName", "assetsmap_bytes.assetbundle"},
      {"host.GameChannel.ChannelManager.Instance.channelName", "nil"},
      {"(function() local c = host.GameChannel.ChannelManager.Instance local t = {tostring(c.appVersion)} "
       "c.appVersion = '' t[2] = c.appVersion c.appVersion = '1.0.2' t[3] = c.appVersion c.appVersion = nil "
       "t[4] = tostring(c.appVersion) return table.concat(t, '|') end)()",
       "nil||1.0.2|nil"},
      {"host.GameChannel.ChannelManager.Instance.playAdCallback", "nil"},
      {"host.UINoticeTip.Instance.UIObject", "nil"},
      {"host.UINoticeTip.LastClickIndex", "0"},
      {"select(2, pcall(function() return host.UINoticeTip.Instance.LastClickIndex end)):match('has no member .*')",
       "has no member 'LastClickIndex'"},
      {"(function() local go = host.engine.GameObject.Create('Bare') local e = go:AddComponent('UIEffect') "
       "local r = tostring(e.ImageSource) .. tostring(go:AddComponent('UIDrag').dragClickCallback) "
       "host.engine.Object.DestroyImmediate(go) return r end)()",
       "nilnil"},
      {"select(2, pcall(function() return host.AssetBundles.AssetBundleManager.Instance.ManifestBundleName end))"
       ":match('has no member .*')",
       "has no member 'ManifestBundleName'"},
      // Stream buffers made directly, their flags set again, nil copies as nil.
      {"(function() local b = host.CustomDataStruct.StreamBuffer(8, false, true) b:SetOperate(true, false) "
       "return b.size .. tostring(b.canWrite) .. tostring(b.canRead) end)()",
       "8truefalse"},
      {"host.CustomDataStruct.StreamBufferPool.DeepCopy(nil)", "nil"},
      {"select(2, pcall(function() local b = host.CustomDataStruct.StreamBuffer(4, true, true) b:Dispose() "
       "return b:Position() end)):match('attempt to use a disposed .*')",
       "attempt to use a disposed CustomDataStruct.StreamBuffer"},
      // Text forms: value types by their value, types by name, class tables by path, objects by type.
      {"host.TimeSpan.FromSeconds(90)", "00:01:30"},
      {"host.Decimal.Parse('-1.50')", "-1.50"},
      {"host.Guid.Parse('00000000-0000-0000-0000-00000000000a')", "00000000-0000-0000-0000-00000000000a"},
      {"host.Type.Int32", "Int32"},
      {"host.XLuaHelper.MakeGenericCallbackType('Int32', 'String')", "Callback<Int32, String>"},
      {"host.AssetBundles.AssetBundleManager", "AssetBundles.AssetBundleManager"},
      {"(function() local g = host.engine.GameObject.Create('Gone') host.engine.Object.DestroyImmediate(g) return g "
       "end)()",
       "engine.GameObject: destroyed"},
  };
  // The expression is printed with a mismatch because all rows share this one check.
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.want) << c.expr;
}

// Arguments that scripts pass in more than one form, and what each refuses.
TEST_F(Exports, ArgumentsOfSeveralFormsAndTheirErrors) {
  // Missing and optional arguments are told apart here: MyLong() starts at 0, and IsNull() without
  // an argument counts as null while IsNull(5) does not. GetBuffer takes a size, a stream, or a
  // stream with start and length. The smallest 64-bit integer divided by -1 has no positive
  // counterpart in 64 bits, so the expected result wraps to the same number. Vector4 holds floats,
  // which is why w reads as 4.0 and not 4.
  const std::pair<const char*, const char*> values[] = {
      {"host.AntiCheat.MyLong()", "0"},
      {"host.AntiCheat.MyLong(host.AntiCheat.MyLong(7)) // 2", "3"},
      {"host.AntiCheat.MyLong(math.mininteger) / -1", "-9223372036854775808"},
      {"#host.CustomDataStruct.StreamBufferPool.GetBuffer(host.CustomDataStruct.StreamBuffer(16, true, true))", "16"},
      {"#host.CustomDataStruct.StreamBufferPool.GetBuffer(host.CustomDataStruct.StreamBuffer(16, true, true), 1, 3)",
       "3"},
      {"tostring(host.EngineObjectExtention.IsNull()) .. tostring(host.EngineObjectExtention.IsNull(5))", "truefalse"},
      {"host.engine.Vector4(1, 2, 3, 4).w", "4.0"},
  };
  for (const auto& [expr, want] : values) EXPECT_EQ(Eval(expr), want) << expr;
  // Each chunk has to raise an error that contains the text beside it. MyLong refuses '7' even
  // though Lua itself would turn that string into a number. GetBuffer with a stream and a start
  // but no length complains about argument 3, so the two go together. 0x110000 is one past the
  // last Unicode code point, 0x10FFFF. In the FuncCall row the bad value is the first entry of the
  // parameter table, hence 'parameter 1'.
  const std::pair<const char*, const char*> errors[] = {
      {"return host.AntiCheat.MyLong(1) // 0", "attempt to divide by zero"},
      {"return host.AntiCheat.MyLong(1) % 0", "attempt to perform 'n%0'"},
      {"return host.AntiCheat.MyLong('7')", "AntiCheat.MyLong expected, got string"},
      {"host.CustomDataStruct.StreamBufferPool.GetBuffer(host.CustomDataStruct.StreamBuffer(4, true, true), 0)",
       "bad argument #3"},
      {"host.CustomDataStruct.StreamBuffer(8, true, true).binaryWriter:WriteChar('ab')", "one character expected"},
      {"host.CustomDataStruct.StreamBuffer(8, true, true).binaryWriter:WriteChar(0x110000)", "number out of range"},
      {"host.CustomDataStruct.StreamBuffer(8, true, true).binaryWriter:WriteDecimal('zz')", "not a decimal value"},
      {"host.LoggerHelper.LogToMainThread(7, 'x')", "number out of range"},
      {"host.LoggerHelper.Instance:LogToMainThread(host.LOG_TYPE.LOG)", "string expected, got no value"},
      {"host.GameChannel.AndroidSDKHelper.FuncCall('m', {{}})",
       "parameter 1: a boolean, number or string expected, got table"},
      {"host.engine.Vector4(1, 2, 3)", "number expected, got no value"},
  };
  // Only a part of the message is matched, because Lua adds the chunk position in front and the
  // wording around the text may vary.
  for (const auto& [chunk, text] : errors)
    EXPECT_NE(ErrorOf(chunk).find(text), std::string::npos) << chunk << ": " << ErrorOf(chunk);
}

// Writes a file, copies it into a directory that the script creates first, and reads it back, all
// through the script-facing file helpers.
TEST_F(Exports, SafeFileOperationsFromScripts) {
  testing_support::TempDir dir;
  // The target lies in a subdirectory, which gives CheckFileAndCreateDirWhenNeeded something to
  // create before the copy.
  const std::string from = (dir / "from.bin").string(), to = (dir / "sub/to.bin").string();
  lua_State* L = env->State();
  // The paths are handed over as globals instead of being pasted into the chunk, where a backslash
  // in a path would be read as an escape.
  luabind::Push(L, from);
  lua_setglobal(L, "from");
  luabind::Push(L, to);
  lua_setglobal(L, "to");
  // The content has a zero byte in the middle, so a helper that treated it as a C string would
  // keep one byte instead of three. The directory has to be made before the copy. Both callbacks
  // write to locals that are read right after SafeCopyFileMobile, so the test also requires them
  // to have run by the time the call returns.
  Run(R"(
    local G = host.GameUtility
    wrote = G.SafeWriteAllBytes(from, 'a\0b')
    G.CheckFileAndCreateDirWhenNeeded(to)
    local last, completed = -1, false
    copied = G.SafeCopyFileMobile(from, to, function(p) last = p end, function() completed = true end)
    result = tostring(wrote) .. tostring(copied) .. tostring(completed) .. tostring(last) .. #G.SafeReadAllBytes(to)
    lines = G.SafeReadAllLines(to .. '.missing')
  )");
  // Read it as true, true, true, 1.0 and 3: written, copied, completed, the last progress value as
  // a float, and the length of the file read back.
  EXPECT_EQ(Eval("result"), "truetruetrue1.03");
  // Reading a file that doesn't exist gives nil rather than an error or an empty table.
  EXPECT_EQ(Eval("lines"), "nil");
}

}  // namespace

namespace {

// Takes an operation from each of the three pools, disposes it and expects any further call on it
// to fail with an error that names the type. A fresh Get must then give an operation that works.
TEST_F(Exports, ADisposedOperationIsALuaErrorUntilItsPoolHandsItOutAgain) {
  for (const char* type : {"ResourceWebRequester", "AssetBundleAsyncLoader", "AssetAsyncLoader"}) {
    // op is a global because the following chunks and error checks run separately and need the
    // same operation. The string has no closing semicolon, so the next line adds one before
    // Dispose.
    const std::string get = std::string("op = host.AssetBundles.") + type + ".Get()";
    Run(get + "; op:Dispose()");
    // Touching a disposed operation has to end as an error that a script can catch. The type name
    // in the message is the full path, for example AssetBundles.AssetAsyncLoader.
    EXPECT_NE(ErrorOf("op:IsDone()").find(std::string("attempt to use a disposed AssetBundles.") + type),
              std::string::npos)
        << type << ": " << ErrorOf("op:IsDone()");
    Run(get);
    // Only the kind of the answer is checked, since it is enough that the call goes through.
    // Whether an operation that was never set up counts as done is not the point here.
    EXPECT_EQ(Eval("type(op:IsDone())"), "boolean") << type;
    // The operation goes back before the next type is tried, and op is cleared so that no disposed
    // handle stays in the global.
    Run("op:Dispose(); op = nil");
  }
}

}  // namespace

namespace {

// Every kind of host object a script holds goes through the messenger, the containers and CastType
// and comes back as the very userdata it gave.
TEST_F(Exports, HostObjectsCrossEveryPathAsTheSameUserdata) {
  // The message type has to be in MessageNameTypeMap before CreateDelegate, which is given only
  // the name and the function. Comparing with rawequal matters: == could call a metamethod and
  // accept a second userdata for the same host object. got is cleared before each broadcast so
  // that a lost message is reported as nil and not as the previous object. The list keeps growing,
  // so the object just added is at Count - 1, while the dictionary and the array reuse one slot.
  // RemoveListener gets the same handler that was added.
  Run(R"(
    local M, H, T = host.XLuaMessenger, host.XLuaHelper, host.Type
    objects = {
      host.Networks.HjTcpNetwork(1024, 4096),
      host.engine.GameObject.Create('Crossing'),
      host.CustomDataStruct.StreamBufferPool.GetStream(16, true, true),
      host.AssetBundles.AssetBundleManager.Instance,
      host.SaveManager.Instance,
      H.CreateListInstance(T.Int32),
      H.CreateDictionaryInstance(T.String, T.Int32),
      H.CreateArrayInstance(T.Int32, 2),
    }
    M.MessageNameTypeMap:Set('Crossing.Object', H.MakeGenericCallbackType(T.Object))
    local got
    local handler = M.CreateDelegate('Crossing.Object', function(o) got = o end)
    M.AddListener('Crossing.Object', handler)
    local list = H.CreateListInstance(T.Object)
    local dict = H.CreateDictionaryInstance(T.String, T.Object)
    local arr = H.CreateArrayInstance(T.Object, 1)
    failures = {}
    for i, o in ipairs(objects) do
      local function check(path, v)
        if not rawequal(v, o) then failures[#failures + 1] = i .. ' ' .. path .. ': ' .. tostring(v) end
      end
      got = nil
      M.Broadcast('Crossing.Object', o)
      check('broadcast', got)
      list:Add(o)
      check('list', list:Get(list.Count - 1))
      dict:Set('k', o)
      check('dictionary', dict:Get('k'))
      arr:Set(0, o)
      check('array', arr:Get(0))
      check('cast', M.CastType(T.Object, o))
    end
    M.RemoveListener('Crossing.Object', handler)
    -- A class table stands for its type wherever a type is expected.
    local Tcp = host.Networks.HjTcpNetwork
    local clients = H.CreateListInstance(Tcp)
    clients:Add(objects[1])
    typed = tostring(clients.Type) .. ' ' .. tostring(H.MakeGenericCallbackType(Tcp)) .. ' ' ..
            tostring(rawequal(clients[0], objects[1])) .. ' ' .. tostring(pcall(clients.Add, clients, 'text'))
  )");
  // The generic names use the short type name without Networks. The true says that the typed list
  // gave back the same userdata, and the false is the result of pcall: a list of clients refuses a
  // string.
  EXPECT_EQ(Eval("typed"), "List<HjTcpNetwork> Callback<HjTcpNetwork> true false");
  // Each failure names the object's place in the list and the path it took, such as '3 list: ...'
  // for the stream. Joining them shows all broken paths at once instead of stopping at the first.
  EXPECT_EQ(Eval("table.concat(failures, '; ')"), "");
  // These are the objects that need handing back: entry 3 came from the stream pool and entry 1 is
  // the network client. The indexes follow the order of the objects table, so a change there has
  // to be carried over here.
  Run("host.CustomDataStruct.StreamBufferPool.RecycleStream(objects[3]); objects[1]:Dispose(); objects = nil");
}

// Each host type has its own description, so a handler bound by name finds the method on the
// object's own type, whatever other types the scripts touched first.
TEST_F(Exports, HandlersBindByNameOnTheObjectsOwnType) {
  // Two managers of different types are broadcast first, so that other types have passed through
  // the messenger before any method is looked up by name. TestHotfix takes no arguments and is
  // bound without types, while SetPosition needs its parameter type, Int64, after the name. The
  // position is copied to a global before the stream is recycled, because the stream must not be
  // read after that.
  Run(R"(
    local M, H, T = host.XLuaMessenger, host.XLuaHelper, host.Type
    M.MessageNameTypeMap:Set('Crossing.Any', H.MakeGenericCallbackType(T.Object))
    M.AddListener('Crossing.Any', M.CreateDelegate('Crossing.Any', function() end))
    M.Broadcast('Crossing.Any', host.SaveManager.Instance)
    M.Broadcast('Crossing.Any', host.AssetBundles.AssetBundleManager.Instance)
    fix = H.CreateActionDelegate(host.AssetBundles.AssetBundleManager.Instance, 'TestHotfix')
    fix:Invoke()
    local sb = host.CustomDataStruct.StreamBufferPool.GetStream(8, true, true)
    local setPos = H.CreateActionDelegate(sb, 'SetPosition', T.Int64)
    setPos:Invoke(5)
    pos = sb:Position()
    host.CustomDataStruct.StreamBufferPool.RecycleStream(sb)
    names = tostring(fix.Type) .. ' ' .. tostring(setPos.Type)
  )");
  // Invoke(5) moved the stream itself, so the delegate was bound to this object and to the method
  // of its own type.
  EXPECT_EQ(Eval("pos"), "5");
  // The delegate's type follows from the parameter types given: none makes a plain Action, one
  // Int64 makes Action<Int64>.
  EXPECT_EQ(Eval("names"), "Action Action<Int64>");
}

}  // namespace

namespace {

TEST_F(Exports, LoggerAndServerAddressesFromScripts) {
  // The login address is read before it is set, while set, and after nil is assigned, to show that
  // nil clears it. The log calls fill {0} and {1} from the arguments that follow the text. The
  // second Assert holds, so its message must not reach the log.
  Run(R"(
    local U, Log = host.URLSetting, host.Logger
    before = tostring(U.LOGIN_URL)
    U.LOGIN_URL = 'http://127.0.0.1:1/login'
    set = U.LOGIN_URL
    U.LOGIN_URL = nil
    cleared = tostring(U.LOGIN_URL)
    Log.platName = 'desk'
    plat = Log.platName
    Log.LogError('script failure {0} of {1}', 3, 'x')
    Log.Assert(false, 'kept {0}', true)
    Log.Assert(true, 'never')
    memory = Log.useMemory
  )");
  // The four parts are the address before, during and after the change, and then the platform
  // name: 'nil', the address, 'nil' and 'desk'.
  EXPECT_EQ(Eval("before .. ' ' .. set .. ' ' .. cleared .. ' ' .. plat"), "nil http://127.0.0.1:1/login nil desk");
  // Only the path is compared, which leaves the server part of the address free to change.
  EXPECT_NE(Eval("host.URLSetting.START_UP_URL").find("gameapi/app/tavrel/api/app_version/checkgame/"),
            std::string::npos);
  EXPECT_TRUE(Logged("script failure 3 of x"));
  // A failed Assert puts its own heading on a line above the text, and the boolean argument is
  // written as 'true'.
  EXPECT_TRUE(Logged("Assert failed! Message:\nkept true"));
  EXPECT_FALSE(Logged("never"));
  // The amount differs from run to run, so only the unit is checked.
  EXPECT_NE(Eval("memory").find(" mb"), std::string::npos);
  Run("host.Logger.platName = ''");
}

}  // namespace

namespace {

// Lua's own operators on host containers agree with Get: lists and arrays count from 0.
TEST_F(Exports, ContainersSpeakLuasOperators) {
  // Lua's standard ipairs starts at 1 and would skip the first element of a host list, so the
  // scripts need one that starts at 0 for containers. The plain table at the end makes sure that
  // ordinary tables still count from 1. On a dictionary, indexing with a name reads and writes a
  // key, as dict.one does, yet its length and pairs must still work.
  Run(R"(
    local H, T = host.XLuaHelper, host.Type
    local list = H.CreateListInstance(T.String)
    list:Add('a'); list:Add('b'); list:Add('c')
    list[1] = 'B'
    local seen = {}
    for i, v in ipairs(list) do seen[#seen + 1] = i .. v end
    for i, v in pairs(list) do seen[#seen + 1] = i .. v end
    listText = #list .. ' ' .. list[0] .. list:Get(1) .. ' ' .. table.concat(seen, ',')
    local dict = H.CreateDictionaryInstance(T.String, T.Int32)
    dict.one = 1
    dict['two'] = 2
    local keys = {}
    for k, v in pairs(dict) do keys[#keys + 1] = k .. '=' .. v end
    dictText = #dict .. ' ' .. dict.one .. ' ' .. table.concat(keys, ',')
    local arr = H.CreateArrayInstance(T.Int32, 2)
    arr[1] = 7
    arrText = #arr .. ' ' .. arr[0] .. arr[1]
    local plain = {}
    for i, v in ipairs({'x', 'y'}) do plain[#plain + 1] = i .. v end
    plainText = table.concat(plain, ',')
  )");
  // The first three pairs come from ipairs and the last three from pairs, and both give 0, 1, 2.
  // The 'B' shows that list[1] = 'B' replaced the second element, and 'aB' that list[0] and
  // list:Get(1) count alike.
  EXPECT_EQ(Eval("listText"), "3 aB 0a,1B,2c,0a,1B,2c");
  // The check also fixes the order: pairs has to visit the keys in the order they were added,
  // which plain Lua tables don't promise.
  EXPECT_EQ(Eval("dictText"), "2 1 one=1,two=2");
  // A new Int32 array is filled with zeros, so arr[0] is 0 and arr[1] the assigned 7, which read
  // together as '07'.
  EXPECT_EQ(Eval("arrText"), "2 07");
  EXPECT_EQ(Eval("plainText"), "1x,2y");
  // Unlike plain tables, host containers don't answer a bad index, an unknown name or a missing
  // key with nil. Index 0 is already out of range for an empty list, and the dictionary's error
  // quotes the key.
  const std::pair<const char*, const char*> errors[] = {
      {"local l = host.XLuaHelper.CreateListInstance(host.Type.Int32) return l[0]", "Index was out of range."},
      {"local l = host.XLuaHelper.CreateListInstance(host.Type.Int32) return l.Foo", "List has no member 'Foo'"},
      {"local d = host.XLuaHelper.CreateDictionaryInstance(host.Type.String, host.Type.Int32) return d:Get('nope')",
       "The given key 'nope' was not present in the dictionary."},
  };
  for (const auto& [chunk, text] : errors)
    EXPECT_NE(ErrorOf(chunk).find(text), std::string::npos) << chunk << ": " << ErrorOf(chunk);
}

}  // namespace

namespace {

// The exported types with every member scripts use, each in its place (on the type or on an instance)
// and of its kind: m = method on instances, s = function on the type, p = readable on instances,
// sp = readable on the type; and the script API written from the registry agrees with them.
TEST_F(Exports, EveryScriptFacingMemberIsInItsPlace) {
  // The updater is a component the launch puts on its screen; scripts meet it already made.
  luabind::Push(env->State(), engine::GameObject::Create("WalkUpdater")->AddComponent<AssetbundleUpdater>());
  // The component was made on the C++ side and is pushed as a global, so that the chunk below can
  // put it among the instances.
  lua_setglobal(env->State(), "updater");
  // A path such as 'AssetBundles.Manifest' is followed part by part from host, and the table found
  // must print as that same path. Statics are read with rawget, so the function has to sit on the
  // class table itself. A property may well be nil, so only a failed read or a function value
  // counts against it. A type listed with m or p entries needs an object in instances, or all of
  // those entries are reported missing; an empty entry checks just that the type exists.
  // HjNetworkBase is walked on the TCP client, so its members must be inherited.
  Run(R"lua(
    local H = host
    local go = H.engine.GameObject.Create('WalkHolder')
    instances = {
      ['AssetBundles.AssetBundleManager'] = H.AssetBundles.AssetBundleManager.Instance,
      ['AssetBundles.AssetsPathMapping'] = H.AssetBundles.AssetsPathMapping(),
      ['AssetBundles.Manifest'] = H.AssetBundles.AssetBundleManager.Instance.curManifest,
      ['AssetBundles.ResourceWebRequester'] = H.AssetBundles.ResourceWebRequester.Get(),
      ['AssetBundles.AssetBundleAsyncLoader'] = H.AssetBundles.AssetBundleAsyncLoader.Get(),
      ['AssetBundles.AssetAsyncLoader'] = H.AssetBundles.AssetAsyncLoader.Get(),
      XLuaManager = H.XLuaManager.Instance,
      GameManager = H.GameManager.Instance,
      SaveManager = H.SaveManager.Instance,
      UINoticeTip = H.UINoticeTip.Instance,
      AssetbundleUpdater = updater,
      ['Networks.HjTcpNetwork'] = H.Networks.HjTcpNetwork(64, 64),
      ['CustomDataStruct.StreamBuffer'] = H.CustomDataStruct.StreamBuffer(8, true, true),
      LoggerHelper = H.LoggerHelper.Instance,
      ['GameChannel.ChannelManager'] = H.GameChannel.ChannelManager.Instance,
      ['GameChannel.AndroidSDKListener'] = H.GameChannel.AndroidSDKListener.Instance,
      UIEffect = go:AddComponent('UIEffect'),
      MySpriteEffect = go:AddComponent('MySpriteEffect'),
      UIDrag = go:AddComponent('UIDrag'),
      UIScaleButton = go:AddComponent('UIScaleButton'),
      ColliderCmp = go:AddComponent('ColliderCmp'),
      CameraFit = go:AddComponent('CameraFit'),
    }
    instances['Networks.HjNetworkBase'] = instances['Networks.HjTcpNetwork']
    -- The two frame-sequence effects share their members; each adds its own image holder.
    local function effect(own)
      return {m = {'Init', 'Play', 'PlayReverse', 'Pause', 'Resume', 'Stop', 'Rewind', 'PlayDeath'},
              p = {'FPS', 'DeathFPS', 'Loop', 'Foward', 'IsPlaying', 'IsDeathPlaying', 'SpriteFrames', 'DeathSpriteFrames',
                   'FrameCount', 'DeathFrameCount', 'mCurFrame', 'mDeathCurFrame', own}}
    end
    members = {
      ['AssetBundles.AssetBundleManager'] = {
        m = {'TestHotfix', 'Initialize', 'Cleanup', 'SetAssetBundleResident', 'IsAssetBundleResident',
             'IsAssetBundleLoaded', 'GetAssetBundleCache', 'IsAssetLoaded', 'GetAssetCache', 'AddAssetCache',
             'AddAssetbundleAssetsCache', 'ClearAssetsCache', 'GetAssetBundleAsyncCreater', 'LoadAssetBundleAsync',
             'DownloadWebResourceAsync', 'DownloadAssetFileAsync', 'DownloadAssetBundleAsync', 'RequestAssetFileAsync',
             'RequestAssetBundleAsync', 'UnloadUnusedAssetBundle', 'UnloadAllUnusedResidentAssetBundles',
             'MapAssetPath', 'LoadAssetAsync', 'Startup', 'DestroySelf', 'Dispose'},
        p = {'curManifest', 'IsProsessRunning', 'DownloadUrl'}, sp = {'ManifestBundleName', 'DownloadUrl', 'Instance'}},
      ['AssetBundles.AssetBundleUtility'] = {
        s = {'GetStreamingAssetsFilePath', 'GetStreamingAssetsDataPath', 'GetPersistentFilePath',
             'GetPersistentDataPath', 'CheckPersistentFileExsits', 'GetAssetBundleFileUrl',
             'AssetBundlePathToAssetBundleName', 'PackagePathToAssetsPath', 'IsPackagePath', 'AssetsPathToPackagePath'}},
      ['AssetBundles.AssetsPathMapping'] = {
        m = {'Initialize', 'MapAssetPath', 'GetAllAssetNames', 'GetAssetBundleName'}, p = {'AssetbundleName', 'AssetName'}},
      ['AssetBundles.Manifest'] = {
        m = {'LoadFromAssetbundle', 'SaveBytes', 'SaveToDiskCahce', 'GetAssetBundleHash', 'GetAllAssetBundleNames',
             'GetAllAssetBundlesWithVariant', 'GetAllDependencies', 'GetDirectDependencies', 'CompareTo'},
        p = {'assetbundleManifest', 'AssetbundleName', 'Length'}},
      ['AssetBundles.ResourceWebRequester'] = {
        s = {'Get', 'Recycle'}, m = {'Init', 'IsDone', 'Start', 'Progress', 'Update', 'Dispose'},
        p = {'Sequence', 'noCache', 'assetbundleName', 'url', 'assetbundle', 'bytes', 'text', 'error'}},
      ['AssetBundles.AssetBundleAsyncLoader'] = {
        s = {'Get', 'Recycle'}, m = {'Init', 'IsDone', 'Progress', 'Update', 'Dispose'}, p = {'Sequence'}},
      ['AssetBundles.AssetAsyncLoader'] = {
        s = {'Get', 'Recycle'}, m = {'Init', 'IsDone', 'Progress', 'Update', 'Dispose'}, p = {'Sequence', 'AssetName'}},
      XLuaManager = {
        m = {'GetLuaEnv', 'OnInit', 'Restart', 'SafeDoString', 'StartHotfix', 'StopHotfix', 'StartGame', 'ReloadScript',
             'Dispose', 'Startup', 'DestroySelf'},
        s = {'CustomLoader'}, p = {'HasGameStart', 'AssetbundleName'}, sp = {'Instance'}},
      XLuaHelper = {
        s = {'CreateArrayInstance', 'CreateListInstance', 'CreateDictionaryInstance', 'CreateActionDelegate',
             'CreateCallbackDelegate', 'MakeGenericListType', 'MakeGenericDictionaryType', 'MakeGenericActionType',
             'MakeGenericCallbackType'}},
      XLuaMessenger = {s = {'CreateDelegate', 'AddListener', 'RemoveListener', 'Broadcast', 'CastType'},
                       sp = {'MessageNameTypeMap'}},
      MessageName = {sp = {'MN_TEST_MSG'}},
      AssetbundleUpdater = {m = {'TestHotfix', 'StartCheckUpdate', 'RealStartGame', 'StartTapLogin'}},
      GameLaunch = {},
      GameManager = {m = {'GetIsOnlineGame'}, p = {'gameType', 'NeedHotUpdate'}},
      SaveManager = {m = {'LoadData', 'SaveData', 'QuitGame'}},
      UINoticeTip = {m = {'ShowOneButtonTip', 'ShowTwoButtonTip', 'ShowThreeButtonTip', 'HideTip', 'Dispose'},
                     p = {'IsShowing', 'progress', 'isDone', 'UIObject'}, sp = {'Instance', 'LastClickIndex'}},
      ['Networks.HjNetworkBase'] = {
        m = {'Dispose', 'SetHostPort', 'Connect', 'StartAllThread', 'StopAllThread', 'Close', 'UpdateNetwork',
             'SendMessage', 'IsConnect', 'getStatus'},
        p = {'ClientSocket', 'OnConnect', 'OnClosed', 'ReceivePkgHandle'}},
      ['Networks.HjTcpNetwork'] = {
        m = {'Dispose', 'StartConnectTimeoutThread', 'StopConnectTimeoutThread', 'StartAllThread', 'StopAllThread',
             'SendMessage'}},
      ['CustomDataStruct.StreamBuffer'] = {
        m = {'CopyFrom', 'CopyTo', 'Position', 'ToArray', 'GetBuffer', 'ClearBuffer', 'ResetStream', 'SetPosition',
             'SetOperate', 'Dispose'},
        p = {'canWrite', 'canRead', 'memStream', 'binaryReader', 'binaryWriter', 'size'}},
      ['CustomDataStruct.StreamBufferPool'] = {s = {'GetStream', 'RecycleStream', 'GetBuffer', 'DeepCopy', 'RecycleBuffer'}},
      ['CustomDataStruct.BinaryWriterExtentions'] = {},
      ['CRYPTO.Crypto'] = {s = {'encryptXXTEA', 'md5', 'aesEncode', 'aesDecode'}},
      GameUtility = {
        s = {'FormatToEnginePath', 'FormatToSysFilePath', 'GetPlatform', 'FullPathToAssetPath', 'GetFileExtension',
             'GetSpecifyFilesInFolder', 'GetAllFilesInFolder', 'GetAllDirsInFolder', 'CheckFileAndCreateDirWhenNeeded',
             'CheckDirAndCreateWhenNeeded', 'SafeWriteAllBytes', 'SafeWriteAllLines', 'SafeWriteAllText',
             'SafeReadAllBytes', 'SafeReadAllLines', 'SafeReadAllText', 'DeleteDirectory', 'SafeClearDir',
             'SafeDeleteDir', 'SafeDeleteFile', 'SafeRenameFile', 'SafeCopyFile', 'SafeCopyFileMobile'}},
      LoggerHelper = {m = {'Dispose', 'LogToMainThread'}, sp = {'Instance'}},
      Logger = {s = {'Log', 'LogToMainThread', 'Assert', 'LogWarning', 'LogError', 'LogErrorToMainThread', 'LogStackTrace',
                     'CheckReportError', 'Watch'},
                sp = {'useTime', 'useMemory', 'clientVerstion', 'loginUid', 'localIP', 'platName', 'sceneName',
                      'DEBUG_BUILD_VER', 'platChannel'}},
      URLSetting = {sp = {'START_UP_URL', 'SERVER_RESOURCE_URL', 'APP_DOWNLOAD_URL', 'LOGIN_URL', 'REPORT_ERROR_URL',
                          'SERVER_LIST_URL', 'NOTICE_URL'}},
      TimeUtils = {s = {'getMillisecond'}},
      ['AntiCheat.MyLong'] = {},
      ['GameChannel.ChannelManager'] = {
        m = {'Startup', 'DestroySelf', 'Dispose', 'Init', 'GetCenterUrl', 'GetServerUrl', 'IsInternalVersion',
             'IsInternalChannel', 'IsGooglePlay', 'GetProductName', 'InitSDK', 'OnInitSDKCompleted', 'StartDownloadGame',
             'InstallGame', 'OnDownloadGameProgressValueChange', 'OnDownloadGameFinished', 'OnInstallGameFinished',
             'OnLogin', 'OnLoginOut', 'OnSDKPay', 'InitAD', 'InitializeAds', 'LoadAD', 'PlayAd', 'LoadVideo',
             'WatchADSuccess', 'WatchADFail', 'onPlayAdCallback', 'OpenTapTalk'},
        p = {'channelName', 'noticeVersion', 'resVersion', 'appVersion', 'svnVersion', 'taptapToken', 'isEngineEditor',
             'tapTalkFlag', 'initAdCallback', 'adExtraInfo', 'applicationEventCallback', 'cheatEventCallback',
             'playAdCallback'},
        sp = {'Instance'}},
      ['GameChannel.AndroidSDKHelper'] = {s = {'FuncCall', 'FuncCallBool', 'FuncCallInt', 'FuncCallString'}},
      ['GameChannel.AndroidSDKListener'] = {
        m = {'InitCallback', 'DownloadGameCallback', 'DownloadGameProgressValueChangeCallback', 'InstallApkCallback',
             'LoginCallback', 'LogoutCallback', 'PayCallback'},
        sp = {'Instance'}},
      ['GameChannel.FangchenMi'] = {s = {'Create'}, sp = {'STORE_CLIENT_ID'}},
      UIEffect = effect('ImageSource'),
      MySpriteEffect = effect('renderer'),
      UIDrag = {p = {'dragBeginCallback', 'dragMovedCallback', 'dragEndedCallback', 'dragClickCallback'}},
      UIScaleButton = {p = {'scaleable', 'durationTime', 'durationStartTime', 'isDown', 'isLongClick', 'downTime',
                            'onPressed', 'onRelease'}},
      ColliderCmp = {p = {'onTriggerEnterCallback'}},
      GetRenders = {},
      CameraFit = {m = {'FitCamera'}},
      ['engine.Object'] = {s = {'Instantiate', 'Destroy', 'DestroyImmediate'}},
      ['engine.Matrix4x4'] = {s = {'identity'}},
      BattleUtils = {
        s = {'SetLocalPosition', 'SetLocalEulerAngles', 'SetLocalScale', 'SetAnchoredPosition', 'WorldToViewportPoint',
             'SetAllLayer', 'SetAnimationSpeed', 'SetRendererMaterialPropertyBlockInt',
             'SetRendererMaterialPropertyBlockFloat', 'SetRendererMaterialPropertyBlockVector',
             'SetRendererMaterialPropertyBlockVector2', 'SetRendererMaterialPropertyBlockColor',
             'SetRendererMaterialPropertyBlockColor2', 'SetRendererMaterialPropertyBlockMaterix',
             'SetRendererMaterialPropertyBlockBuffer', 'SetRendererMaterialPropertyBlockTexture'}},
      EngineObjectExtention = {s = {'IsNull'}},
    }
    missing = {}
    local function miss(path, name, why) missing[#missing + 1] = path .. '.' .. name .. ' (' .. why .. ')' end
    for path, kinds in pairs(members) do
      local class = H
      for part in path:gmatch('[^.]+') do class = class and rawget(class, part) end
      if type(class) ~= 'table' or tostring(class) ~= path then
        miss(path, '', 'no type')
      else
        local obj = instances[path]
        for _, name in ipairs(kinds.s or {}) do
          if type(rawget(class, name)) ~= 'function' then miss(path, name, 'static function') end
        end
        for _, name in ipairs(kinds.sp or {}) do
          if not pcall(function() return class[name] end) then miss(path, name, 'static property') end
        end
        for _, name in ipairs(kinds.m or {}) do
          local ok, v = pcall(function() return obj[name] end)
          if not ok or type(v) ~= 'function' then miss(path, name, 'method') end
        end
        for _, name in ipairs(kinds.p or {}) do
          local ok, v = pcall(function() return obj[name] end)
          if not ok or type(v) == 'function' then miss(path, name, 'property') end
        end
      end
    end
    table.sort(missing)
  )lua");
  // The names are sorted because pairs has no fixed order, and joined by line so that one failure
  // shows every missing member with its expected kind.
  EXPECT_EQ(Eval("table.concat(missing, '\\n')"), "");

  // The written-down API lists every member walked above in its kind, and nothing scripts cannot
  // reach: each static and static property on the class table, each instance member on an instance
  // (on the registered members of types the walk holds no instance of); no type reads as unknown.
  const std::string json = luabind::WriteScriptApi(env->State(), luabind::ApiFormat::Json);
  // This searches the whole JSON text, so an exported type or member whose name contains 'unknown'
  // in lower case would fail it too. The JSON is printed to help find the spot.
  EXPECT_EQ(json.find("unknown"), std::string::npos) << json;
  lua_State* L = env->State();
  luabind::Push(L, json);
  lua_setglobal(L, "api");
  // The lambda captures nothing, which is what lets it be passed to Lua as a plain C function.
  lua_pushcfunction(L, [](lua_State* S) -> int {
    // (class table, name): true when instances of the type answer the member.
    const luabind::TypeInfo* type = luabind::ToType(S, 1);
    // The registry holds a table for each type under the address of its TypeInfo, and in it the
    // instance members under the address of kMethods. Each && goes on only if the step before it
    // found a table, so a value that is no type, or a type without such a table, gives false. The
    // lookups are raw and run no metamethods.
    bool found = false;
    if (type && lua_rawgetp(S, LUA_REGISTRYINDEX, type) == LUA_TTABLE &&
        lua_rawgetp(S, -1, &luabind::detail::kMethods) == LUA_TTABLE) {
      lua_pushvalue(S, 2);
      // The copied name is on top of the stack and the member table just below it, hence index -2.
      // lua_rawget replaces the name with the value and returns its type.
      found = lua_rawget(S, -2) != LUA_TNIL;
    }
    lua_pushboolean(S, found);
    // The steps above may leave a varying number of values on the stack. That needs no cleanup, as
    // Lua takes just the one result on top and drops the rest.
    return 1;
  });
  lua_setglobal(L, "registered");
  // Has to come before the next chunk, which decodes the JSON with require('rapidjson').
  luabind::AddBuiltinModules(*env);
  // Compares in both directions, using members and instances from the first chunk. Members are
  // looked up by kind and name together, as in 'property url', so one listed under the wrong kind
  // counts as unlisted. In the other direction each listed member is tried on the class or the
  // instance, and registered stands in where there is no instance. For instance members the value
  // must be a function exactly when the kind is 'method', so a property that reads nil passes. The
  // operations and the client are disposed last, because disposed objects raise errors when used.
  Run(R"lua(
    local listed = {}
    for _, t in ipairs(require('rapidjson').decode(api).types) do
      local kinds = {}
      for _, m in ipairs(t.members) do kinds[m.kind .. ' ' .. (m.name or '')] = true end
      listed[t.path] = {members = t.members, kinds = kinds}
    end
    unlisted, unreachable = {}, {}
    local want = {m = 'method', s = 'static', p = 'property', sp = 'staticProperty'}
    for path, kinds in pairs(members) do
      for short, kind in pairs(want) do
        for _, name in ipairs(kinds[short] or {}) do
          if not (listed[path] and listed[path].kinds[kind .. ' ' .. name]) then
            unlisted[#unlisted + 1] = path .. ' ' .. kind .. ' ' .. name
          end
        end
      end
      if not listed[path] then unlisted[#unlisted + 1] = path end
    end
    for path, t in pairs(listed) do
      local class = host
      for part in path:gmatch('[^.]+') do class = rawget(class, part) end
      local obj = instances[path]
      for _, m in ipairs(t.members) do
        local ok
        if m.kind == 'static' then
          ok = type(rawget(class, m.name)) == 'function'
        elseif m.kind == 'staticProperty' or m.kind == 'constant' then
          ok = pcall(function() return class[m.name] end)
        elseif m.kind == 'method' or m.kind == 'property' then
          if obj then
            local got, v = pcall(function() return obj[m.name] end)
            ok = got and (type(v) == 'function') == (m.kind == 'method')
          else
            ok = registered(class, m.name)
          end
        else
          ok = true
        end
        if not ok then unreachable[#unreachable + 1] = path .. ' ' .. m.kind .. ' ' .. (m.name or '') end
      end
    end
    table.sort(unlisted)
    table.sort(unreachable)
    instances['AssetBundles.ResourceWebRequester']:Dispose()
    instances['AssetBundles.AssetBundleAsyncLoader']:Dispose()
    instances['AssetBundles.AssetAsyncLoader']:Dispose()
    instances['Networks.HjTcpNetwork']:Dispose()
    instances = nil
  )lua");
  // Members or whole types that the hand-written table has but the API description lacks, each
  // with its path and kind.
  EXPECT_EQ(Eval("table.concat(unlisted, '\\n')"), "");
  // The opposite case: members that the description promises but a script could not reach in that
  // place or as that kind.
  EXPECT_EQ(Eval("table.concat(unreachable, '\\n')"), "");
}

}  // namespace
