/*
 * Pins down the text forms, limits and equality of Decimal, DateTime, TimeSpan and Guid. Each type
 * answers bad input in its own way: Decimal and Guid give an empty result, DateTime falls back to
 * zero ticks, and TimeSpan throws when the tick count would overflow.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "framework/Common/DateTime.h"
#include "framework/Common/Decimal.h"
#include "framework/Common/Guid.h"
#include "framework/Common/TimeSpan.h"

TEST(Decimal, TextPartsAndEquality) {
  // lo is the low 32 bits of the number without its point, and scale is the count of decimals:
  // "+12.50" gives 1250 and 2, so trailing zeros survive.
  struct Case {
    const char* text;
    const char* shown;
    std::uint32_t lo;
    int scale;
    bool negative;
  };
  const Case cases[] = {
      {"0", "0", 0, 0, false},         {"-1.5", "-1.5", 15, 1, true},
      {"0.001", "0.001", 1, 3, false}, {"+12.50", "12.50", 1250, 2, false},
      {"-0", "0", 0, 0, true},
  };
  for (const Case& c : cases) {
    const auto d = Decimal::Parse(c.text);
    ASSERT_TRUE(d) << c.text;
    EXPECT_EQ(d->ToString(), c.shown) << c.text;
    EXPECT_EQ(d->GetBits()[0], c.lo) << c.text;
    EXPECT_EQ(d->Scale(), c.scale) << c.text;
    EXPECT_EQ(d->IsNegative(), c.negative) << c.text;
  }
  // Equality goes by numeric value, not by parts: 150 with scale 2 equals 15 with scale 1, and the
  // sign of zero does not count.
  EXPECT_EQ(*Decimal::Parse("1.50"), *Decimal::Parse("1.5"));
  EXPECT_EQ(*Decimal::Parse("-0"), Decimal(0));
  EXPECT_FALSE(*Decimal::Parse("-1.5") == *Decimal::Parse("1.5"));
  // The last two are one step out of range: 2^96 needs a 97th bit, and 29 decimals exceed the
  // limit of 28.
  for (const char* bad :
       {"", "-", "1.2.3", "1e5", "79228162514264337593543950336", "0.00000000000000000000000000001"}) {
    EXPECT_FALSE(Decimal::Parse(bad)) << bad;
  }
  EXPECT_EQ(Decimal::Parse("79228162514264337593543950335")->GetBits()[2], 0xFFFFFFFFu);
}

TEST(Decimal, DoublesAndBitsValidation) {
  EXPECT_EQ(Decimal::FromDouble(0.1)->ToString(), "0.1");
  EXPECT_EQ(Decimal::FromDouble(-1234.5)->ToString(), "-1234.5");
  EXPECT_EQ(Decimal::FromDouble(1e20)->ToString(), "100000000000000000000");
  EXPECT_FALSE(Decimal::FromDouble(1e30));
  EXPECT_FALSE(Decimal::FromDouble(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_DOUBLE_EQ(Decimal::Parse("-2.25")->ToDouble(), -2.25);
  EXPECT_EQ(Decimal(std::int64_t{-9}).ToString(), "-9");
  // The fourth word holds the scale from bit 16 up and the sign in its top bit. Scale 29 is too
  // large, and 1u sets a bit that belongs to neither.
  EXPECT_FALSE(Decimal::FromBits({1, 0, 0, 29u << 16}));
  EXPECT_FALSE(Decimal::FromBits({1, 0, 0, 1u}));
  EXPECT_TRUE(Decimal::FromBits({1, 0, 0, (28u << 16) | 0x80000000u}));
}

TEST(DateTime, CalendarFieldsAndText) {
  const DateTime d(2024, 2, 29, 13, 5, 9, 250, DateTimeKind::Utc);
  EXPECT_EQ(d.Year(), 2024);
  EXPECT_EQ(d.Month(), 2);
  EXPECT_EQ(d.Day(), 29);
  EXPECT_EQ(d.Hour(), 13);
  EXPECT_EQ(d.Millisecond(), 250);
  // A tick is 100 ns, so the fraction has seven digits; it is left out when zero.
  EXPECT_EQ(d.ToString(), "2024-02-29 13:05:09.2500000");
  EXPECT_EQ(DateTime(1970, 1, 1).Ticks(), DateTime::UnixEpochTicks);
  EXPECT_EQ(DateTime(2023, 2, 29).Ticks(), 0);  // no such day
  EXPECT_EQ(DateTime(9999, 12, 31, 23, 59, 59).Year(), 9999);
  EXPECT_EQ(DateTime(1, 1, 1).ToString(), "0001-01-01 00:00:00");
  EXPECT_EQ((DateTime(2000, 3, 1) - DateTime(2000, 2, 28)).Days(), 2);
  EXPECT_GT(DateTime::UtcNow().Year(), 2020);
}

TEST(TimeSpan, ComponentsAndText) {
  // Three arguments are hours, minutes and seconds; with four or five, days come first.
  EXPECT_EQ(TimeSpan(1, 2, 3, 4, 5).ToString(), "1.02:03:04.0050000");
  EXPECT_EQ(TimeSpan(0, 0, 30).ToString(), "00:00:30");
  EXPECT_EQ((-TimeSpan(1, 30, 0)).ToString(), "-01:30:00");
  EXPECT_DOUBLE_EQ(TimeSpan::FromMilliseconds(1.5).TotalMilliseconds(), 1.5);
  EXPECT_EQ(TimeSpan(0, 25, 0, 0).Days(), 1);
  // Durations a script may ask for that no tick count holds.
  for (double s : {1e300, -1e300, std::nan(""), 922337203686.0, -922337203686.0}) {
    // At 10,000,000 ticks a second, a signed 64-bit count ends near 922337203685.48 seconds, so
    // 922337203686 is just too much, while -1e11 below still fits.
    EXPECT_THROW(TimeSpan::FromSeconds(s), std::overflow_error) << s;
  }
  EXPECT_EQ(TimeSpan::FromSeconds(-1e11).Ticks(), -1000000000000000000LL);
}

TEST(Guid, TextRoundTripAndRandomness) {
  const auto g = Guid::Parse("{0123ABCD-4567-89ab-cdef-0123456789AB}");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->ToString(), "0123abcd-4567-89ab-cdef-0123456789ab");
  EXPECT_EQ(g->ToByteArray()[0], 0x01);
  for (const char* bad : {"", "0123abcd-4567-89ab-cdef-0123456789a", "0123abcd_4567-89ab-cdef-0123456789ab",
                          "0123abcg-4567-89ab-cdef-0123456789ab"}) {
    EXPECT_FALSE(Guid::Parse(bad)) << bad;
  }
  const Guid a = Guid::NewGuid(), b = Guid::NewGuid();
  EXPECT_NE(a, b);
  // Index 14 is the first digit of the third group (8 + 1 + 4 + 1), which is 4 in a random GUID.
  EXPECT_EQ(a.ToString()[14], '4');
  EXPECT_TRUE(Guid().IsEmpty());
  EXPECT_EQ(*Guid::Parse(a.ToString()), a);
}
