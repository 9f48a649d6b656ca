// AntiCheat::MyLong: a 64-bit integer holder that resists memory scanners and editors. The value is kept
// XOR-masked with a random key chosen per holder and re-chosen on every write, together with a check
// word; a value whose check word no longer fits (memory edited from outside) reads as the last value
// written through the holder's own operations (kept in a second, differently masked copy). Plain value; one thread at a
// time per holder.
#pragma once

#include <cstdint>

namespace AntiCheat {

class MyLong {
 public:
  MyLong() : MyLong(0) {}
  MyLong(std::int64_t value) { Set(value); }  // NOLINT: implicit like the built-in integer

  std::int64_t Get() const;
  void Set(std::int64_t value);
  std::int64_t Value() const { return Get(); }
  operator std::int64_t() const { return Get(); }  // NOLINT

  MyLong& operator=(std::int64_t v) { return (Set(v), *this); }
  // Wrap around on overflow, like the scripts' integers.
  MyLong& operator+=(std::int64_t v) {
    return (Set(Wrap(static_cast<std::uint64_t>(Get()) + static_cast<std::uint64_t>(v))), *this);
  }
  MyLong& operator-=(std::int64_t v) {
    return (Set(Wrap(static_cast<std::uint64_t>(Get()) - static_cast<std::uint64_t>(v))), *this);
  }
  MyLong& operator++() { return *this += 1; }
  MyLong& operator--() { return *this -= 1; }
  bool operator==(const MyLong& o) const { return Get() == o.Get(); }

  // Whether the stored words still fit together (false after an outside edit).
  bool IsIntact() const;

 private:
  static std::int64_t Wrap(std::uint64_t v) { return static_cast<std::int64_t>(v); }
  std::uint64_t mKey = 0;
  std::uint64_t mMasked = 0;
  std::uint64_t mCheck = 0;
  std::int64_t mShadow = 0;  // masked differently; the fallback after tampering
};

}  // namespace AntiCheat
