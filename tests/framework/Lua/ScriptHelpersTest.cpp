// Script helpers, the frame pump, the coroutine runner and the messenger as the scripts use them.
#include <vector>

#include "engine/core/GameObject.h"
#include "framework/Lua/CoroutineRunner.h"
#include "framework/Lua/LuaHostValue.h"
#include "framework/Lua/LuaUpdater.h"
#include "framework/Lua/XLuaHelper.h"
#include "tests/framework/Lua/LuaFixture.h"

namespace {

using ScriptHelpers = LuaFixture;

TEST_F(ScriptHelpers, ContainersAndTypesFromScripts) {
  // The variables are globals on purpose, since the Eval and ErrorOf calls below run as separate
  // chunks and read them. Insert takes an index from zero, so the list ends as 7, 1, 2. Element
  // types may be given as a host type or by name.
  Run(R"(
    H = host.XLuaHelper
    list = H.CreateListInstance(host.Type.Int32)
    list:Add(1); list:Add(2.0); list:Insert(0, 7)
    dict = H.CreateDictionaryInstance("String", host.Type.Int64)
    dict:Add("a", 1); dict:Set("b", 2)
    arr = H.CreateArrayInstance(host.Type.Boolean, 3)
    arr:Set(1, true)
  )");
  struct Case {
    const char* expr;
    const char* want;
  };
  // With the list 7, 1, 2, the sum of elements 0 and 2 is 9 and IndexOf(2) is 2. TryGetValue and
  // reading by index give nil for a missing key, where Get raises an error. The Index.Event row
  // registers a type only if none is there and removes it again, so the map ends without the
  // entry. The last row needs equal types to compare equal, however they were obtained.
  const Case cases[] = {
      {"list.Count", "3"},
      {"list:Get(0) + list:Get(2)", "9"},
      {"list:IndexOf(2)", "2"},
      {"list.Type.Name", "List<Int32>"},
      {"dict:Get('b')", "2"},
      {"select(2, dict:TryGetValue('zz'))", "nil"},
      // Read by index, a missing key is nil as in a Lua table.
      {"dict['zz']", "nil"},
      {"dict['b'] + dict.a", "3"},
      {"dict:ContainsKey('zz')", "false"},
      {"host.XLuaMessenger.MessageNameTypeMap['No.Such.Event']", "nil"},
      {"(function() local map = host.XLuaMessenger.MessageNameTypeMap "
       "if map['Index.Event'] == nil then map['Index.Event'] = H.MakeGenericCallbackType('Int32') end "
       "local name = map['Index.Event'].Name map:Remove('Index.Event') return name end)()",
       "Callback<Int32>"},
      {"dict.Type.Name", "Dictionary<String, Int64>"},
      {"arr.Length", "3"},
      {"tostring(arr:Get(0)) .. tostring(arr:Get(1))", "falsetrue"},
      {"H.MakeGenericListType('String').Name", "List<String>"},
      {"H.MakeGenericDictionaryType('Int32', host.Type.String).Name", "Dictionary<Int32, String>"},
      {"H.MakeGenericCallbackType().Name", "Callback"},
      {"H.MakeGenericCallbackType(host.Type.Int32, host.Type.String).Name", "Callback<Int32, String>"},
      {"H.MakeGenericCallbackType({host.Type.Double}).Name", "Callback<Double>"},
      {"H.MakeGenericActionType('Int32', 'Int32', 'Int32', 'Int32').Name", "Action<Int32, Int32, Int32, Int32>"},
      {"H.MakeGenericListType('Int32') == list.Type", "true"},
  };
  // Eval returns a raised error as text, so a broken expression shows up as a mismatch and the
  // remaining rows still run.
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.want) << c.expr;

  struct Failure {
    const char* chunk;
    const char* message;
  };
  // Index 3 is the first one past the end of both the list and the array. The argument count of
  // Broadcast leaves out the event name but includes a trailing nil, so 1, 2, 3, nil counts as
  // four.
  const Failure failures[] = {
      {"list:Add('x')", "The value \"x\" is not of type \"Int32\" and cannot be used in this generic collection."},
      {"list:Add(1.5)", "is not of type \"Int32\""},
      {"list:Get(3)", "Index was out of range."},
      {"dict:Add('a', 5)", "An item with the same key has already been added. Key: a"},
      {"dict:Get('nope')", "The given key 'nope' was not present in the dictionary."},
      {"arr:Set(3, true)", "Index was outside the bounds of the array."},
      {"H.CreateArrayInstance(host.Type.Int32, 2000000000)", "array length 2000000000 is above the limit of 16777216"},
      {"H.MakeGenericActionType('Int32', 'Int32', 'Int32')", "Action takes 0, 1, 2 or 4 type arguments, not 3"},
      {"H.MakeGenericCallbackType('Int32', 'Int32', 'Int32', 'Int32')", "Callback takes 0 to 3 type arguments, not 4"},
      {"H.CreateListInstance('NoSuchType')", "unknown type 'NoSuchType'"},
      {"H.CreateDictionaryInstance(host.Type.String, 7)",
       "bad argument #2 to 'CreateDictionaryInstance' (Type expected, got number)"},
      {"H.MakeGenericCallbackType({host.Type.Int32, 5})",
       "bad argument #1 to 'MakeGenericCallbackType' (element 2: Type expected, got number)"},
      {"host.XLuaMessenger.Broadcast('x')", "Broadcast takes one to three arguments, got 0"},
      {"host.XLuaMessenger.Broadcast('x', 1, 2, 3, nil)", "Broadcast takes one to three arguments, got 4"},
  };
  // Matched as a substring, because Lua may put the chunk position before the message. The second
  // ErrorOf runs the chunk again, but only when the check has failed.
  for (const Failure& f : failures)
    EXPECT_NE(ErrorOf(f.chunk).find(f.message), std::string::npos) << f.chunk << " -> " << ErrorOf(f.chunk);
  EXPECT_EQ(Eval("list.Count"), "3");  // refused elements left the list as it was
}

// A host type with methods scripts may bind by name.
struct Target {
  std::vector<std::string> calls;
};

TEST_F(ScriptHelpers, HandlersBoundToNamedMethods) {
  // The static initializer registers the type once per process, even if the test is repeated.
  // Running it again would add the methods a second time.
  static HostType* type = [] {
    HostType* t = LuaHostValue::BindClass<Target>("HelperTestTarget");
    // Methods get their receiver without its type. The cast is valid only because they are
    // registered on the type bound to Target.
    auto self = [](const std::shared_ptr<void>& p) -> Target& { return *static_cast<Target*>(p.get()); };
    t->AddMethod({"Hidden", false, {}, [=](const std::shared_ptr<void>& p, std::span<const HostValue>) {
                    self(p).calls.push_back("Hidden");
                  }});
    // Two methods share the name Take and differ in the parameter type, so a lookup by name alone
    // cannot choose between them.
    t->AddMethod({"Take",
                  false,
                  {HostType::Of(HostType::Kind::Int32)},
                  [=](const std::shared_ptr<void>& p, std::span<const HostValue> a) {
                    self(p).calls.push_back("Take" + std::to_string(a[0].As<std::int32_t>()));
                  }});
    t->AddMethod({"Take",
                  false,
                  {HostType::Of(HostType::Kind::String)},
                  [=](const std::shared_ptr<void>& p, std::span<const HostValue> a) {
                    self(p).calls.push_back("Take" + a[0].As<std::string>());
                  }});
    // The second field marks a static method, which is called with a null receiver.
    t->AddMethod({"Static", true, {}, [](const std::shared_ptr<void>& p, std::span<const HostValue>) {
                    EXPECT_EQ(p, nullptr);
                  }});
    return t;
  }();
  auto target = std::make_shared<Target>();
  const HostValue boxed = HostValue::Object(target);
  // The host type is found from the C++ type of the pointer, so BindClass must have run before the
  // boxed value is used.
  ASSERT_EQ(boxed.type(), type);

  // No parameter types are given, which works because Hidden has a single overload.
  DelegatePtr hidden = XLuaHelper::CreateActionDelegate(boxed, "Hidden");
  EXPECT_EQ(hidden->type()->Name(), "Action");
  hidden->Invoke({});
  const HostType* i32[] = {HostType::Of(HostType::Kind::Int32)};
  DelegatePtr take = XLuaHelper::CreateCallbackDelegate(boxed, "Take", i32);
  // The delegate has the very type object of the typed Callback, which is what lets the next line
  // wrap it and call it with a plain integer.
  EXPECT_EQ(take->type(), Callback<std::int32_t>::Type());
  Callback<std::int32_t>{take}(5);
  EXPECT_EQ(target->calls, (std::vector<std::string>{"Hidden", "Take5"}));
  // A host type in place of an object binds static methods.
  EXPECT_NE(XLuaHelper::CreateActionDelegate(type, "Static"), nullptr);

  struct Bad {
    std::function<void()> make;
    const char* message;
  };
  const HostType* i64[] = {HostType::Of(HostType::Kind::Int64)};
  // In order: two overloads and no parameter types to choose by; an unknown name; Int64 where only
  // Int32 and String overloads exist, so no conversion is tried; an instance method without an
  // object; a static method with one.
  const Bad bad[] = {
      {[&] { XLuaHelper::CreateActionDelegate(boxed, "Take"); }, "Ambiguous match found for HelperTestTarget.Take"},
      {[&] { XLuaHelper::CreateActionDelegate(boxed, "Missing"); }, "Method HelperTestTarget.Missing not found"},
      {[&] { XLuaHelper::CreateActionDelegate(boxed, "Take", i64); }, "Method HelperTestTarget.Take not found"},
      {[&] { XLuaHelper::CreateActionDelegate(type, "Hidden"); }, "Cannot bind to the target method"},
      {[&] { XLuaHelper::CreateActionDelegate(boxed, "Static"); }, "Cannot bind to the target method"},
  };
  for (const Bad& b : bad) {
    try {
      b.make();
      // ADD_FAILURE records the miss and goes on, so one missing error does not hide the remaining
      // cases.
      ADD_FAILURE() << "no error for " << b.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
    }
  }

  // From a script: the handler comes back as a value that can be called and passed on.
  lua_State* L = env->State();
  // Lua receives a shared pointer to the same object, so calls made by the script show up in
  // target->calls. The push leaves the value on the stack and lua_setglobal takes it off again.
  luabind::PushShared(L, target);
  lua_setglobal(L, "target");
  Run("d = host.XLuaHelper.CreateCallbackDelegate(target, 'Take', 'String'); d:Invoke('x')");
  EXPECT_EQ(target->calls.back(), "Takex");
  // Invoke checks its arguments and does not convert them. The integer 1 is refused for a String
  // parameter, although a broadcast through XLuaMessenger would turn it into "1".
  EXPECT_NE(ErrorOf("d:Invoke(1)").find("Object of type 'Int64' cannot be converted to type 'String'."),
            std::string::npos);
}

TEST_F(ScriptHelpers, AddMissingComponentReturnsTheSameComponent) {
  engine::GameObject* go = engine::GameObject::Create("Holder");
  const HostType* runner = HostType::FindByName("CoroutineRunner");
  ASSERT_NE(runner, nullptr);
  engine::Component* a = XLuaHelper::AddMissingComponent(go, runner);
  engine::Component* b = XLuaHelper::AddMissingComponent(go, runner);
  EXPECT_EQ(a, b);
  // The component was created from a host type, so the cast confirms that its real C++ class is
  // the expected one.
  EXPECT_NE(dynamic_cast<CoroutineRunner*>(a), nullptr);
  // The script names the component once by type and once by string; both must lead to the
  // component already on the object.
  Run("local go = host.engine.GameObject.Find('Holder')\n"
      "same = host.XLuaHelper.AddMissingComponent(go, host.CoroutineRunner) == "
      "host.XLuaHelper.AddMissingComponent(go, 'CoroutineRunner')");
  EXPECT_EQ(Eval("same"), "true");
  // Four calls in all, two from C++ and two from the script, have left one component.
  EXPECT_EQ(go->GetComponents<CoroutineRunner>().size(), 1u);
}

TEST_F(ScriptHelpers, CoroutineRunnerWaitsThenCallsBack) {
  // Each mark notes the frame in which its callback ran, and the four waits cover nil, a number of
  // seconds, a Lua coroutine and a condition function. The coroutine yields three times and so
  // needs a fourth resume to end. With one resume per frame and the end in frame 3, the first
  // resume falls before frame 1.
  Run(R"(
    runner = host.XLuaHelper.AddMissingComponent(host.engine.GameObject('Runner'), host.CoroutineRunner)
    log = {}
    local function mark(s) return function() log[#log + 1] = s .. '@' .. host.engine.Time.frameCount end end
    runner:YieldAndCallback(nil, mark('frame'))
    runner:YieldAndCallback(0.05, mark('delay'))
    local steps = 0
    runner:YieldAndCallback(coroutine.create(function() for i = 1, 3 do steps = i coroutine.yield() end end), mark('routine'))
    flag = false
    runner:YieldAndCallback(function() return flag end, mark('cond'))
  )");
  stepper.Step(5);
  // Set after frame 5, so the condition is first seen true in frame 6. The second step would show
  // a repeated callback, and the log must hold just one.
  Run("flag = true");
  stepper.Step(2);
  EXPECT_EQ(Eval("table.concat(log, ' ')"), "frame@1 delay@3 routine@3 cond@6");
  EXPECT_NE(ErrorOf("runner:YieldAndCallback(nil, nil)").find("function expected"), std::string::npos);

  // A host routine nests and ends before the callback runs.
  auto* runner = engine::GameObject::Find("Runner")->GetComponent<CoroutineRunner>();
  std::vector<std::string> order;
  // The coroutine reaches its capture through the lambda object, so the lambda must stay alive
  // until the routine has ended. Hence it is a named local and not a temporary inside the call.
  auto nested = [&order]() -> engine::Routine {
    order.push_back("nested start");
    co_await engine::NextFrame{};
    co_await engine::NextFrame{};
    order.push_back("nested end");
  };
  runner->YieldAndCallback(CoroutineRunner::Wait::Nested(nested()), Callback<>([&] { order.push_back("callback"); }));
  // Enough frames for the two NextFrame waits and the callback that follows them.
  stepper.Step(3);
  EXPECT_EQ(order, (std::vector<std::string>{"nested start", "nested end", "callback"}));
}

TEST_F(ScriptHelpers, PumpCallsBoundFunctionsAndLogsErrorsPerFrame) {
  Run(R"(
    calls, last = 0, nil
    function Update(dt, unscaled) calls = calls + 1; last = unscaled; if calls >= 3 then error('update broke') end end
  )");
  auto* pump = engine::GameObject::Create("Pump")->AddComponent<LuaUpdater>();
  // Binds the global functions that exist at this moment. Only Update is defined so far, so the
  // other two stay unbound.
  pump->OnInit(env.get());
  EXPECT_TRUE(pump->HasUpdate());
  EXPECT_FALSE(pump->HasLateUpdate());
  EXPECT_FALSE(pump->HasFixedUpdate());
  stepper.set_step(0.25);
  stepper.Step(4);
  // The script raises its error after counting, so frames 3 and 4 are counted as well. A failing
  // Update does not stop the pump from calling it in the next frame.
  EXPECT_EQ(Eval("calls"), "4");
  EXPECT_EQ(Eval("last"), "0.25");
  // One entry for each failing frame, 3 and 4, with no merging of equal messages. The 3 in the
  // text is the line inside the chunk, whose first line is empty; moving the function within the
  // chunk changes it.
  EXPECT_EQ(CountLogged("luaUpdate err : [string \"chunk\"]:3: update broke\nstack traceback:"), 2);

  // Rebinding reads the globals again; after OnDispose nothing is called.
  Run("function LateUpdate() late = (late or 0) + 1 end function FixedUpdate(step) fixed = step end");
  pump->Restart(env.get());
  stepper.Step(1);
  EXPECT_EQ(Eval("late"), "1");
  // The fixed step of 0.02 is a float. Widened to a Lua number and printed with 14 digits, it
  // shows the float's rounding.
  EXPECT_EQ(Eval("fixed"), "0.019999999552965");
  pump->OnDispose();
  stepper.Step(3);
  // Four calls before Restart and one after it; the three frames after OnDispose add none.
  EXPECT_EQ(Eval("calls"), "5");
  EXPECT_EQ(Eval("late"), "1");
  // OnDispose must also give back its references to the Lua functions, or they would keep counting
  // against the environment.
  EXPECT_EQ(env->LiveReferences(), 0u);
}

TEST_F(ScriptHelpers, ScriptMessengerRoundTrip) {
  // The first CreateDelegate comes before the type is registered and must give nil. Its function
  // is never called, so print will do. The handler is kept in a global because RemoveListener
  // needs the same delegate again.
  Run(R"(
    M = host.XLuaMessenger
    got = {}
    assert(M.CreateDelegate('ScriptMessengerRoundTrip', print) == nil)
    M.MessageNameTypeMap:Set('ScriptMessengerRoundTrip', host.XLuaHelper.MakeGenericCallbackType('Int32', 'String'))
    handler = M.CreateDelegate('ScriptMessengerRoundTrip', function(n, s) got[#got + 1] = math.type(n) .. n .. s end)
    M.AddListener('ScriptMessengerRoundTrip', handler)
    M.Broadcast('ScriptMessengerRoundTrip', 3.0, 42)
    M.Broadcast('ScriptMessengerRoundTrip', 2.5, 'x')
  )");
  // The first entry joins "integer", 3 and "42": 3.0 arrived as an integer and 42 as text. In the
  // second, 2.5 was rounded to 2.
  EXPECT_EQ(Eval("table.concat(got, ' ')"), "integer342 integer2x");
  EXPECT_TRUE(Logged("You should register eventType : ScriptMessengerRoundTrip first!"));
  EXPECT_EQ(Eval("host.MessageName.MN_TEST_MSG"), "TestMsg");
  EXPECT_EQ(Eval("M.CastType('Int16', '12') + 1"), "13");

  // A failing script handler: logged with the arguments, raised to the broadcaster as the signature error.
  Run("bad = M.CreateDelegate('ScriptMessengerRoundTrip', function() error('handler broke') end)\n"
      "M.AddListener('ScriptMessengerRoundTrip', bad)");
  // The sender sees only the general signature error, even though the argument types were fine.
  // The script's own message and the arguments have to be read from the log.
  const std::string err = ErrorOf("M.Broadcast('ScriptMessengerRoundTrip', 1, 'y')");
  EXPECT_NE(err.find("Broadcasting message \"ScriptMessengerRoundTrip\" but listeners have a different signature than "
                     "the broadcaster."),
            std::string::npos)
      << err;
  EXPECT_TRUE(Logged("handler broke"));
  // The log shows the arguments as they were sent: 1 is still Int64, not the Int32 of the
  // parameter.
  EXPECT_TRUE(Logged(":arg1 = 1, typeof(arg1) = Int64, arg2 = y, typeof(arg2) = String"));
  Run("M.RemoveListener('ScriptMessengerRoundTrip', bad); M.RemoveListener('ScriptMessengerRoundTrip', handler)");
  EXPECT_EQ(Messenger::Find("ScriptMessengerRoundTrip"), nullptr);
}

// Each row: the parameter type registered for an event, the script value broadcast, and what the script
// handler sees (its text form and Lua type).
TEST_F(ScriptHelpers, ScriptHandlersReceiveConvertedValues) {
  // Each type gets its own event name, and the listener is removed after one broadcast. Host
  // values such as Decimal are userdata and give their text through ToString. math.type answers
  // nil for anything but a number, so the suffix then falls back to type.
  Run(R"(
    M = host.XLuaMessenger
    function Check(typeName, value)
      local ev = 'Values.' .. typeName
      M.MessageNameTypeMap:Set(ev, host.XLuaHelper.MakeGenericCallbackType(typeName))
      local seen
      local h = M.CreateDelegate(ev, function(v) seen = v end)
      M.AddListener(ev, h)
      M.Broadcast(ev, value)
      M.RemoveListener(ev, h)
      local text = type(seen) == 'userdata' and seen:ToString() or tostring(seen)
      return text .. ':' .. (math.type(seen) or type(seen))
    end
  )");
  struct Row {
    const char* type;
    const char* value;
    const char* seen;
  };
  // The value column is Lua source, so 12 is a number and 'A' a string. A Char reaches the script
  // as its code, 65 for 'A', and the integer 3 sent to a Double comes back as 3.0.
  const Row rows[] = {
      {"Int32", "7.0", "7:integer"},
      {"Double", "3", "3.0:float"},
      {"Single", "0.25", "0.25:float"},
      {"String", "12", "12:string"},
      {"Boolean", "'false'", "false:boolean"},
      {"Char", "'A'", "65:integer"},
      {"UInt64", "'18'", "18:integer"},
      {"Decimal", "2.5", "2.5:userdata"},
      {"TimeSpan", "host.TimeSpan.FromSeconds(90)", "00:01:30:userdata"},
      {"Guid", "host.Guid.Parse('0f8fad5b-d9cb-469f-a165-70867728950e')",
       "0f8fad5b-d9cb-469f-a165-70867728950e:userdata"},
      {"DateTime", "'2024-01-02'", "2024-01-02 00:00:00:userdata"},
      {"Object", "{}", "table"},
  };
  for (const Row& r : rows) {
    const std::string got = Eval(std::string("Check('") + r.type + "', " + r.value + ")");
    // The text of a table contains its address, which changes between runs, so only the type
    // suffix can be compared.
    if (std::string(r.type) == "Object") {
      EXPECT_NE(got.find(":table"), std::string::npos) << got;
    } else {
      EXPECT_EQ(got, r.seen) << r.type;
    }
  }
}

TEST_F(ScriptHelpers, SceneLoadClearsAllButPermanentEvents) {
  Callback<> h([] {});
  // Both events share one handler, so the permanent mark is the only difference between them.
  Messenger::AddListener("SceneLoad.keep", h);
  Messenger::AddListener("SceneLoad.drop", h);
  Messenger::MarkAsPermanent("SceneLoad.keep");
  ASSERT_NE(Messenger::messengerHelper(), nullptr);
  player.LoadScene("Next");
  // The step lets the scene load take effect; the events are checked only after it.
  stepper.Step(1);
  EXPECT_NE(Messenger::Find("SceneLoad.keep"), nullptr);
  EXPECT_EQ(Messenger::Find("SceneLoad.drop"), nullptr);
  EXPECT_NE(engine::GameObject::Find("MessengerHelper"), nullptr);  // the helper survived the load
}

}  // namespace
