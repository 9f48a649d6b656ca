// The "pb" module against bytes made by protoc (generated C++ classes and a descriptor set).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include <google/protobuf/descriptor.pb.h>

#include "legacy.pb.h"
#include "luabind/Luabind.h"
#include "sample.pb.h"
#include "tests/common/LuaTestSupport.h"

using luabind::LuaEnv;
using luabind::LuaException;

namespace {

// Binary mode keeps the bytes exactly as stored. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadFile(const char* path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// GoogleTest builds a new fixture for each test, so every test starts with its own environment and
// with the descriptor set already loaded.
class Pb : public ::testing::Test {
 protected:
  void SetUp() override {
    // The modules have to be registered before the chunk below can require 'pb'. The path goes in
    // as a global so that it needs no escaping inside Lua source.
    luabind::AddBuiltinModules(env);
    SetString("desc_path", LUABIND_TEST_DESC);
    env.DoString("pb = require('pb'); assert(pb.loadfile(desc_path))");
  }
  void SetString(const char* global, const std::string& bytes) {
    // Passing the length keeps zero bytes, which serialized messages may contain.
    lua_pushlstring(env.State(), bytes.data(), bytes.size());
    lua_setglobal(env.State(), global);
  }
  std::string GetString(const char* global) {
    lua_getglobal(env.State(), global);
    std::size_t n = 0;
    const char* s = lua_tolstring(env.State(), -1, &n);
    // Copied before the pop, because Lua guarantees the pointer only while the value is on the
    // stack. A global that is neither string nor number gives an empty string.
    std::string out = s ? std::string(s, n) : std::string();
    lua_pop(env.State(), 1);
    return out;
  }
  std::string ErrorOf(const std::string& chunk) { return testing_support::ErrorOf(env, chunk); }
  LuaEnv env;
};

TEST_F(Pb, DecodesWhatProtocCodeEncodes) {
  sample::Frame f;
  f.set_id(-42);
  // This is -(2^53 + 1), which a double cannot hold. A detour through a Lua float would give
  // ...992 and fail the check.
  f.set_big(-9007199254740993LL);
  f.set_ubig(18446744073709551615ULL);
  f.set_ratio(0.25);
  f.set_scale(1.5f);
  f.set_alive(true);
  f.set_name("héllo");
  // The explicit length is needed because the literal begins with a zero byte and would otherwise
  // be taken as empty.
  f.set_blob(std::string("\0\1\xff", 3));
  f.set_color(sample::BLUE);
  f.add_ids(1);
  f.add_ids(2);
  f.add_points()->set_x(3);
  f.mutable_points(0)->set_y(4);
  (*f.mutable_counts())["a"] = 7;
  f.mutable_origin()->set_x(-1);
  f.set_delta(-5);
  f.add_palette(sample::GREEN);
  f.add_palette(static_cast<sample::Color>(9));  // an open enum keeps unknown numbers
  SetString("wire", f.SerializeAsString());
  // Repeated fields arrive as Lua sequences, so points(0) is points[1]. The two options affect
  // only the decode after them: 64-bit fields then come as decimal strings and BLUE as 2, while
  // the 32-bit id stays a number. A type name works with or without its leading dot.
  env.DoString(R"(
    local t = pb.decode('sample.Frame', wire)
    assert(math.type(t.id) == 'integer' and t.id == -42)
    assert(t.big == -9007199254740993)
    assert(t.ubig == -1)                       -- all 64 bits kept, read as a signed integer
    assert(t.ratio == 0.25 and t.scale == 1.5 and t.alive == true)
    assert(t.name == 'héllo' and t.blob == '\0\1\255')
    assert(t.color == 'BLUE')
    assert(#t.ids == 2 and t.ids[2] == 2)
    assert(t.points[1].x == 3 and t.points[1].y == 4)
    assert(t.counts.a == 7 and t.origin.x == -1 and t.delta == -5)
    assert(t.palette[1] == 'GREEN' and t.palette[2] == 9)
    pb.option('int64_as_string')
    pb.option('enum_as_value')
    local s = pb.decode('.sample.Frame', wire)
    assert(s.big == '-9007199254740993' and s.ubig == '18446744073709551615', s.ubig)
    assert(s.color == 2 and s.id == -42)
  )");
}

TEST_F(Pb, EncodesWhatProtocCodeDecodes) {
  // Several accepted spellings are mixed here: 7.0 for an integer, decimal strings for 64-bit
  // fields, and enum values by name or by number. A key that matches no field is skipped without
  // an error.
  env.DoString(R"(
    wire = pb.encode('sample.Frame', {
      id = 7.0, big = '-9007199254740993', ubig = '18446744073709551615', ratio = 0.5, scale = 2,
      alive = true, name = 'n', blob = '\0\255', color = 'GREEN', ids = {5, 6, 7},
      points = {{x = 1}, {y = 2}}, counts = {k = 3}, origin = {x = 9}, delta = -3, palette = {'BLUE', 0},
      not_a_field = 'ignored' })
  )");
  sample::Frame f;
  ASSERT_TRUE(f.ParseFromString(GetString("wire")));
  EXPECT_EQ(f.id(), 7);
  EXPECT_EQ(f.big(), -9007199254740993LL);
  EXPECT_EQ(f.ubig(), 18446744073709551615ULL);
  EXPECT_EQ(f.ratio(), 0.5);
  EXPECT_EQ(f.scale(), 2.0f);
  EXPECT_TRUE(f.alive());
  EXPECT_EQ(f.blob(), std::string("\0\xff", 2));
  EXPECT_EQ(f.color(), sample::GREEN);
  ASSERT_EQ(f.ids_size(), 3);
  EXPECT_EQ(f.ids(2), 7);
  ASSERT_EQ(f.points_size(), 2);
  // The second point was given as {y = 2} only, so list order survives and a field left out does
  // not shift the others.
  EXPECT_EQ(f.points(1).y(), 2);
  EXPECT_EQ(f.counts().at("k"), 3);
  EXPECT_EQ(f.origin().x(), 9);
  EXPECT_EQ(f.delta(), -3);
  ASSERT_EQ(f.palette_size(), 2);
  EXPECT_EQ(f.palette(0), sample::BLUE);

  legacy::Config c;
  env.DoString("cfg = pb.encode('legacy.Config', {id = 1, at = {x = 2}})");
  ASSERT_TRUE(c.ParseFromString(GetString("cfg")));
  EXPECT_EQ(c.id(), 1);
  EXPECT_EQ(c.at().x(), 2);
  // Fields absent from the table are not written, so a field with presence stays unset instead of
  // receiving its default.
  EXPECT_FALSE(c.has_label());
}

TEST_F(Pb, UnknownTypesAndMismatchedValuesRaise) {
  // Errors name the message that owns the field, so a bad x inside origin is reported as
  // sample.Point.x and not under sample.Frame. The number 7 is refused for legacy.Mode, whereas
  // sample.Color, an open enum, lets unknown numbers through.
  struct Case {
    const char* chunk;
    const char* error;
  } cases[] = {
      {"pb.encode('sample.Nope', {})", "pb: unknown message type 'sample.Nope'"},
      {"pb.decode('Nope', '')", "pb: unknown message type 'Nope'"},
      {"pb.encode('sample.Frame', {id = 'x'})", "field 'sample.Frame.id' expects an integer, got string"},
      {"pb.encode('sample.Frame', {id = 1.5})", "field 'sample.Frame.id' expects an integer, got 1.5"},
      {"pb.encode('sample.Frame', {id = 2^40})", "field 'sample.Frame.id': number out of range"},
      {"pb.encode('sample.Frame', {name = 5})", "field 'sample.Frame.name' expects a string, got number"},
      {"pb.encode('sample.Frame', {alive = 1})", "field 'sample.Frame.alive' expects a boolean, got number"},
      {"pb.encode('sample.Frame', {color = 'PINK'})", "unknown value 'PINK' of enum 'sample.Color'"},
      {"pb.encode('sample.Frame', {ids = 3})", "field 'sample.Frame.ids' expects a table, got number"},
      {"pb.encode('sample.Frame', {origin = {x = {}}})", "field 'sample.Point.x' expects an integer, got table"},
      {"pb.encode('legacy.Config', {label = 'x'})", "'legacy.Config' misses required fields: id"},
      {"pb.encode('legacy.Config', {id = 1, mode = 7})", "unknown number 7 of enum 'legacy.Mode'"},
      {"pb.decode('sample.Frame', '\\255\\255\\255')", "pb.decode: bytes are not a valid 'sample.Frame'"},
      {"pb.option('sideways')", "pb.option: unknown option 'sideways'"},
      // 64-bit fields take decimal digits only (strtoull would wrap " -1" to the largest value)
      {"pb.encode('sample.Frame', {ubig = ' -1'})", "field 'sample.Frame.ubig' expects an integer, got ' -1'"},
      {"pb.encode('sample.Frame', {big = '+5'})", "field 'sample.Frame.big' expects an integer, got '+5'"},
  };
  for (const Case& c : cases) {
    std::string got = ErrorOf(c.chunk);
    // Only a part has to match, since the full message may carry more text, such as a position.
    // The chunk is printed so that a failing row can be found.
    EXPECT_NE(got.find(c.error), std::string::npos) << c.chunk << " -> " << got;
  }
}

TEST_F(Pb, ReflectionDefaultsAndLoading) {
  // The checks run in one chunk and depend on their order. The default-value option is switched
  // off again after use, and pb.clear comes last because everything before it needs the loaded
  // types. The sum over sample.Point is 3 because its fields are numbered 1 and 2. If 2^32 + 1
  // were cut to 32 bits it would become 1, and so find GREEN or field 1 instead of nil.
  env.DoString(R"(
    assert(select(3, pb.type('sample.Frame')) == 'message')
    assert(select(3, pb.type('.sample.Color')) == 'enum')
    assert(pb.type('sample.Missing') == nil)
    local seen = {}
    for name, base, kind in pb.types() do seen[name] = kind end
    assert(seen['.sample.Frame'] == 'message' and seen['.legacy.Mode'] == 'enum' and seen['.sample.Point'])
    local name, number, ftype, default, label = pb.field('legacy.Config', 'label')
    assert(name == 'label' and number == 2 and ftype == 'string' and default == 'none' and label == 'optional')
    assert(select(5, pb.field('legacy.Config', 'id')) == 'required')
    assert(select(3, pb.field('sample.Frame', 'points')) == '.sample.Point')
    assert(select(5, pb.field('sample.Frame', 'ids')) == 'packed')
    assert(pb.field('sample.Frame', 'nope') == nil)
    local n = 0
    for fname, fnumber in pb.fields('sample.Point') do n = n + fnumber end
    assert(n == 3)
    assert(pb.enum('sample.Color', 'BLUE') == 2 and pb.enum('sample.Color', 1) == 'GREEN')
    assert(pb.enum('sample.Color', 'PINK') == nil)
    -- numbers that are no int never alias another number
    assert(pb.enum('sample.Color', 1.5) == nil and pb.enum('sample.Color', 2^32 + 1) == nil)
    assert(pb.field('sample.Point', 2^32 + 1) == nil and pb.field('sample.Point', 1.5) == nil)
    local d = pb.defaults('legacy.Config')
    assert(d.label == 'none' and d.level == 5 and d.mode == 'FAST' and d.at == nil)
    assert(d.magic == 'a\0b' and select(4, pb.field('legacy.Config', 'magic')) == 'a\0b')

    local bytes = pb.encode('legacy.Config', {id = 3})
    local plain = pb.decode('legacy.Config', bytes)
    assert(plain.label == nil and plain.level == nil)
    pb.option('use_default_values')
    local full = pb.decode('legacy.Config', bytes)
    assert(full.id == 3 and full.label == 'none' and full.level == 5 and full.mode == 'FAST')
    pb.option('no_default_values')

    -- reloading the same set is fine; a damaged one answers false and a position
    assert(pb.loadfile(desc_path) == true)
    local ok, pos = pb.load('\10\200\1abc')
    assert(ok == false and pos == 1, tostring(pos))
    ok, pos = pb.loadfile('/nonexistent/x.desc')
    assert(ok == false)
    ok, pos = pb.loadfile('/')
    assert(ok == false and pos == 0)
    local fields = pb.fields('sample.Point')
    pb.clear()
    assert(pb.type('sample.Frame') == nil)
    assert(fields() == nil)  -- an iterator outliving its types ends
  )");
}

TEST_F(Pb, FilesLoadInAnyOrder) {
  std::string set = ReadFile(LUABIND_TEST_DESC);
  google::protobuf::FileDescriptorSet fds;
  ASSERT_TRUE(fds.ParseFromString(set));
  // The swap and the removal below rely on there being exactly two files, so the test stops here
  // if there are not.
  ASSERT_EQ(fds.file_size(), 2);
  fds.mutable_file()->SwapElements(0, 1);  // the dependant first
  SetString("reversed", fds.SerializeAsString());
  // After the swap the dependency is the last entry, so this removes it and leaves the dependant
  // alone.
  fds.mutable_file()->RemoveLast();  // legacy.proto without its dependency
  SetString("orphan", fds.SerializeAsString());
  // SetUp has already loaded both files, so each case clears first. Otherwise the earlier types
  // could satisfy the lookups, or supply the import that the orphan lacks.
  env.DoString(R"(
    pb.clear()
    assert(pb.load(reversed) == true)
    assert(pb.decode('legacy.Config', pb.encode('legacy.Config', {id = 1, at = {y = 4}})).at.y == 4)
    pb.clear()
    local ok, pos, msg = pb.load(orphan)
    assert(ok == false and pos == 1 and msg:find('missing dependency'), msg)
  )");
}

TEST_F(Pb, LongDependencyChainsAndCyclesLoad) {
  // f0 imports f1, which imports f2, ...: listed dependants first, the whole chain builds in one go.
  const int n = 20000;
  google::protobuf::FileDescriptorSet chain;
  for (int i = 0; i < n; ++i) {
    google::protobuf::FileDescriptorProto* f = chain.add_file();
    f->set_name("f" + std::to_string(i) + ".proto");
    // The last file imports nothing, which ends the chain and gives building a place to start.
    if (i + 1 < n) f->add_dependency("f" + std::to_string(i + 1) + ".proto");
  }
  // Only the far end declares a message, so finding 'Last' shows that the chain was followed all
  // the way.
  chain.mutable_file(n - 1)->add_message_type()->set_name("Last");
  SetString("chain", chain.SerializeAsString());
  google::protobuf::FileDescriptorSet loop;
  for (int i = 0; i < 3; ++i) {
    google::protobuf::FileDescriptorProto* f = loop.add_file();
    f->set_name("c" + std::to_string(i) + ".proto");
    // The remainder closes the ring: c0 imports c1, c1 imports c2, and for i = 2 the result is (2
    // + 1) % 3 = 0, so c2 imports c0.
    f->add_dependency("c" + std::to_string((i + 1) % 3) + ".proto");
  }
  SetString("loop", loop.SerializeAsString());
  // A type outside any package is reported with just a leading dot, hence '.Last'. The ring has to
  // come back as false with a message, so following imports must end even when they never reach a
  // file without any.
  env.DoString(R"(
    assert(pb.load(chain) == true)
    assert(pb.type('Last') == '.Last')
    local ok, pos, msg = pb.load(loop)  -- c0 -> c1 -> c2 -> c0: c2 closes the circle
    assert(ok == false and pos > 1 and msg == 'c2.proto: circular dependency', msg)
  )");
}

}  // namespace
