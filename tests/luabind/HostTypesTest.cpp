// Host types seen from Lua: registration, conversions and their errors, object identity and lifetime,
// callbacks, and errors crossing bound functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "luabind/Luabind.h"
#include "tests/common/LuaTestSupport.h"

using luabind::Bytes;
using luabind::LuaEnv;
using luabind::LuaException;

namespace {

// Auto is 7 rather than 2, so a conversion that passed the position instead of the value would
// show.
enum class Mode { Off = 0, On = 1, Auto = 7 };

// shared_from_this lets a member hand out shared ownership of an object that is already held by a
// shared_ptr.
struct Node : std::enable_shared_from_this<Node> {
  virtual ~Node() = default;
  std::string name = "node";
  std::string Describe() const { return "node " + name; }
};

struct Client : Node {
  std::string host;
  int port = 0;
  int sends = 0;
  bool disposed = false;
  Mode mode = Mode::Off;
  std::function<void(int, std::string)> OnConnect;
  // Counts constructions over the whole run and is not reset, so a script must compare it with an
  // earlier reading.
  static inline int created = 0;

  // The sum shows that both arguments arrived: Client(1024, 65536) has port 66560.
  Client(int a, int b) : port(a + b) { ++created; }
  void SetHostPort(const std::string& h, int p) {
    host = h;
    port = p;
  }
  int Port() const { return port; }
  void Dispose() { disposed = true; }
  Bytes Echo(const Bytes& b) { return b; }
  // Patchable by scripts: a hot fix runs instead of the body.
  void Touch() {
    // CallHotfix returns true when a fix took the place of the body, also when that fix raised an
    // error. Then sends stays as it was.
    if (luabind::CallHotfix(luabind::TypeOf<Client>(), "Touch", *this)) return;
    ++sends;
  }
  // shared_from_this gives a pointer to Node, hence the cast. The result shares ownership with the
  // existing holder; on an object no shared_ptr owns, shared_from_this throws bad_weak_ptr.
  std::shared_ptr<Client> Self() { return std::static_pointer_cast<Client>(shared_from_this()); }
};

// A host class inside another: Lua may hold the part after dropping the whole.
struct Part {
  int value = 1;
};
struct Whole : std::enable_shared_from_this<Whole> {
  int id = 0;  // keeps the part off the whole's own address
  Part part;
  // Goes up and down with construction and destruction, so tests can see when the last owner has
  // let go.
  static inline int alive = 0;
  static inline std::shared_ptr<Whole> held;
  Whole() { ++alive; }
  ~Whole() { --alive; }
  // A plain pointer carries no ownership: Lua only watches what it gets here, and held decides how
  // long it lives.
  static Whole* Held() { return held.get(); }
};

// Its part shares its address.
struct Front {
  Part part;
  // Returns the same address that the part has, so the userdata cannot be looked up by address
  // alone.
  Front& Me() { return *this; }
};

// Static state that outlives a test. The fixture refills and clears owned, but not level, so a
// test that writes level must put it back to 3.
struct Registry {
  static inline std::vector<std::shared_ptr<Client>> owned;
  static inline int level = 3;
};

// A plain Lua C function, registered without a thunk: it reads argument 1 itself, and the returned
// 1 is the number of results left on the stack.
int TakeInt32(lua_State* L) {
  lua_pushinteger(L, luabind::Get<int>(L, 1));
  return 1;
}
// The narrow type brings the range check close: 255 passes, while 256 and -1 are refused instead
// of wrapping.
int TakeUInt8(lua_State* L) {
  lua_pushinteger(L, luabind::Get<std::uint8_t>(L, 1));
  return 1;
}
double Half(double d) { return d / 2; }
bool Not(bool b) { return !b; }
// Off (0) gives On (1), and any other value gives Auto (7).
Mode NextMode(Mode m) { return m == Mode::Off ? Mode::On : Mode::Auto; }
std::string Concat(std::string_view a, const std::string& b) { return std::string(a) + b; }
std::size_t Size(const Bytes& b) { return b.size(); }
// Host-owned objects, pushed watched (weak).
Client* Owned(int i) { return Registry::owned.at(static_cast<std::size_t>(i)).get(); }
// Empties the slot but keeps it in the vector, so the index of the other client stays valid.
void Forget(int i) { Registry::owned.at(static_cast<std::size_t>(i)).reset(); }
std::string NameOf(const Node& n) { return n.name; }
int SumList(const std::vector<int>& v) {
  int sum = 0;
  for (int i : v) sum += i;
  return sum;
}
std::vector<std::string> Names(int n) { return std::vector<std::string>(static_cast<std::size_t>(n), "n"); }
// An argument the script leaves out arrives as an empty optional and gives "none".
std::string OptionalName(std::optional<std::string> s) { return s.value_or("none"); }

// A value type with conversions of its own, and all remaining arguments as a span over them.
struct Celsius {
  double degrees = 0;
};
using Readings = std::span<const Celsius>;
}  // namespace

// The unnamed namespace is closed around these specialisations, because a luabind template cannot
// be specialised from inside it. They must also be declared before the first binding that uses
// Celsius or Readings.
template <>
struct luabind::Convert<Celsius> {
  static Celsius Get(lua_State* L, int idx) { return {CheckNumber(L, idx)}; }
  static void Push(lua_State* L, const Celsius& c) { lua_pushnumber(L, c.degrees); }
};
// A span owns nothing, so Get returns a vector that has to stay alive while the bound function
// looks at it through the span.
template <>
struct luabind::Convert<Readings> {
  using Held = std::vector<Celsius>;
  // Marks a parameter that takes the arguments from its position to the end, which leaves no room
  // for a parameter after it.
  static constexpr bool rest = true;
  static Held Get(lua_State* L, int idx) {
    Held all;
    // For Range('t', 3, 1.5, 2) the readings start at index 2 and the top is 4, which gives three.
    // With no readings idx lies above the top and the list stays empty. Each value is checked at
    // its own index, so a bad one is named by its real position.
    for (int i = idx; i <= lua_gettop(L); ++i) all.push_back(Convert<Celsius>::Get(L, i));
    return all;
  }
};

namespace {

// The label back, then the lowest and the highest of the readings.
std::tuple<std::string, Celsius, Celsius> Range(const std::string& label, Readings r) {
  // Needed before the next step: on an empty range minmax_element returns the end iterator, which
  // must not be dereferenced.
  if (r.empty()) throw std::invalid_argument("no readings");
  // Readings of 3, 1.5 and 2 give 1.5 and 3. The iterators point into the span's storage, so their
  // values are copied into the result before the call ends.
  auto [lo, hi] = std::minmax_element(r.begin(), r.end(), [](Celsius a, Celsius b) { return a.degrees < b.degrees; });
  return {label, *lo, *hi};
}

// A host class among several results outlives the call that made it.
std::tuple<bool, Part> Split() { return {true, Part{7}}; }

// Counts destructor runs through a reference, so the count can still be read once the guard itself
// is gone.
struct Guard {
  explicit Guard(int& n) : count(n) {}
  ~Guard() { ++count; }
  int& count;
};
// Shared by the functions below that raise errors; the test that reads it sets it to zero first.
int destructorsRun = 0;

int RaiseLuaError(lua_State* L) {
  Guard g(destructorsRun);
  std::string held(100, 'x');  // heap memory that must be freed on the way out
  // luaL_error does not return. The guard and the string are therefore destroyed only if the error
  // unwinds this frame. The 100 in the message is the string's length.
  return luaL_error(L, "raised from the host with %d", static_cast<int>(held.size()));
}
int ThrowStd(lua_State*) {
  Guard g(destructorsRun);
  throw std::runtime_error("std failure");
}
// Calls back into Lua unprotected, so a script error crosses this frame.
int CallThrough(lua_State* L) {
  Guard g(destructorsRun);
  // Pushes a copy of the function given as argument 1; lua_call removes that copy and, asked for
  // zero results, leaves nothing in its place.
  lua_pushvalue(L, 1);
  lua_call(L, 0, 0);
  return 0;
}

// Registered through the typed builders only.
struct Tally {
  int count = 0;
  // Returns the running total, so Add(2) and then Add(3) give 2 and 5.
  int Add(int d) { return count += d; }
  void Fail() { throw std::runtime_error("typed failure"); }
  static int Twice(int v) { return 2 * v; }
};

// Binds the same kinds of members in two ways: with explicit thunk and getter pointers, and with
// typed builders that take the member itself as template argument.
void Register(lua_State* L) {
  // Registered ahead of Client, which names Node as its base and takes Describe and name from it.
  luabind::Class<Node>(L, "Test.Node")
      .Method("Describe", &luabind::Thunk<&Node::Describe>)
      .Property("name", &luabind::Getter<&Node::name>, &luabind::Setter<&Node::name>);
  // What is left out decides the access: port and host have no setter and are read-only, and
  // OnConnect has no getter and can only be assigned. The Disposed predicate is asked when a
  // script uses a client, so that a disposed one raises instead of answering.
  luabind::Class<Client>(L, "Test.Net.Client")
      .Base<Node>()
      .Constructor(&luabind::Constructor<Client, int, int>)
      .Method("SetHostPort", &luabind::Thunk<&Client::SetHostPort>)
      .Method("Dispose", &luabind::Thunk<&Client::Dispose>)
      .Method("Echo", &luabind::Thunk<&Client::Echo>)
      .Method("Self", &luabind::Thunk<&Client::Self>)
      .Method("Touch", &luabind::Thunk<&Client::Touch>)
      .Property("port", &luabind::Getter<&Client::Port>)
      .Property("host", &luabind::Getter<&Client::host>)
      .Property("mode", &luabind::Getter<&Client::mode>, &luabind::Setter<&Client::mode>)
      .Property("OnConnect", nullptr, &luabind::Setter<&Client::OnConnect>)
      .Static("Owned", &luabind::Thunk<&Owned>)
      .Static("Forget", &luabind::Thunk<&Forget>)
      .StaticProperty("level", &luabind::StaticGetter<&Registry::level>, &luabind::StaticSetter<&Registry::level>)
      .StaticProperty("created", &luabind::StaticGetter<&Client::created>)
      .Disposed([](const Client& c) { return c.disposed; });
  luabind::Class<Part>(L, "Test.Part").Property("value", &luabind::Getter<&Part::value>);
  // The part getter returns a member inside the object, so the userdata for the part must keep or
  // watch the whole Whole.
  luabind::Class<Whole>(L, "Test.Whole")
      .Constructor(&luabind::Constructor<Whole>)
      .Static("Held", &luabind::Thunk<&Whole::Held>)
      .Property("part", &luabind::Getter<&Whole::part>);
  luabind::Class<Front>(L, "Test.Front")
      .Constructor(&luabind::Constructor<Front>)
      .Method("Me", &luabind::Thunk<&Front::Me>)
      .Property("part", &luabind::Getter<&Front::part>);
  // Registry serves merely as the C++ type behind the table "Conv"; the functions listed are free
  // functions.
  luabind::Class<Registry>(L, "Conv")
      .Static("Int32", &TakeInt32)
      .Static("UInt8", &TakeUInt8)
      .Static("Half", &luabind::Thunk<&Half>)
      .Static("Not", &luabind::Thunk<&Not>)
      .Static("NextMode", &luabind::Thunk<&NextMode>)
      .Static("Concat", &luabind::Thunk<&Concat>)
      .Static("Size", &luabind::Thunk<&Size>)
      .Static("NameOf", &luabind::Thunk<&NameOf>)
      .Static("OptionalName", &luabind::Thunk<&OptionalName>)
      .Static("SumList", &luabind::Thunk<&SumList>)
      .Static("Names", &luabind::Thunk<&Names>)
      .Static<&Range>("Range")
      .Static<&Split>("Split")
      .Static("RaiseLuaError", &RaiseLuaError)
      .Static("ThrowStd", &ThrowStd)
      .Static("CallThrough", &CallThrough);
  // Scripts see enum values as plain numbers, so host.Test.Mode.Auto is 7.
  luabind::Enum(L, "Test.Mode", {{"Off", 0}, {"On", 1}, {"Auto", 7}});
  luabind::Class<Tally>(L, "Test.Tally")
      .Constructor<>()
      .Method<&Tally::Add>("Add")
      .Method<&Tally::Fail>("Fail")
      .Property<&Tally::count>("count")
      .Static<&Tally::Twice>("Twice");
}

class HostTypes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Client 0 gets port 3 and client 1 port 7. The vector holds the only host references, so
    // resetting a slot destroys its client unless Lua owns a share.
    Registry::owned = {std::make_shared<Client>(1, 2), std::make_shared<Client>(3, 4)};
    Register(env.State());
  }
  // The vector is static, so without this the clients would live on after the test. It runs before
  // env is destroyed, while watched userdata may still exist.
  void TearDown() override { Registry::owned.clear(); }

  // The error a chunk raises, without its position prefix.
  std::string ErrorOf(const std::string& chunk) {
    return testing_support::WithoutPosition(testing_support::ErrorOf(env, chunk));
  }

  LuaEnv env;
};

TEST_F(HostTypes, ConversionsAcceptAndRejectLikeLua) {
  // Some pairs show where conversions differ. A float with a whole value such as 42.0 passes as an
  // integer, 4.5 does not. A number is accepted for a string, as in Concat('a', 12), but not for
  // Bytes, as in Size(12). In a colon call argument numbers leave out self, so 'x' is #2 of
  // SetHostPort; called with a dot, a wrong self is #1.
  struct Case {
    const char* chunk;
    const char* expect;  // the value returned by the chunk as text, or the error
  } cases[] = {
      {"return host.Conv.Int32(42)", "42"},
      {"return host.Conv.Int32(42.0)", "42"},
      {"return host.Conv.Int32(-7)", "-7"},
      {"return host.Conv.Int32(4.5)", "bad argument #1 to 'Int32' (number has no integer representation)"},
      {"return host.Conv.Int32('42')", "bad argument #1 to 'Int32' (number expected, got string)"},
      {"return host.Conv.Int32()", "bad argument #1 to 'Int32' (number expected, got no value)"},
      {"return host.Conv.Int32(2^40)", "bad argument #1 to 'Int32' (number out of range)"},
      {"return host.Conv.UInt8(255)", "255"},
      {"return host.Conv.UInt8(256)", "bad argument #1 to 'UInt8' (number out of range)"},
      {"return host.Conv.UInt8(-1)", "bad argument #1 to 'UInt8' (number out of range)"},
      {"return host.Conv.Half(3)", "1.5"},
      {"return host.Conv.Half(true)", "bad argument #1 to 'Half' (number expected, got boolean)"},
      {"return host.Conv.Not(false)", "true"},
      {"return host.Conv.Not(0)", "bad argument #1 to 'Not' (boolean expected, got number)"},
      {"return host.Conv.NextMode(host.Test.Mode.Off)", "1"},
      {"return host.Conv.NextMode(host.Test.Mode.On)", "7"},
      {"return host.Conv.Concat('a', 12)", "a12"},
      {"return host.Conv.Concat('a', {})", "bad argument #2 to 'Concat' (string expected, got table)"},
      {"return host.Conv.Size('a\\0b\\0')", "4"},
      {"return host.Conv.Size(12)", "bad argument #1 to 'Size' (string expected, got number)"},
      {"return host.Conv.NameOf(host.Test.Net.Client.Owned(0))", "node"},
      {"return host.Conv.NameOf(3)", "bad argument #1 to 'NameOf' (Test.Node expected, got number)"},
      // Userdata that are not host objects, even one given a host object's metatable, are refused.
      {"return host.Conv.NameOf(io.stdout)", "bad argument #1 to 'NameOf' (Test.Node expected, got FILE*)"},
      {"local f = io.tmpfile() debug.setmetatable(f, getmetatable(host.Test.Net.Client.Owned(0))) "
       "return host.Conv.NameOf(f)",
       "bad argument #1 to 'NameOf' (Test.Node expected, got Test.Net.Client)"},
      {"return host.Conv.OptionalName()", "none"},
      {"return host.Conv.SumList({1, 2, 3.0})", "6"},
      {"return host.Conv.SumList({})", "0"},
      {"return host.Conv.SumList({1, 'x'})", "bad argument #1 to 'SumList' (element 2: number expected, got string)"},
      {"return host.Conv.SumList(7)", "bad argument #1 to 'SumList' (table expected, got number)"},
      {"local t = host.Conv.Names(2) return #t .. t[1] .. t[2]", "2nn"},
      {"return host.Conv.OptionalName('x')", "x"},
      {"return select('#', host.Conv.Range('t', 3, 1.5, 2))", "3"},
      {"local l, lo, hi = host.Conv.Range('t', 3, 1.5, 2) return l .. lo .. '/' .. hi", "t1.5/3.0"},
      {"return host.Conv.Range('t', 1, 'x')", "bad argument #3 to 'Range' (number expected, got string)"},
      {"return host.Conv.Range('t')", "no readings"},
      {"local ok, part = host.Conv.Split() collectgarbage() return tostring(ok) .. part.value", "true7"},
      {"local c = host.Test.Net.Client(1, 2) c:SetHostPort('127.0.0.1', 'x')",
       "bad argument #2 to 'SetHostPort' (number expected, got string)"},
      {"local c = host.Test.Net.Client(1, 2) c:SetHostPort(5, 6)", "(no error)"},
      {"local c = host.Test.Net.Client(1, 2) c.SetHostPort(host.Test.Node, 'h', 1)",
       "bad argument #1 to 'SetHostPort' (Test.Net.Client expected, got table)"},
      {"local c = host.Test.Net.Client(1, 2) return c:Echo('\\1\\0\\255') == '\\1\\0\\255'", "true"},
  };
  for (const Case& c : cases) {
    std::string got;
    try {
      lua_State* L = env.State();
      int top = lua_gettop(L);
      // The inner function keeps the chunk's own return statement legal, and the assignment to r
      // keeps just the first result. tostring then gives one text to compare, also for numbers and
      // booleans.
      luaL_loadstring(L, (std::string("local r = (function() ") + c.chunk + " end)() return tostring(r)").c_str());
      if (lua_pcall(L, 0, 1, 0) == LUA_OK) {
        got = lua_tostring(L, -1);
        // A chunk that returns nothing ends up as "nil" here. SetHostPort(5, 6) is such a case:
        // the number 5 is accepted as the host text.
        if (got == "nil") got = "(no error)";
      } else {
        got = lua_tostring(L, -1);
        // Cuts off the position up to the first ": " only, so a later one survives, as in "element
        // 2: number expected".
        std::size_t at = got.find(": ");
        if (at != std::string::npos) got = got.substr(at + 2);
      }
      // Drops the result or the error, so that one case cannot shift the stack for the next.
      lua_settop(L, top);
    } catch (const std::exception& e) {
      // A C++ exception that gets past lua_pcall becomes a plain mismatch for this case, and the
      // remaining cases still run.
      got = std::string("host exception: ") + e.what();
    }
    EXPECT_EQ(got, c.expect) << c.chunk;
  }
}

TEST_F(HostTypes, MembersPropertiesStaticsAndConstructors) {
  env.DoString(R"(
    local Client = host.Test.Net.Client
    local before = Client.created
    local c = Client(1024, 65536)
    assert(Client.created == before + 1)
    assert(c.port == 66560, c.port)
    c:SetHostPort('localhost', 8080)
    assert(c.host == 'localhost' and c.port == 8080)
    assert(c:Describe() == 'node node')        -- base method
    c.name = 'renamed'                          -- base property, writable
    assert(c.name == 'renamed' and c:Describe() == 'node renamed')
    c.mode = host.Test.Mode.Auto
    assert(c.mode == 7)
    assert(not pcall(function() return c.Unknown end))
    assert(Client.level == 3)
    Client.level = 9
    assert(Client.level == 9)
    assert(tostring(c):find('^Test.Net.Client: '))
    assert(tostring(Client) == 'Test.Net.Client')
  )");
  // The script's write through the class table reached the static on the host side; the next line
  // restores it for other tests.
  EXPECT_EQ(Registry::level, 9);
  Registry::level = 3;
  EXPECT_EQ(ErrorOf("host.Test.Net.Client(1, 2).port = 1"), "property 'port' of Test.Net.Client is read-only");
  EXPECT_EQ(ErrorOf("host.Test.Net.Client(1, 2).nope = 1"), "Test.Net.Client has no property 'nope'");
  EXPECT_EQ(ErrorOf("host.Test.Net.Client.created = 1"), "static property 'created' of Test.Net.Client is read-only");
  // An assignment has no argument position, so the conversion error names the property instead.
  EXPECT_EQ(ErrorOf("host.Test.Net.Client(1, 2).mode = 'x'"),
            "bad value for property 'mode' (number expected, got string)");
  // Reads of members that do not exist fail as loudly as writes.
  EXPECT_EQ(ErrorOf("host.Test.Net.Client(1, 2):Missing()"), "Test.Net.Client has no member 'Missing'");
  EXPECT_EQ(ErrorOf("return host.Test.Net.Client(1, 2).Unknown"), "Test.Net.Client has no member 'Unknown'");
  EXPECT_EQ(ErrorOf("return host.Test.Net.Client.Unknown"), "Test.Net.Client has no member 'Unknown'");
}

// A script may compare objects or use them as table keys, so one host object must keep one
// userdata, whether it comes from a constructor, as a watched pointer or as a shared_ptr returned
// by Self.
TEST_F(HostTypes, SameObjectGivesSameUserdata) {
  env.DoString(R"(
    local Client = host.Test.Net.Client
    assert(rawequal(Client.Owned(0), Client.Owned(0)))
    assert(not rawequal(Client.Owned(0), Client.Owned(1)))
    local c = Client(1, 1)
    assert(rawequal(c:Self(), c))
    local seen = Client.Owned(1)
    assert(rawequal(seen:Self(), seen))
  )");
}

TEST_F(HostTypes, ClassTablesMapBackToTheirTypes) {
  lua_State* L = env.State();
  // Types are compared by address: each registered type has one description, and TypeOf, the
  // lookup by name and the class table all lead to it.
  EXPECT_EQ(luabind::FindTypeByName("Test.Net.Client"), &luabind::TypeOf<Client>());
  EXPECT_EQ(luabind::FindTypeByName("Test.Nothing"), nullptr);
  env.DoString("cls = host.Test.Net.Client; ns = host.Test.Net");
  lua_getglobal(L, "cls");
  EXPECT_EQ(luabind::ToType(L, -1), &luabind::TypeOf<Client>());
  // Leaves the class table directly above the global "cls", so the comparison of -1 with -2 shows
  // they are one table.
  luabind::PushClassTable(L, luabind::TypeOf<Client>());
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  // A namespace table such as host.Test.Net looks similar from a script but stands for no type.
  lua_getglobal(L, "ns");
  EXPECT_EQ(luabind::ToType(L, -1), nullptr);
  // Removes the three values pushed above: cls, the class table and ns.
  lua_pop(L, 3);
}

// A handle whose object lives in fixed storage, so a "new" object reuses the address of a destroyed one.
struct SlotHandle {
  Client* p;
  // Copies of a handle share this flag, so clearing it through one copy also ends the object for
  // the copy that Lua holds.
  std::shared_ptr<bool> alive;
  Client* get() const { return *alive ? p : nullptr; }
};

TEST_F(HostTypes, AReusedAddressNeverRevivesTheOldUserdata) {
  lua_State* L = env.State();
  // One object stays in place for the whole test and only the flags change, which makes the reuse
  // of its address certain instead of left to the allocator.
  Client slot(0, 0);
  SlotHandle first{&slot, std::make_shared<bool>(true)};
  luabind::PushHandle(L, first);
  lua_setglobal(L, "old");
  luabind::PushHandle(L, first);
  lua_setglobal(L, "again");
  env.DoString("assert(rawequal(old, again))");

  *first.alive = false;  // destroyed; then a new object appears at the same address
  // Same pointer as first but a new flag, so the address matches while the lifetime does not.
  SlotHandle second{&slot, std::make_shared<bool>(true)};
  luabind::PushHandle(L, second);
  lua_setglobal(L, "fresh");
  env.DoString("assert(not rawequal(old, fresh)); assert(fresh.port == 0)");
  EXPECT_EQ(ErrorOf("return old.port"), "attempt to use a destroyed Test.Net.Client");
  // Lets the old userdata be collected while the new one is alive. Its finalizer must not remove
  // the cache entry, which by now belongs to "fresh".
  env.DoString("old, again = nil, nil");
  env.FullGc();
  luabind::PushHandle(L, second);  // the cache still answers the live userdata
  lua_getglobal(L, "fresh");
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  lua_pop(L, 2);
}

TEST_F(HostTypes, DestroyedAndDisposedObjectsRaiseClearErrors) {
  env.DoString("kept = host.Test.Net.Client.Owned(0); other = host.Test.Net.Client.Owned(1)");
  // The slot held the last reference, so the client is destroyed here; "kept" remains as a
  // userdata with nothing behind it.
  Registry::owned[0].reset();  // the host destroys the object; Lua only watched it
  EXPECT_EQ(ErrorOf("kept:SetHostPort('h', 1)"), "attempt to use a destroyed Test.Net.Client");
  EXPECT_EQ(ErrorOf("return kept.port"), "attempt to use a destroyed Test.Net.Client");
  EXPECT_EQ(ErrorOf("return host.Conv.NameOf(kept)"), "attempt to use a destroyed Test.Net.Client");
  // Turning a dead object into text does not raise, so a script can still print it.
  env.DoString("assert(tostring(kept) == 'Test.Net.Client: destroyed')");

  // This client still exists, since the registry holds it. The error comes from the predicate
  // given to Disposed.
  env.DoString("other:Dispose()");
  EXPECT_EQ(ErrorOf("return other.port"), "attempt to use a disposed Test.Net.Client");
  // Lua-owned objects live as long as Lua holds them, however the host drops its references.
  env.DoString("mine = host.Test.Net.Client(2, 3)");
  env.FullGc();
  // The port is 2 + 3. No host reference to this client exists, so the global "mine" alone has
  // kept it through the collection.
  env.DoString("assert(mine.port == 5)");
  // The finalizer a script can reach through getmetatable leaves other values alone.
  env.DoString(R"(
    local gc = getmetatable(mine).__gc
    gc(io.stdout) gc('text') gc(nil) gc(getmetatable(mine)) gc(host.Test.Net.Client)
    io.stdout:write('')
    assert(mine.port == 5)
  )");
}

TEST_F(HostTypes, PartsOfObjectsLiveAsLongAsTheirWhole) {
  Whole::held = std::make_shared<Whole>();
  env.DoString(R"(
    part = host.Test.Whole().part            -- the whole is Lua's and only the part is kept
    watched = host.Test.Whole.Held().part    -- the whole is the host's
  )");
  env.FullGc();
  // One whole is held by the host. The other has no userdata of its own left in use and is kept
  // alive through its part alone.
  EXPECT_EQ(Whole::alive, 2);
  env.DoString("assert(part.value == 1 and watched.value == 1)");
  // Destroys the host's whole. The message names Test.Part, the type of the userdata that was
  // used, not the type of the owner.
  Whole::held.reset();
  EXPECT_EQ(ErrorOf("return watched.value"), "attempt to use a destroyed Test.Part");
  env.DoString("part = nil");
  env.FullGc();
  // Dropping the part released the last share in Lua's whole, and the host's went before, so the
  // count returns from 2 to 0.
  EXPECT_EQ(Whole::alive, 0);
  // A part at its object's own address does not take over the object's userdata.
  env.DoString(R"(
    local f = host.Test.Front()
    local p = f.part
    assert(rawequal(f:Me(), f) and rawequal(f.part, p))
  )");
}

TEST_F(HostTypes, LuaFunctionsAsHostCallbacks) {
  std::vector<std::string> errors;
  // The sink refers to the local errors list, so it has to be taken out again before the test
  // returns.
  luabind::SetErrorSink([&](const std::string& e) { errors.push_back(e); });
  env.DoString(R"(
    client = host.Test.Net.Client(0, 0)
    got = {}
    client.OnConnect = function(code, text) got[#got + 1] = text .. code end
  )");
  // The comma expression pushes the global first and then yields -1, its index. The shared_ptr
  // keeps the client alive after the pop that follows.
  auto client = luabind::CheckShared<Client>(env.State(), (lua_getglobal(env.State(), "client"), -1));
  lua_pop(env.State(), 1);
  ASSERT_TRUE(client->OnConnect);
  // The one reference is the Lua function stored in OnConnect.
  EXPECT_EQ(env.LiveReferences(), 1u);
  client->OnConnect(0, "ok");
  client->OnConnect(-6, "timeout");
  env.DoString("assert(got[1] == 'ok0' and got[2] == 'timeout-6')");

  env.DoString("client.OnConnect = function(code) error('handler failed ' .. code) end");
  EXPECT_EQ(env.LiveReferences(), 1u);  // the first handler was released when replaced
  client->OnConnect(3, "x");            // logged, not thrown
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("handler failed 3"), std::string::npos);
  EXPECT_NE(errors[0].find("stack traceback:"), std::string::npos);

  // Assigning nil leaves an empty std::function and gives up the reference to the handler.
  env.DoString("client.OnConnect = nil");
  EXPECT_FALSE(client->OnConnect);
  EXPECT_EQ(env.LiveReferences(), 0u);
  EXPECT_EQ(ErrorOf("client.OnConnect = 5"), "bad value for property 'OnConnect' (function expected, got number)");
  luabind::SetErrorSink(nullptr);
}

TEST_F(HostTypes, HotFixesReplaceMembersForLuaAndHostCallers) {
  Client& c = *Registry::owned[0];
  env.DoString(R"(
    c = host.Test.Net.Client.Owned(0)
    c:Touch()
    host.hotfix(host.Test.Net.Client, 'Touch', function(self) fixed = (fixed or 0) + 1; assert(rawequal(self, c)) end)
    c:Touch()
    host.hotfix(host.Conv, 'Half', function(x) return 'patched ' .. x end)
    assert(host.Conv.Half(4) == 'patched 4')
  )");
  // The script's second Touch made fixed 1 and this call makes it 2. The body ran just once,
  // before the fix was set, so sends is 1.
  c.Touch();  // a host caller reaches the fix as well
  EXPECT_EQ(c.sends, 1);
  env.DoString("assert(fixed == 2)");
  EXPECT_TRUE(luabind::HasHotfix(luabind::TypeOf<Client>(), "Touch"));
  env.DoString(R"(
    host.hotfix(host.Test.Net.Client, 'Touch', nil)
    host.hotfix(host.Conv, 'Half', nil)
    c:Touch()
    assert(host.Conv.Half(4) == 2)
  )");
  // With the fix gone the body runs for the script's call and for this one, which takes sends from
  // 1 to 3.
  c.Touch();
  EXPECT_EQ(c.sends, 3);
  EXPECT_FALSE(luabind::HasHotfix(luabind::TypeOf<Client>(), "Touch"));
  EXPECT_EQ(ErrorOf("host.hotfix(host.Test.Net.Client, 'Nope', print)"),
            "host.hotfix: Test.Net.Client has no method 'Nope'");
  EXPECT_EQ(ErrorOf("host.hotfix({}, 'Touch', print)"), "bad argument #1 to 'hotfix' (host type expected, got table)");
  // A fix that raises is reported; fixes vanish with their environment.
  std::vector<std::string> errors;
  luabind::SetErrorSink([&](const std::string& e) { errors.push_back(e); });
  env.DoString("host.hotfix(host.Test.Net.Client, 'Touch', function() error('bad fix') end)");
  // An installed fix is not counted among the live references, which cover handlers such as
  // OnConnect.
  EXPECT_EQ(env.LiveReferences(), 0u);
  // The failing fix still replaces the body: its error goes to the sink, no exception comes out,
  // and sends stays at 3.
  c.Touch();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("hot fix Test.Net.Client.Touch: "), std::string::npos);
  EXPECT_NE(errors[0].find("bad fix"), std::string::npos);
  luabind::SetErrorSink(nullptr);
  // The fix was a function of this environment and goes with it. The client does not depend on
  // Lua, so the next Touch runs its body and sends becomes 4.
  env.Dispose();
  EXPECT_FALSE(luabind::HasHotfix(luabind::TypeOf<Client>(), "Touch"));
  c.Touch();
  EXPECT_EQ(c.sends, 4);
}

TEST_F(HostTypes, TypedMembersCheckSelfRaiseAtTheScriptLineAndTakeHotFixes) {
  // Add reaches 5 before the fix. The fixed Add(1) returns -1 without touching count, so after the
  // fix is removed Add(1) gives 6.
  env.DoString(R"(
    t = host.Test.Tally()
    assert(t:Add(2) == 2 and t:Add(3) == 5 and t.count == 5)
    assert(host.Test.Tally.Twice(4) == 8)
    host.hotfix(host.Test.Tally, 'Add', function(self, d) return -d end)
    host.hotfix(host.Test.Tally, 'Twice', function(v) return 'fixed ' .. v end)
    assert(t:Add(1) == -1 and host.Test.Tally.Twice(1) == 'fixed 1')
    host.hotfix(host.Test.Tally, 'Add', nil)
    host.hotfix(host.Test.Tally, 'Twice', nil)
    assert(t:Add(1) == 6 and host.Test.Tally.Twice(1) == 2)
  )");
  EXPECT_EQ(ErrorOf("t.Add(host.Test.Node, 1)"), "bad argument #1 to 'Add' (Test.Tally expected, got table)");
  EXPECT_EQ(ErrorOf("t:Add('x')"), "bad argument #1 to 'Add' (number expected, got string)");
  EXPECT_EQ(ErrorOf("return t.Missing"), "Test.Tally has no member 'Missing'");
  EXPECT_EQ(ErrorOf("return t.Twice"), "Test.Tally has no member 'Twice'");  // statics sit on the type
  try {
    // The "@" tells Lua that the chunk name is a file name, which is shown as it stands in the
    // position. Fail is called on the second line of the chunk, hence ":2:".
    env.DoString("local x = 1\nt:Fail()", "@game/tally.lua");
    FAIL() << "no error";
  } catch (const LuaException& e) {
    EXPECT_EQ(e.Message(), "game/tally.lua:2: typed failure");
  }
}

TEST_F(HostTypes, ErrorsCrossingBoundFunctionsRunDestructors) {
  destructorsRun = 0;
  EXPECT_EQ(ErrorOf("host.Conv.RaiseLuaError()"), "raised from the host with 100");
  // Each failing call adds exactly one: the guard in the host function was destroyed although the
  // function never returned normally.
  EXPECT_EQ(destructorsRun, 1);
  EXPECT_EQ(ErrorOf("host.Conv.ThrowStd()"), "std failure");
  EXPECT_EQ(destructorsRun, 2);
  // Here the error starts in Lua, inside a function that the host called, and has to pass through
  // the host frame on its way out.
  EXPECT_EQ(ErrorOf("host.Conv.CallThrough(function() error('script error') end)"), "script error");
  EXPECT_EQ(destructorsRun, 3);
  // Lua's pcall inside the script sees the same errors and the environment goes on.
  env.DoString(R"(
    local ok, err = pcall(host.Conv.ThrowStd)
    assert(not ok and err == 'std failure', err)
    ok, err = pcall(host.Conv.CallThrough, function() error({code = 5}) end)
    assert(not ok and err.code == 5)
  )");
  // The two pcalls added two more. Called directly by pcall, ThrowStd has no script line to name,
  // so its text comes bare, and the error table passed through CallThrough unchanged.
  EXPECT_EQ(destructorsRun, 5);
  // A host failure names the script line that called into the host, as Lua's own errors do.
  try {
    env.DoString("local x = 1\nhost.Conv.ThrowStd()", "@game/battle.lua");
    FAIL() << "no error";
  } catch (const LuaException& e) {
    EXPECT_EQ(e.Message(), "game/battle.lua:2: std failure");
  }
}

}  // namespace
