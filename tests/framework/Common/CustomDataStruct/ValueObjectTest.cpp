/*
 * Exercises pooled value boxes: Get puts a value into a box, Value and ToObject read it back, and
 * Release clears the box and puts it in a free queue. The queue and the holder pools are
 * process-wide and shared by the tests, so counts are compared with a reading taken just before,
 * never with fixed numbers. Whoever takes a box with Get has to release it, unless it is passed to
 * the static Value, which does so itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/Common/CustomDataStruct/ValueObject.h"

using namespace CustomDataStruct;

namespace {
// Runs f and gives back the text of an InvalidCastException, so a test can compare the whole
// message. The fallback equals none of the expected messages, and any other exception passes
// through to the test.
template <class F>
std::string ErrorText(F&& f) {
  try {
    f();
  } catch (const InvalidCastException& e) {
    return e.what();
  }
  return "(no error)";
}
}  // namespace

TEST(ValueObject, ReadsBackItsValueAndRejectsOtherTypes) {
  ValueObject* box = ValueObject::Get(5);
  EXPECT_EQ(box->Value<int>(), 5);
  EXPECT_EQ(box->ValueType(), std::type_index(typeid(int)));
  EXPECT_EQ(ErrorText([&] { box->Value<std::uint32_t>(); }), "ExceptedType = <int>, TryGetType = <uint>");
  EXPECT_EQ(std::any_cast<int>(box->ToObject()), 5);
  box->Release();
  // The pointer can still be used because Release queues the box instead of deleting it.
  EXPECT_EQ(ErrorText([&] { box->ToObject(); }), "The value box holds no value.");
}

TEST(ValueObject, DispatchesEveryValueKindAndBoxesTheRest) {
  // The wrapped types matter more than the numbers: without std::int8_t(...) the -1 would be
  // stored as an int and test the wrong kind.
  const std::any values[] = {TimeSpan(1, 2, 3),
                             Guid::NewGuid(),
                             true,
                             char32_t(U'x'),
                             std::int8_t(-1),
                             std::uint8_t(2),
                             std::int16_t(-3),
                             std::uint16_t(4),
                             std::int32_t(-5),
                             std::uint32_t(6),
                             std::int64_t(-7),
                             std::uint64_t(8),
                             9.5f,
                             10.25,
                             *Decimal::Parse("1.5"),
                             DateTime(2020, 1, 2)};
  for (const std::any& v : values) {
    ValueObject* box = ValueObject::Get(v);
    EXPECT_EQ(box->ValueType(), std::type_index(v.type())) << TypeNameOf(v.type());
    EXPECT_EQ(box->ToObject().type(), v.type());
    // TryGet takes a second box for the same value and returns its pointer inside a std::any, so
    // it needs its own Release.
    const std::any tried = ValueObject::TryGet(v);
    ASSERT_EQ(tried.type(), typeid(ValueObject*));
    std::any_cast<ValueObject*>(tried)->Release();
    box->Release();
  }
  // A string is not one of the value kinds. Get boxes it as std::any, yet ToObject gives the
  // string itself, and TryGet returns it unboxed with nothing to release.
  const std::any text = std::string("hello");
  ValueObject* boxed = ValueObject::Get(text);
  EXPECT_EQ(boxed->ValueType(), std::type_index(typeid(std::any)));
  EXPECT_EQ(std::any_cast<std::string>(boxed->ToObject()), "hello");
  boxed->Release();
  EXPECT_EQ(std::any_cast<std::string>(ValueObject::TryGet(text)), "hello");
}

TEST(ValueObject, StaticReadsReleaseTheBoxEvenWhenTheyFail) {
  EXPECT_EQ(ValueObject::Value<int>(std::any(7)), 7);
  ValueObject* box = ValueObject::Get(8);
  const int freeBefore = ValueObject::FreeCount();
  const int holdersBefore = ObjPool<TypeObj<int>>::Instance().FreeCount();
  EXPECT_EQ(ValueObject::Value<int>(std::any(box)), 8);
  EXPECT_EQ(ValueObject::FreeCount(), freeBefore + 1);
  EXPECT_EQ(ObjPool<TypeObj<int>>::Instance().FreeCount(), holdersBefore + 1);

  // Taking this box lowers the free count to freeBefore, and the failed read still releases it,
  // which makes it freeBefore + 1 again.
  ValueObject* other = ValueObject::Get(9);
  EXPECT_EQ(ErrorText([&] { ValueObject::Value<double>(std::any(other)); }),
            "ExceptedType = <int>, TryGetType = <double>");
  EXPECT_EQ(ValueObject::FreeCount(), freeBefore + 1);  // the same box is back in the queue
  EXPECT_EQ(ErrorText([] { ValueObject::Value<int>(std::any(std::string("x"))); }),
            "ExceptedType = <CustomDataStruct::ValueObject>, ObjectType = <string>");

  EXPECT_FALSE(ValueObject::ToObject(std::any()).has_value());
  EXPECT_EQ(std::any_cast<int>(ValueObject::ToObject(std::any(ValueObject::Get(3)))), 3);
  EXPECT_EQ(std::any_cast<double>(ValueObject::ToObject(std::any(2.5))), 2.5);
}

TEST(ValueObject, BoxesAreReusedAndASecondReleaseIsIgnored) {
  ValueObject* a = ValueObject::Get(1);
  a->Release();
  const int free = ValueObject::FreeCount();
  // Queuing the box twice would let two later Get calls share it.
  a->Release();
  EXPECT_EQ(ValueObject::FreeCount(), free);
  // The queue hands out its oldest box first; drain to reach the one released above.
  std::vector<ValueObject*> taken;
  bool reused = false;
  for (int i = 0; i < free; ++i) {
    // The loop takes exactly as many boxes as are free, so a has to turn up if it was queued.
    taken.push_back(ValueObject::Get(std::int64_t{i}));
    reused = reused || taken.back() == a;
  }
  EXPECT_TRUE(reused);
  for (ValueObject* b : taken) b->Release();
}
