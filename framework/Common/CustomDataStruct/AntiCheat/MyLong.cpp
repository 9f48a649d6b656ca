/*
 * Keeps an integer as two differently masked copies plus a check word, which Set rebuilds together
 * under a new key and Get uses to choose the copy to read.
 */
#include "framework/Common/CustomDataStruct/AntiCheat/MyLong.h"

#include <random>

namespace AntiCheat {

namespace {
std::uint64_t NextKey() {
  thread_local std::mt19937_64 gen{std::random_device{}()};
  // Setting the low bit rules out a zero key, so the masked word differs from the value.
  return gen() | 1;
}
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  return x ^ (x >> 33);
}
constexpr std::uint64_t kShadowMask = 0x5DEECE66DA3B9F41ULL;
}  // namespace

void MyLong::Set(std::int64_t value) {
  mKey = NextKey();
  mMasked = static_cast<std::uint64_t>(value) ^ mKey;
  mCheck = Mix(mMasked + mKey);
  mShadow = static_cast<std::int64_t>(static_cast<std::uint64_t>(value) ^ kShadowMask ^ Mix(mKey));
}

bool MyLong::IsIntact() const { return mCheck == Mix(mMasked + mKey); }

std::int64_t MyLong::Get() const {
  if (IsIntact()) return static_cast<std::int64_t>(mMasked ^ mKey);
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(mShadow) ^ kShadowMask ^ Mix(mKey));
}

}  // namespace AntiCheat
