/*
 * Turns the contents of one growing std::string into shared immutable texts. Appends and edits
 * change only that string; a text is produced when ToString passes the content, or a slice of it,
 * to Lookup, which searches the caches and copies the characters only on a miss. Integers, and
 * reals below 1e18, go through AppendUnsigned, so their digits are written straight into the
 * string. The shared cache is one process-wide vector behind a pointer, created on demand and
 * dropped by Cleanup, after which the next lookup that uses it builds a new one.
 */
#include "framework/Common/CustomDataStruct/BetterStringBuilder.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace CustomDataStruct {

namespace {

using Text = BetterStringBuilder::Text;

// The holder is a function-local static, so it exists from the first call on. The pointer inside
// may be null, before first use and after Cleanup, so code that needs the vector goes through
// EnsureGlobal.
std::unique_ptr<std::vector<Text>>& GlobalBuffer() {
  static std::unique_ptr<std::vector<Text>> buffer;
  return buffer;
}

std::vector<Text>& EnsureGlobal() {
  auto& g = GlobalBuffer();
  if (!g) {
    g = std::make_unique<std::vector<Text>>();
    g->reserve(1024);
  }
  return *g;
}

// One shared text for all empty results. It bypasses the caches, so it takes no slot in them, and
// callers get a non-null pointer even for an empty builder.
const Text& EmptyText() {
  static const Text empty = std::make_shared<const std::string>();
  return empty;
}

// A linear scan comparing length and characters, so a miss costs a pass over the whole cache. The
// returned pointer points into the vector and is invalidated when that vector grows or is cleared;
// Lookup copies the shared pointer out at once for this reason.
const Text* Find(const std::vector<Text>& cache, std::string_view part) {
  for (const Text& t : cache) {
    if (*t == part) return &t;
  }
  return nullptr;
}

bool UsesLocal(BetterStringBuilderBufferType t) {
  return t == BetterStringBuilderBufferType::LocalOnly || t == BetterStringBuilderBufferType::Both;
}
bool UsesGlobal(BetterStringBuilderBufferType t) {
  return t == BetterStringBuilderBufferType::GlobalOnly || t == BetterStringBuilderBufferType::Both;
}

// Powers 10^0 to 10^16. AppendReal reads index p + 1 with p clamped to 15, so the last entry is
// needed; raising the clamp means extending this table.
constexpr std::uint64_t kPow10[] = {1ull,
                                    10ull,
                                    100ull,
                                    1000ull,
                                    10000ull,
                                    100000ull,
                                    1000000ull,
                                    10000000ull,
                                    100000000ull,
                                    1000000000ull,
                                    10000000000ull,
                                    100000000000ull,
                                    1000000000000ull,
                                    10000000000000ull,
                                    100000000000000ull,
                                    1000000000000000ull,
                                    10000000000000000ull};

}  // namespace

// Capacities of zero or less are not errors: the string then keeps its default capacity and the
// local cache reserves 32 slots. Both values are only reservations; the limit on cached texts is
// POOL_SIZE_LIMIT.
BetterStringBuilder::BetterStringBuilder(int stringCapacity, int localBufferCapacity,
                                         BetterStringBuilderBufferType bufferType)
    : mBufferType(bufferType) {
  if (stringCapacity > 0) mStringBuilder.reserve(static_cast<std::size_t>(stringCapacity));
  if (UsesLocal(bufferType))
    mLocalBuffer.reserve(static_cast<std::size_t>(localBufferCapacity > 0 ? localBufferCapacity : 32));
  if (UsesGlobal(bufferType)) EnsureGlobal();
}

Text BetterStringBuilder::Lookup(std::string_view part) {
  if (UsesLocal(mBufferType)) {
    if (const Text* t = Find(mLocalBuffer, part)) return *t;
  }
  if (UsesGlobal(mBufferType)) {
    if (const Text* t = Find(EnsureGlobal(), part)) return *t;
  }
  // The characters are copied here, so the text no longer depends on the builder, whose content
  // may change right after.
  Text made = std::make_shared<const std::string>(part);
  // In Both mode a new text is stored in one cache only. The local one takes it until it holds
  // POOL_SIZE_LIMIT texts, and after that new texts go to the shared one. When no cache has room,
  // the text is still returned, but an equal request later allocates again.
  if (UsesLocal(mBufferType) && static_cast<int>(mLocalBuffer.size()) < POOL_SIZE_LIMIT) {
    mLocalBuffer.push_back(made);
    return made;
  }
  if (UsesGlobal(mBufferType)) {
    auto& g = EnsureGlobal();
    if (static_cast<int>(g.size()) < POOL_SIZE_LIMIT) g.push_back(made);
  }
  return made;
}

Text BetterStringBuilder::ToString() {
  if (mStringBuilder.empty()) return EmptyText();
  return Lookup(mStringBuilder);
}

Text BetterStringBuilder::ToString(int startIndex, int length) {
  // Each int is widened before the addition, so two large values cannot overflow int and slip past
  // the check. A start equal to the size is accepted with length 0.
  if (startIndex < 0 || length < 0 ||
      static_cast<std::size_t>(startIndex) + static_cast<std::size_t>(length) > mStringBuilder.size()) {
    throw std::out_of_range("The start index and length lie outside the builder's content.");
  }
  if (length == 0) return EmptyText();
  return Lookup(
      std::string_view(mStringBuilder).substr(static_cast<std::size_t>(startIndex), static_cast<std::size_t>(length)));
}

// Texts already handed out survive, since their holders share ownership.
void BetterStringBuilder::Cleanup() { GlobalBuffer().reset(); }

int BetterStringBuilder::GlobalBufferSize() {
  const auto& g = GlobalBuffer();
  return g ? static_cast<int>(g->size()) : 0;
}

BetterStringBuilder& BetterStringBuilder::Append(char c, int repeatCount) {
  if (repeatCount > 0) mStringBuilder.append(static_cast<std::size_t>(repeatCount), c);
  return *this;
}

// Writes v in decimal after counting its digits, so the string is resized once and filled
// backwards. For 12345 it writes 45, then 23, then the single digit 1. Zero counts as one digit
// and comes out as "0".
BetterStringBuilder& BetterStringBuilder::AppendUnsigned(std::uint64_t v, bool negative) {
  // The digits go straight into the buffer, two at a time from the least significant end.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  int digits = 1;
  for (std::uint64_t t = v; t >= 10; t /= 10) ++digits;
  // start is the position of the first digit; for a negative value it leaves one slot before it
  // for the sign.
  const std::size_t start = mStringBuilder.size() + (negative ? 1 : 0);
  mStringBuilder.resize(start + static_cast<std::size_t>(digits));
  if (negative) mStringBuilder[start - 1] = '-';
  char* p = mStringBuilder.data() + start + digits;
  while (v >= 100) {
    const unsigned pair = static_cast<unsigned>(v % 100) * 2;
    v /= 100;
    *--p = kPairs[pair + 1];
    *--p = kPairs[pair];
  }
  if (v >= 10) {
    const unsigned pair = static_cast<unsigned>(v) * 2;
    *--p = kPairs[pair + 1];
    *--p = kPairs[pair];
  } else {
    *--p = static_cast<char>('0' + v);
  }
  return *this;
}

// Negating in unsigned arithmetic keeps the smallest int64 defined: its magnitude 2^63 does not
// fit the signed type but does fit uint64.
BetterStringBuilder& BetterStringBuilder::AppendSigned(std::int64_t v) {
  return v < 0 ? AppendUnsigned(0 - static_cast<std::uint64_t>(v), true)
               : AppendUnsigned(static_cast<std::uint64_t>(v), false);
}

BetterStringBuilder& BetterStringBuilder::AppendReal(double v, int precision) {
  if (std::isnan(v)) return Append(std::string_view("NaN"));
  if (std::isinf(v)) return Append(v < 0 ? std::string_view("-Infinity") : std::string_view("Infinity"));
  const int p = precision < 0 ? 0 : (precision > 15 ? 15 : precision);
  const bool negative = v < 0;
  const double a = std::fabs(v);
  // From here on the integer part might not fit uint64. The buffer holds the longest double: a
  // sign, 309 integer digits, the point and 15 decimals.
  if (a >= 1e18) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, p);
    return Append(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
  }
  std::uint64_t whole = static_cast<std::uint64_t>(a);
  // One digit more than requested is extracted, and it decides the rounding. With v = 1.9375 and p
  // = 3, scale is 10000 and frac 9375; the last digit 5 is split off and 937 becomes 938, giving
  // "1.938".
  const std::uint64_t scale = kPow10[p + 1];
  std::uint64_t frac = static_cast<std::uint64_t>((a - static_cast<double>(whole)) * static_cast<double>(scale));
  // Keeps frac below scale, so that after rounding it is at most kPow10[p] and a single carry is
  // enough.
  if (frac >= scale) frac = scale - 1;
  const std::uint64_t last = frac % 10;
  frac /= 10;
  if (last >= 5) ++frac;
  // Rounding filled up the fraction. With 0.96875 and p = 1, frac goes 96, 9, 10, which carries
  // into whole and leaves "1.0". With p = 0 the limit is 1, so any round-up lands in the integer
  // part.
  if (frac >= kPow10[p]) {
    ++whole;
    frac -= kPow10[p];
  }
  // The sign is decided after rounding, so -0.25 with p = 0 gives "0", not "-0".
  AppendUnsigned(whole, negative && (whole != 0 || frac != 0));
  if (p > 0) {
    mStringBuilder.push_back('.');
    const std::size_t start = mStringBuilder.size();
    // Running exactly p times keeps leading zeros. For 1.0625 with p = 2, frac is 6: the loop
    // pushes 6 then 0, and the reversal makes "06".
    for (int i = 0; i < p; ++i) {
      mStringBuilder.push_back(static_cast<char>('0' + frac % 10));
      frac /= 10;
    }
    std::reverse(mStringBuilder.begin() + static_cast<std::ptrdiff_t>(start), mStringBuilder.end());
  }
  return *this;
}

template <class Arg>
BetterStringBuilder& BetterStringBuilder::Format(std::string_view format, const Arg* args, int count) {
  for (std::size_t i = 0; i < format.size(); ++i) {
    // Only a brace, one digit below count and a closing brace match; other text is copied, so
    // "{3}" stays as it is. There is no brace escaping: "{{0}}" yields the argument inside single
    // braces.
    if (format[i] == '{' && i + 2 < format.size() && format[i + 2] == '}' && format[i + 1] >= '0' &&
        format[i + 1] < '0' + count) {
      AppendArg(args[format[i + 1] - '0']);
      i += 2;
    } else {
      mStringBuilder.push_back(format[i]);
    }
  }
  return *this;
}

BetterStringBuilder& BetterStringBuilder::AppendFormat(std::string_view format, std::string_view arg0) {
  const std::string_view a[] = {arg0};
  return Format(format, a, 1);
}
BetterStringBuilder& BetterStringBuilder::AppendFormat(std::string_view format, std::string_view arg0,
                                                       std::string_view arg1) {
  const std::string_view a[] = {arg0, arg1};
  return Format(format, a, 2);
}
BetterStringBuilder& BetterStringBuilder::AppendFormat(std::string_view format, std::string_view arg0,
                                                       std::string_view arg1, std::string_view arg2) {
  const std::string_view a[] = {arg0, arg1, arg2};
  return Format(format, a, 3);
}
BetterStringBuilder& BetterStringBuilder::AppendFormat(std::string_view format, int arg0) {
  const int a[] = {arg0};
  return Format(format, a, 1);
}
BetterStringBuilder& BetterStringBuilder::AppendFormat(std::string_view format, int arg0, int arg1) {
  const int a[] = {arg0, arg1};
  return Format(format, a, 2);
}
BetterStringBuilder& BetterStringBuilder::AppendFormat(std::string_view format, int arg0, int arg1, int arg2) {
  const int a[] = {arg0, arg1, arg2};
  return Format(format, a, 3);
}

// An index equal to the size is valid and means inserting at the end. InsertNumber calls this
// before appending, so a bad index leaves the content untouched.
void BetterStringBuilder::CheckIndex(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) > mStringBuilder.size()) {
    throw std::out_of_range("The index lies outside the builder's content.");
  }
}

BetterStringBuilder& BetterStringBuilder::Insert(int index, std::string_view text) {
  CheckIndex(index);
  mStringBuilder.insert(static_cast<std::size_t>(index), text);
  return *this;
}

BetterStringBuilder& BetterStringBuilder::Remove(int startIndex, int length) {
  if (startIndex < 0 || length < 0 ||
      static_cast<std::size_t>(startIndex) + static_cast<std::size_t>(length) > mStringBuilder.size()) {
    throw std::out_of_range("The start index and length lie outside the builder's content.");
  }
  mStringBuilder.erase(static_cast<std::size_t>(startIndex), static_cast<std::size_t>(length));
  return *this;
}

BetterStringBuilder& BetterStringBuilder::Replace(std::string_view oldValue, std::string_view newValue) {
  // An empty pattern matches at every position, so the loop below would not end.
  if (oldValue.empty()) throw std::invalid_argument("The text to replace must not be empty.");
  std::size_t at = 0;
  while ((at = mStringBuilder.find(oldValue, at)) != std::string::npos) {
    mStringBuilder.replace(at, oldValue.size(), newValue);
    // Skips the inserted text, so a replacement containing the old value is not searched again:
    // replacing "a" by "aa" terminates and doubles each "a".
    at += newValue.size();
  }
  return *this;
}

BetterStringBuilder& BetterStringBuilder::Replace(char oldChar, char newChar) {
  std::replace(mStringBuilder.begin(), mStringBuilder.end(), oldChar, newChar);
  return *this;
}

void BetterStringBuilder::CopyTo(int sourceIndex, std::span<char> destination, int destinationIndex, int count) const {
  // Both ranges are checked before anything is copied, so a failing call leaves destination
  // unchanged.
  if (sourceIndex < 0 || destinationIndex < 0 || count < 0 ||
      static_cast<std::size_t>(sourceIndex) + static_cast<std::size_t>(count) > mStringBuilder.size() ||
      static_cast<std::size_t>(destinationIndex) + static_cast<std::size_t>(count) > destination.size()) {
    throw std::out_of_range("The indexes and count lie outside the arrays.");
  }
  std::copy_n(mStringBuilder.begin() + sourceIndex, count, destination.begin() + destinationIndex);
}

int BetterStringBuilder::EnsureCapacity(int capacity) {
  if (capacity < 0) throw std::out_of_range("The capacity must not be negative.");
  // Only grows the string; a smaller request changes nothing. The result is the actual capacity,
  // which may exceed the one asked for.
  if (static_cast<std::size_t>(capacity) > mStringBuilder.capacity())
    mStringBuilder.reserve(static_cast<std::size_t>(capacity));
  return Capacity();
}

void BetterStringBuilder::set_Length(int length) {
  if (length < 0) throw std::out_of_range("The length must not be negative.");
  mStringBuilder.resize(static_cast<std::size_t>(length), '\0');
}

BetterStringBuilder& BetterStringBuilder::ToLower() {
  for (char& c : mStringBuilder) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return *this;
}

BetterStringBuilder& BetterStringBuilder::ToUpper() {
  for (char& c : mStringBuilder) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return *this;
}

// A range outside str is answered with false instead of an exception, unlike ToString and Remove.
// The whole content must match the slice, so a length different from the builder's gives false.
bool BetterStringBuilder::Equals(std::string_view str, int startIndex, int length) const {
  if (startIndex < 0 || length < 0 ||
      static_cast<std::size_t>(startIndex) + static_cast<std::size_t>(length) > str.size()) {
    return false;
  }
  return std::string_view(mStringBuilder) ==
         str.substr(static_cast<std::size_t>(startIndex), static_cast<std::size_t>(length));
}

// Here the slice is taken from the builder and compared with all of str; a zero-length part inside
// the content equals only an empty str.
bool BetterStringBuilder::PartEquals(std::string_view str, int selfPartStartIndex, int slefPartLength) const {
  if (selfPartStartIndex < 0 || slefPartLength < 0 ||
      static_cast<std::size_t>(selfPartStartIndex) + static_cast<std::size_t>(slefPartLength) > mStringBuilder.size()) {
    return false;
  }
  return std::string_view(mStringBuilder)
             .substr(static_cast<std::size_t>(selfPartStartIndex), static_cast<std::size_t>(slefPartLength)) == str;
}

}  // namespace CustomDataStruct
