// The "rapidjson" module: kinds through round trips, encode options, and the errors.
#include <gtest/gtest.h>

#include <string>

#include "luabind/Luabind.h"
#include "tests/common/LuaTestSupport.h"
#include "tests/common/TempDir.h"

using luabind::LuaEnv;
using luabind::LuaException;

namespace {

// Each test works in a Lua state of its own, so a global set by one test's chunk cannot change the
// outcome of another. Because a raised error comes back from Eval as plain text, the tables below
// can expect a value or a failure in the same column.
class Json : public ::testing::Test {
 protected:
  void SetUp() override {
    luabind::AddBuiltinModules(env);
    // The module has to be a global: each Eval call runs a separate chunk, and a local declared
    // here would be gone by then. It can be required only after the built-in modules have been
    // added.
    env.DoString("json = require('rapidjson')");
  }
  // The text the chunk returns, or the error it raises.
  std::string Eval(const std::string& chunk) { return testing_support::EvalChunk(env.State(), chunk); }
  LuaEnv env;
};

// Each row decodes a text and encodes it again, so a kind that Lua tables cannot express by
// themselves has to survive in between. The long integer is 2^53 + 1, which a double cannot hold;
// it comes back unchanged only if it stays an integer, just as 1.0 must stay a float to keep its
// ".0".
TEST_F(Json, KindsSurviveRoundTrips) {
  struct Case {
    const char* json;  // decoded, then encoded again with sorted keys
    const char* back;
  } cases[] = {
      {"{}", "{}"},
      {"[]", "[]"},
      {"[[],{}]", "[[],{}]"},
      {"{\"b\":[1,2.5,\"x\"],\"a\":{\"n\":null}}", "{\"a\":{\"n\":null},\"b\":[1,2.5,\"x\"]}"},
      {"[1,1.0,-0.5,9007199254740993]", "[1,1.0,-0.5,9007199254740993]"},
      {"[true,false,null]", "[true,false,null]"},
      {"\"\\u00e9\\n\"", "\"\xc3\xa9\\n\""},
      {"{\"1\":2}", "{\"1\":2}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(std::string("return json.encode(json.decode([==[") + c.json + "]==]), {sort_keys = true})"), c.back)
        << c.json;
  }
  // The way a number is written decides its type, not its value: 3e2 is whole, yet it becomes a
  // float because it has an exponent.
  EXPECT_EQ(Eval("local t = json.decode('[1, 2.0, 3e2]') return math.type(t[1]) .. math.type(t[2]) .. math.type(t[3])"),
            "integerfloatfloat");
  // A null inside an array becomes the json.null value, since storing nil would leave a hole in
  // the table and lose the element.
  EXPECT_EQ(Eval("return json.decode('[null]')[1] == json.null"), "true");
  // The mark in the metatable is what tells an empty object from an empty array once both are
  // empty Lua tables.
  EXPECT_EQ(Eval("return getmetatable(json.decode('{}')).__jsontype .. getmetatable(json.decode('[]')).__jsontype"),
            "objectarray");
}

// Tables marked by json.object or json.array keep their kind whatever empty_table_as_array says;
// the option decides for the unmarked empty table. An unmarked table with a hole, such as keys 1
// and 3, turns into an object with text keys, while json.array fills the same hole with null.
// Depth counts nested tables: {{{1}}} has three, so a limit of 2 refuses it and 3 lets it through.
// A table that contains itself ends at that same limit.
TEST_F(Json, EncodeChoosesKindsAndHonoursOptions) {
  struct Case {
    const char* chunk;
    const char* expect;
  } cases[] = {
      {"return json.encode({})", "{}"},
      {"return json.encode({}, {empty_table_as_array = true})", "[]"},
      {"return json.encode(json.object())", "{}"},
      {"return json.encode(json.array(), {empty_table_as_array = false})", "[]"},
      {"return json.encode(json.object({}), {empty_table_as_array = true})", "{}"},
      {"return json.encode({1, 2, 3})", "[1,2,3]"},
      {"return json.encode({[1] = 'a', [3] = 'c'}, {sort_keys = true})", "{\"1\":\"a\",\"3\":\"c\"}"},
      {"return json.encode(json.array({1, nil, 3}))", "[1,null,3]"},
      {"return json.encode({b = 1, a = 2, c = {z = 1, y = 2}}, {sort_keys = true})",
       "{\"a\":2,\"b\":1,\"c\":{\"y\":2,\"z\":1}}"},
      {"return json.encode({a = {1}}, {pretty = true})", "{\n    \"a\": [\n        1\n    ]\n}"},
      {"return json.encode(3) .. json.encode(3.0) .. json.encode('s') .. json.encode(json.null)", "33.0\"s\"null"},
      {"return json.encode(math.maxinteger)", "9223372036854775807"},
      {"return json.encode(0/0)", "error: rapidjson.encode: NaN cannot be encoded"},
      {"return json.encode({x = math.huge})", "error: rapidjson.encode: an infinity cannot be encoded"},
      {"return json.encode({f = print})", "error: rapidjson.encode: a function value cannot be encoded"},
      {"return json.encode({[true] = 1})", "error: rapidjson.encode: a boolean key cannot be encoded"},
      {"local t = {} t.self = t return json.encode(t)", "error: rapidjson.encode: nesting deeper than max_depth (128)"},
      {"return json.encode({{{1}}}, {max_depth = 2})", "error: rapidjson.encode: nesting deeper than max_depth (2)"},
      {"return json.encode({{{1}}}, {max_depth = 3})", "[[[1]]]"},
      // A huge max_depth is held to the largest depth the encoder can take without exhausting the C stack.
      {"local t = {} t[1] = t return json.encode(t, {max_depth = 1e9 // 1})",
       "error: rapidjson.encode: nesting deeper than max_depth (1000)"},
      // Number keys are looked up by their number, whatever their text reads back as.
      {"return json.encode({{[math.huge] = 1, [-math.huge] = 2, [0.5] = 3, a = 4}}, {sort_keys = true})",
       "[{\"-inf\":2,\"0.5\":3,\"a\":4,\"inf\":1}]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.chunk), c.expect) << c.chunk;
}

// A text that does not parse gives nil and a message instead of raising an error. Offsets count
// bytes from zero and point at the character that could not be accepted: in {"a":1,} the closing
// brace is byte 7, and in "[1] x" the blank is skipped, so the x at byte 4 is reported.
TEST_F(Json, BadInputAnswersNilAndOffset) {
  EXPECT_EQ(Eval("local v, e = json.decode('{\"a\":1,}') return tostring(v) .. '|' .. e"),
            "nil|Missing a name for object member. (at offset 7)");
  EXPECT_EQ(Eval("local v, e = json.decode('[1] x') return tostring(v) .. '|' .. e"),
            "nil|The document root must not be followed by other values. (at offset 4)");
  EXPECT_EQ(Eval("local v, e = json.decode('') return e"), "The document is empty. (at offset 0)");
  // Deep nesting parses without exhausting the C stack.
  EXPECT_EQ(Eval("local v = json.decode(string.rep('[', 5000) .. string.rep(']', 5000)) return type(v)"), "table");
  // Numbers written with hundreds of digits read as their value (here one too small for a double).
  EXPECT_EQ(Eval("return json.decode('0.' .. string.rep('0', 330) .. '32')"), "0.0");
  // Here the number sits inside an array and carries 600 further zeros behind its digits, so the
  // reader has to find the end of a very long number and still see the bracket after it.
  EXPECT_EQ(Eval("return json.decode('[0.' .. string.rep('0', 400) .. '32' .. string.rep('0', 600) .. ']')[1]"), "0.0");
  // Twenty zeros put the 5 at the 21st decimal place, which is 5e-21; the exponent of -2 then
  // makes it 5e-23.
  EXPECT_EQ(Eval("return json.decode('0.' .. string.rep('0', 20) .. '5e-2')"), "5e-23");
  // The first exponent is close to the limit of a 32-bit int and must not upset the reading of the
  // element after it. Leading zeros in an exponent do not count, so 1e-0004 is 0.0001.
  EXPECT_EQ(Eval("return json.decode('[0.5e-2147483647, 1e-0004]')[2]"), "0.0001");
}

// The empty list is made with json.array so that it is written as [] and still carries the array
// mark after loading; a plain {} would be saved as an object.
TEST_F(Json, LoadAndDumpFiles) {
  testing_support::TempDir dir;
  std::string path = (dir.path() / "save.json").string();
  // Handing the path over as a global spares the chunk any quoting of characters in the temporary
  // folder's name.
  lua_pushstring(env.State(), path.c_str());
  lua_setglobal(env.State(), "path");
  env.DoString(R"(
    assert(json.dump({list = json.array(), n = 1}, path, {sort_keys = true}) == true)
    local t = json.load(path)
    assert(t.n == 1 and getmetatable(t.list).__jsontype == 'array')
    local v, e = json.load(path .. '.missing')
    assert(v == nil and e:find('cannot open'))
    v, e = json.load('/')  -- opens, but reading a directory fails
    assert(v == nil and e == 'cannot open /', tostring(e))
    -- A write the device refuses is a failure, not a success.
    local ok, err = json.dump({1}, '/dev/full')
    assert(ok == nil and err == 'cannot write /dev/full', tostring(err))
  )");
}

}  // namespace
