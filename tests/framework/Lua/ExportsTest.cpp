// The exported host types as scripts see them.
#include "tests/common/TempDir.h"
#include "tests/framework/Lua/LuaFixture.h"

namespace {

using Exports = LuaFixture;

TEST_F(Exports, StreamBufferWriterAndReaderRoundTrip) {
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
  EXPECT_EQ(Eval("table.concat(got, ',')"),
            "true,255,-2,-300,65535,1,4294967295,-5,7,0.5,2.25,héllo,true,cd,20013,ab,-1.50");
  EXPECT_EQ(Eval("written"), "76");
  EXPECT_EQ(Eval("#head .. ':' .. head:byte(1) .. ':' .. head:byte(2)"), "2:1:255");
  EXPECT_EQ(Eval("sb.size .. tostring(sb.canWrite) .. tostring(sb.canRead)"), "128truetrue");
  EXPECT_EQ(Eval("sb.memStream.Position"), "76");
  EXPECT_NE(ErrorOf("sb:SetPosition(126); sb.binaryReader:ReadInt32()").find("Attempted to read past the end of the stream."),
            std::string::npos);
  EXPECT_NE(ErrorOf("sb.binaryWriter:WriteInt('x')").find("bad argument #1 to 'WriteInt' (number expected, got string)"),
            std::string::npos)
      << ErrorOf("sb.binaryWriter:WriteInt('x')");
  EXPECT_NE(ErrorOf("sb:SetPosition(126); sb.binaryWriter:WriteInt(1)")
                .find("The stream has a fixed capacity and the write does not fit."),
            std::string::npos);
  Run("host.CustomDataStruct.StreamBufferPool.RecycleStream(sb); sb = nil");
}

TEST_F(Exports, StaticHelpersAndTheTamperResistantInteger) {
  struct Case {
    const char* expr;
    const char* want;
  };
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
      {"host.AssetBundles.AssetBundleUtility.PackagePathToAssetsPath('UI/a.prefab')", "Assets/AssetsPackage/UI/a.prefab"},
      {"host.AssetBundles.AssetBundleUtility.IsPackagePath('Assets/AssetsPackage/x')", "true"},
      {"host.GameManager.Instance.gameType == host.EnumGameType.OnlineGame", "true"},
      {"(function() local g = host.GameManager.Instance; g.NeedHotUpdate = false; return g.NeedHotUpdate end)()",
       "false"},
      {"host.GameManager.Instance:GetIsOnlineGame()", "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.want) << c.expr;
}

TEST_F(Exports, SafeFileOperationsFromScripts) {
  testing_support::TempDir dir;
  const std::string from = (dir / "from.bin").string(), to = (dir / "sub/to.bin").string();
  lua_State* L = env->State();
  luabind::Push(L, from);
  lua_setglobal(L, "from");
  luabind::Push(L, to);
  lua_setglobal(L, "to");
  Run(R"(
    local G = host.GameUtility
    wrote = G.SafeWriteAllBytes(from, 'a\0b')
    G.CheckFileAndCreateDirWhenNeeded(to)
    local last, completed = -1, false
    copied = G.SafeCopyFileMobile(from, to, function(p) last = p end, function() completed = true end)
    result = tostring(wrote) .. tostring(copied) .. tostring(completed) .. tostring(last) .. #G.SafeReadAllBytes(to)
    lines = G.SafeReadAllLines(to .. '.missing')
  )");
  EXPECT_EQ(Eval("result"), "truetruetrue1.03");
  EXPECT_EQ(Eval("lines"), "nil");
}

}  // namespace

namespace {

TEST_F(Exports, ADisposedOperationIsALuaErrorUntilItsPoolHandsItOutAgain) {
  for (const char* type : {"ResourceWebRequester", "AssetBundleAsyncLoader", "AssetAsyncLoader"}) {
    const std::string get = std::string("op = host.AssetBundles.") + type + ".Get()";
    Run(get + "; op:Dispose()");
    EXPECT_NE(ErrorOf("op:IsDone()").find(std::string("attempt to use a disposed AssetBundles.") + type),
              std::string::npos)
        << type << ": " << ErrorOf("op:IsDone()");
    Run(get);
    EXPECT_EQ(Eval("type(op:IsDone())"), "boolean") << type;
    Run("op:Dispose(); op = nil");
  }
}

}  // namespace
