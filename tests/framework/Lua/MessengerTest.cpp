// The messenger: signatures fixed by the first listener, typed and script broadcasts, conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/Common/Logger.h"
#include "framework/Lua/Messenger.h"
#include "framework/Lua/XLuaMessenger.h"

namespace {

// Looks for a substring in the errors Logger still holds, so the answer covers everything logged
// since the last ResetReportState. Reset first when a check must speak for one step alone.
bool Logged(const std::string& text) {
  for (const auto& line : Logger::PendingErrors())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

class MessengerTest : public ::testing::Test {
 protected:
  // Drops errors a previous test may have left; without this Logged could match an old line.
  void SetUp() override { Logger::ResetReportState(); }
  // Each test uses its own event names: the table lives for the whole process.
  std::string Event(const char* suffix) const {
    // The running test's name is the prefix, so suffix "a" gives
    // "FirstListenerFixesTheSignature.a" in one test and
    // "ChainRunsInOrderAndStopsAtAFailingListener.a" in another.
    return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "." + suffix;
  }
};

TEST_F(MessengerTest, FirstListenerFixesTheSignature) {
  const std::string ev = Event("a");
  int calls = 0;
  Callback<> zero([&] { ++calls; });
  Callback<std::int32_t> one([&](std::int32_t) { ++calls; });
  Messenger::AddListener(ev, zero);
  try {
    // The chain already holds a Callback, so a Callback<Int32> must be refused before the table
    // changes. The count after the next broadcast proves that.
    Messenger::AddListener(ev, one);
    FAIL() << "no ListenerException";
  } catch (const Messenger::ListenerException& e) {
    EXPECT_EQ(std::string(e.what()),
              "Attempting to add listener with inconsistent signature for event type " + ev +
                  ". Current listeners have type Callback and listener being added has type Callback<Int32>");
  }
  Messenger::Broadcast(ev);  // the table kept the first listener only
  EXPECT_EQ(calls, 1);

  try {
    // The same rule holds for the sender: the types of the arguments must match the stored
    // signature, and one Int32 does not match an empty parameter list.
    Messenger::Broadcast(ev, std::int32_t{1});
    FAIL() << "no BroadcastException";
  } catch (const Messenger::BroadcastException& e) {
    EXPECT_EQ(std::string(e.what()),
              "Broadcasting message \"" + ev + "\" but listeners have a different signature than the broadcaster.");
  }

  // The last listener gone, the event is gone, and another signature may start it again.
  Messenger::RemoveListener(ev, zero);
  // An emptied chain must not stay behind as an entry, or its old signature would still block the
  // next AddListener.
  EXPECT_EQ(Messenger::Find(ev), nullptr);
  Messenger::AddListener(ev, one);
  Messenger::Broadcast(ev, std::int32_t{5});
  // Both handlers share the counter. It goes from 1 to 2, so this broadcast reached one handler.
  EXPECT_EQ(calls, 2);
  // A handler of another type cannot be taken off; one that is not in the chain changes nothing.
  EXPECT_THROW(Messenger::RemoveListener(ev, zero), std::invalid_argument);
  // This handler has the right type but was never added. Removal matches the handler itself, not
  // just its signature, so nothing is thrown and the chain keeps its single entry.
  Messenger::RemoveListener(ev, Callback<std::int32_t>([](std::int32_t) {}));
  ASSERT_NE(Messenger::Find(ev), nullptr);
  EXPECT_EQ(Messenger::Find(ev)->chain.size(), 1u);

  Messenger::Broadcast(Event("nobody"), std::string("x"));  // no listeners: nothing happens
}

TEST_F(MessengerTest, ChainRunsInOrderAndStopsAtAFailingListener) {
  const std::string ev = Event("a");
  std::vector<std::string> seen;
  // Writes its name and both arguments into one string, so "ax1" shows who ran and with what.
  Callback<std::string, std::int32_t> a(
      [&](const std::string& s, std::int32_t i) { seen.push_back("a" + s + std::to_string(i)); });
  Callback<std::string, std::int32_t> boom([&](const std::string&, std::int32_t) {
    seen.push_back("boom");
    throw std::runtime_error("listener failed");
  });
  Messenger::AddListener(ev, a);
  Messenger::AddListener(ev, a);  // twice in the chain: called twice
  Messenger::Broadcast(ev, std::string("x"), std::int32_t{1});
  EXPECT_EQ(seen, (std::vector<std::string>{"ax1", "ax1"}));

  Messenger::AddListener(ev, boom);
  // The chain is now a, a, boom, a. The last one is there to show that it is not reached.
  Messenger::AddListener(ev, a);
  seen.clear();
  // A typed broadcast lets the listener's own exception through unchanged, while a broadcast
  // through XLuaMessenger turns a failed call into a BroadcastException.
  EXPECT_THROW(Messenger::Broadcast(ev, std::string("y"), std::int32_t{2}), std::runtime_error);
  EXPECT_EQ(seen, (std::vector<std::string>{"ay2", "ay2", "boom"}));
}

TEST_F(MessengerTest, CleanupKeepsOnlyPermanentEvents) {
  const std::string keep = Event("keep"), drop = Event("drop");
  Callback<> h([] {});
  Messenger::AddListener(keep, h);
  Messenger::AddListener(drop, h);
  Messenger::MarkAsPermanent(keep);
  // Marked twice on purpose: the list of permanent names must hold the event once, as the count
  // below checks.
  Messenger::MarkAsPermanent(keep);
  Messenger::Cleanup();
  EXPECT_NE(Messenger::Find(keep), nullptr);
  EXPECT_EQ(Messenger::Find(drop), nullptr);
  EXPECT_EQ(std::count(Messenger::permanentMessages().begin(), Messenger::permanentMessages().end(), keep), 1);
  // This call removes an event even when it is marked permanent, which Cleanup does not do.
  Messenger::RemovedUIMgrOnBroad(keep);
  EXPECT_EQ(Messenger::Find(keep), nullptr);
}

// CastType: each row converts one script value to a parameter type, or fails (logged, value unchanged).
TEST_F(MessengerTest, CastTypeConversions) {
  using K = HostType::Kind;
  auto T = [](K k) { return HostType::Of(k); };
  struct Row {
    K type;
    HostValue in;
    HostValue out;  // null with fails=true: the input comes back
    bool fails = false;
  };
  const TimeSpan span(0, 1, 2);
  const Guid guid = *Guid::Parse("0f8fad5b-d9cb-469f-a165-70867728950e");
  // Fractions round to the nearest integer and ties go to the even one: 2.5 gives 2, 3.5 gives 4,
  // -2.5 gives -2. The range is checked on the rounded value, so -128.4 fits SByte as -128, but
  // 2147483647.5 becomes 2147483648 and fails for Int32. Text is parsed and not rounded: " -12 "
  // is accepted with its spaces, "1.5" is refused. Null fails for Int32 but stays null for String.
  const Row rows[] = {
      {K::Int32, 3.0, std::int32_t{3}},
      {K::Int32, 2.5, std::int32_t{2}},
      {K::Int32, 3.5, std::int32_t{4}},
      {K::Int32, -2.5, std::int32_t{-2}},
      {K::Int32, std::int64_t{7}, std::int32_t{7}},
      {K::Int32, " -12 ", std::int32_t{-12}},
      {K::Int32, 2147483647.5, {}, true},
      {K::Int32, "1.5", {}, true},
      {K::Int32, "abc", {}, true},
      {K::Int32, HostValue(), {}, true},
      {K::Int32, true, std::int32_t{1}},
      {K::Byte, std::int64_t{255}, std::uint8_t{255}},
      {K::Byte, std::int64_t{256}, {}, true},
      {K::UInt32, std::int64_t{-1}, {}, true},
      {K::SByte, -128.4, std::int8_t{-128}},
      {K::Int64, 0.5, std::int64_t{0}},
      {K::Int64, 1.5, std::int64_t{2}},
      {K::UInt64, "18446744073709551615", std::uint64_t{18446744073709551615u}},
      {K::Int16, std::int64_t{40000}, {}, true},
      {K::Boolean, std::int64_t{0}, false},
      {K::Boolean, " TRUE ", true},
      {K::Boolean, "yes", {}, true},
      {K::Char, "A", char16_t{'A'}},
      {K::Char, std::int64_t{0x4E2D}, char16_t{0x4E2D}},
      {K::Char, "AB", {}, true},
      {K::Char, 1.0, {}, true},
      {K::Double, std::int64_t{3}, 3.0},
      {K::Double, "1.25", 1.25},
      {K::Single, 0.5, 0.5f},
      {K::Decimal, 2.5, *Decimal::Parse("2.5")},
      {K::Decimal, "-0.125", *Decimal::Parse("-0.125")},
      {K::Decimal, "x", {}, true},
      {K::String, std::int64_t{3}, "3"},
      {K::String, 2.5, "2.5"},
      {K::String, true, "True"},
      {K::String, HostValue(), HostValue()},
      {K::DateTime, "2024-02-29 13:14:15", DateTime(2024, 2, 29, 13, 14, 15)},
      {K::DateTime, "2023-02-29", {}, true},
      {K::DateTime, std::int64_t{1}, {}, true},
      {K::TimeSpan, span, span},
      {K::TimeSpan, std::int64_t{5}, {}, true},
      {K::Guid, guid, guid},
      {K::Guid, "0f8fad5b-d9cb-469f-a165-70867728950e", {}, true},
      {K::Object, std::int64_t{5}, std::int64_t{5}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(T(r.type)->Name() + " <- " + r.in.ToString());
    // Reset for each row, because a successful row must show zero pending errors and an earlier
    // failing row has logged one.
    Logger::ResetReportState();
    const HostValue got = XLuaMessenger::CastType(T(r.type), r.in);
    if (r.fails) {
      // A failed cast hands the input back, so the value alone does not tell the caller about the
      // failure; the log entry does.
      EXPECT_EQ(got, r.in);
      // A null input has no type, so the expected text then ends right after "valueObj type : ".
      const std::string tail = "Unknow cast type : " + T(r.type)->Name() +
                               ", valueObj type : " + (r.in.type() ? r.in.type()->Name() : std::string());
      EXPECT_TRUE(Logged(tail));
    } else {
      EXPECT_EQ(got, r.out) << got.ToString();
      EXPECT_EQ(Logger::pendingErrorCount(), 0u);
    }
  }
}

TEST_F(MessengerTest, ScriptBroadcastConvertsThenCalls) {
  const std::string ev = Event("int");
  std::vector<std::int32_t> got;
  Callback<std::int32_t> h([&](std::int32_t v) { got.push_back(v); });
  XLuaMessenger::AddListener(ev, h.delegate());
  XLuaMessenger::Broadcast(ev, 3.0);
  XLuaMessenger::Broadcast(ev, 2.5);
  XLuaMessenger::Broadcast(ev, std::int64_t{9});
  // 3.0 and the Int64 9 convert exactly, while 2.5 becomes 2 by the tie rule of CastType.
  EXPECT_EQ(got, (std::vector<std::int32_t>{3, 2, 9}));

  // Two parameters, one argument: passed unconverted, the call fails, is logged and reported.
  const std::string ev2 = Event("two");
  Callback<std::int32_t, std::string> h2([](std::int32_t, const std::string&) {});
  XLuaMessenger::AddListener(ev2, h2.delegate());
  Logger::ResetReportState();
  try {
    XLuaMessenger::Broadcast(ev2, std::int64_t{1});
    FAIL() << "no BroadcastException";
  } catch (const Messenger::BroadcastException& e) {
    EXPECT_EQ(std::string(e.what()),
              "Broadcasting message \"" + ev2 + "\" but listeners have a different signature than the broadcaster.");
  }
  // The exception carries only the general signature text; the cause and the arguments are in the
  // log. Int64 there shows the value as the sender gave it.
  EXPECT_TRUE(Logged("Parameter count mismatch.:arg1 = 1, typeof(arg1) = Int64"));

  // A conversion that fails passes the value on; the handler then refuses it.
  Logger::ResetReportState();
  EXPECT_THROW(XLuaMessenger::Broadcast(ev2, "x", HostValue(), 2.5), Messenger::BroadcastException);
  // Null appears as an empty value with an empty type name. The handler of this event takes two
  // parameters, so the three arguments differ from it in number too.
  EXPECT_TRUE(Logged("arg1 = x, typeof(arg1) = String, arg2 = , typeof(arg2) = , arg3 = 2.5, typeof(arg3) = Double"));

  XLuaMessenger::Broadcast(Event("nobody"), 1.0);  // no entry: nothing
}

TEST_F(MessengerTest, CreateDelegateNeedsARegisteredHandlerType) {
  // Keeps the arguments of its latest call. The vector is held by plain pointer and must outlive
  // every delegate that can still call this function.
  struct Recorder : ScriptFunction {
    std::vector<HostValue>* seen;
    explicit Recorder(std::vector<HostValue>* s) : seen(s) {}
    void Call(std::span<const HostValue> args) const override { seen->assign(args.begin(), args.end()); }
  };
  std::vector<HostValue> seen;
  auto f = std::make_shared<Recorder>(&seen);
  const std::string ev = Event("reg");
  // The delegate's type comes from the event's entry in MessageNameTypeMap. Without an entry the
  // answer is null plus a log line, not an exception.
  EXPECT_EQ(XLuaMessenger::CreateDelegate(ev, f), nullptr);
  EXPECT_TRUE(Logged("You should register eventType : " + ev + " first!"));

  const HostType* strInt[] = {HostType::Of(HostType::Kind::String), HostType::Of(HostType::Kind::Int32)};
  XLuaMessenger::MessageNameTypeMap()->Set(HostValue(ev), HostValue(HostType::CallbackOf(strInt)));
  DelegatePtr d1 = XLuaMessenger::CreateDelegate(ev, f);
  DelegatePtr d2 = XLuaMessenger::CreateDelegate(ev, f);
  ASSERT_NE(d1, nullptr);
  EXPECT_EQ(d1->type()->Name(), "Callback<String, Int32>");
  XLuaMessenger::AddListener(ev, d1);
  // Each argument has the other kind than its parameter: the integer 12 must arrive as the string
  // "12" and 4.0 as the Int32 4.
  XLuaMessenger::Broadcast(ev, std::int64_t{12}, 4.0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], HostValue("12"));
  EXPECT_EQ(seen[1], HostValue(std::int32_t{4}));
  XLuaMessenger::RemoveListener(ev, d2);  // another handler for the same function: not in the chain
  EXPECT_NE(Messenger::Find(ev), nullptr);
  XLuaMessenger::RemoveListener(ev, d1);
  EXPECT_EQ(Messenger::Find(ev), nullptr);

  const std::string ev3 = Event("notdelegate");
  // An entry that exists but is no delegate type is treated more strictly than a missing one: it
  // throws instead of answering null.
  XLuaMessenger::MessageNameTypeMap()->Set(HostValue(ev3), HostValue(HostType::Of(HostType::Kind::Int32)));
  try {
    XLuaMessenger::CreateDelegate(ev3, f);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "Int32 is not a delegate type");
  }
}

}  // namespace
