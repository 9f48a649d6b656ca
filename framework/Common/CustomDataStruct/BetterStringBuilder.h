// BetterStringBuilder: a string builder that avoids allocation in per-frame code: numbers are written
// digit by digit into the buffer, and ToString() answers a cached text when an equal one was produced
// before, so repeated conversions of equal content answer the same text object. Texts are handed out as
// shared pointers to immutable strings: the reference stays valid (and the same object) whatever
// happens to the caches afterwards.
// Caches: LocalOnly uses the builder's own cache, GlobalOnly (= None) a cache shared by all builders,
// Both the local one first and then the global one. Each cache holds at most POOL_SIZE_LIMIT (1000)
// texts and then simply stops growing.
// Float and double appends with a precision p: "-" for a negative value unless every written digit is
// 0; the integer part truncated toward zero; for p > 0 "." and exactly p fraction digits (leading zeros
// kept), rounded half up on the next digit; a carry out of the fraction adds one to the integer part;
// p = 0 writes the integer part rounded on the first fraction digit and no "."; p is clamped to 0..15;
// NaN and infinities are written "NaN", "Infinity", "-Infinity"; magnitudes of 1e18 and more are written
// in fixed notation with p digits.
// One builder per thread; the global cache is main-thread only (no lock).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/Common/CompositeFormat.h"

namespace CustomDataStruct {

enum class BetterStringBuilderBufferType : std::int32_t { None = 0, GlobalOnly = 0, LocalOnly = 1, Both = 2 };

class BetterStringBuilder {
 public:
  using Text = std::shared_ptr<const std::string>;
  static constexpr int POOL_SIZE_LIMIT = 1000;
  static constexpr std::string_view pattern0 = "{0}";
  static constexpr std::string_view pattern1 = "{1}";
  static constexpr std::string_view pattern2 = "{2}";

  explicit BetterStringBuilder(int stringCapacity = 16, int localBufferCapacity = 32,
                               BetterStringBuilderBufferType bufferType = BetterStringBuilderBufferType::LocalOnly);

  // The whole content as a (possibly cached) text; an empty text when the builder is empty.
  Text ToString();
  // Characters [startIndex, startIndex + length) as a (possibly cached) text; std::out_of_range outside.
  Text ToString(int startIndex, int length);

  BetterStringBuilder& Append(std::string_view text) { return (mStringBuilder.append(text), *this); }
  BetterStringBuilder& Append(const std::string& text) { return Append(std::string_view(text)); }
  BetterStringBuilder& Append(const char* text) { return Append(std::string_view(text)); }
  BetterStringBuilder& Append(char c) { return (mStringBuilder.push_back(c), *this); }
  BetterStringBuilder& Append(char c, int repeatCount);
  BetterStringBuilder& Append(bool v) { return Append(v ? std::string_view("True") : std::string_view("False")); }
  BetterStringBuilder& Append(std::uint8_t v) { return AppendUnsigned(v, false); }
  BetterStringBuilder& Append(std::int16_t v) { return AppendSigned(v); }
  BetterStringBuilder& Append(std::uint16_t v) { return AppendUnsigned(v, false); }
  BetterStringBuilder& Append(std::int32_t v) { return AppendSigned(v); }
  BetterStringBuilder& Append(std::uint32_t v) { return AppendUnsigned(v, false); }
  BetterStringBuilder& Append(std::int64_t v) { return AppendSigned(v); }
  BetterStringBuilder& Append(std::uint64_t v) { return AppendUnsigned(v, false); }
  BetterStringBuilder& Append(float v, int precision) { return AppendReal(static_cast<double>(v), precision); }
  BetterStringBuilder& Append(double v, int precision) { return AppendReal(v, precision); }
  // Any other value through its text form.
  template <class T>
  BetterStringBuilder& AppendObject(const T& v) {
    return Append(std::string_view(veldrin::ToText(v)));
  }
  BetterStringBuilder& AppendLine() { return Append('\n'); }
  BetterStringBuilder& AppendLine(std::string_view text) { return Append(text).Append('\n'); }

  // Copies `format`, replacing each "{0}", "{1}", "{2}" by the matching argument; nothing else is a
  // placeholder. Integer arguments are appended digit by digit; text arguments as they are.
  BetterStringBuilder& AppendFormat(std::string_view format, std::string_view arg0);
  BetterStringBuilder& AppendFormat(std::string_view format, std::string_view arg0, std::string_view arg1);
  BetterStringBuilder& AppendFormat(std::string_view format, std::string_view arg0, std::string_view arg1,
                                    std::string_view arg2);
  BetterStringBuilder& AppendFormat(std::string_view format, int arg0);
  BetterStringBuilder& AppendFormat(std::string_view format, int arg0, int arg1);
  BetterStringBuilder& AppendFormat(std::string_view format, int arg0, int arg1, int arg2);

  // Inserting at index 0..Length (std::out_of_range otherwise).
  BetterStringBuilder& Insert(int index, std::string_view text);
  BetterStringBuilder& Insert(int index, char c) { return Insert(index, std::string_view(&c, 1)); }
  BetterStringBuilder& Insert(int index, bool v) { return Insert(index, v ? std::string_view("True") : "False"); }
  BetterStringBuilder& Insert(int index, std::uint8_t v) {
    return InsertNumber(index, [&] { Append(v); });
  }
  BetterStringBuilder& Insert(int index, std::int16_t v) {
    return InsertNumber(index, [&] { Append(v); });
  }
  BetterStringBuilder& Insert(int index, std::uint16_t v) {
    return InsertNumber(index, [&] { Append(v); });
  }
  BetterStringBuilder& Insert(int index, std::int32_t v) {
    return InsertNumber(index, [&] { Append(v); });
  }
  BetterStringBuilder& Insert(int index, std::uint32_t v) {
    return InsertNumber(index, [&] { Append(v); });
  }
  BetterStringBuilder& Insert(int index, std::int64_t v) {
    return InsertNumber(index, [&] { Append(v); });
  }
  BetterStringBuilder& Insert(int index, std::uint64_t v) {
    return InsertNumber(index, [&] { Append(v); });
  }
  BetterStringBuilder& Insert(int index, float v, int precision) {
    return InsertNumber(index, [&] { Append(v, precision); });
  }
  BetterStringBuilder& Insert(int index, double v, int precision) {
    return InsertNumber(index, [&] { Append(v, precision); });
  }

  BetterStringBuilder& Remove(int startIndex, int length);
  BetterStringBuilder& Replace(std::string_view oldValue, std::string_view newValue);
  BetterStringBuilder& Replace(char oldChar, char newChar);
  BetterStringBuilder& Clear() { return (mStringBuilder.clear(), *this); }
  // Copies `count` characters from sourceIndex into destination at destinationIndex (std::out_of_range).
  void CopyTo(int sourceIndex, std::span<char> destination, int destinationIndex, int count) const;
  int EnsureCapacity(int capacity);

  char& operator[](int index) { return mStringBuilder.at(static_cast<std::size_t>(index)); }
  char operator[](int index) const { return mStringBuilder.at(static_cast<std::size_t>(index)); }
  int Capacity() const { return static_cast<int>(mStringBuilder.capacity()); }
  int Length() const { return static_cast<int>(mStringBuilder.size()); }
  // Shortens or pads with "\0" characters.
  void set_Length(int length);
  int MaxCapacity() const { return 0x7FFFFFFF; }
  std::string_view View() const { return mStringBuilder; }

  // ASCII letters only; other characters stay.
  BetterStringBuilder& ToLower();
  BetterStringBuilder& ToUpper();

  bool Equals(std::string_view str) const { return mStringBuilder == str; }
  // The whole content against str[startIndex, startIndex + length) (false when outside str).
  bool Equals(std::string_view str, int startIndex, int length) const;
  // str against the content's part [selfPartStartIndex, + slefPartLength) (false when outside).
  bool PartEquals(std::string_view str, int selfPartStartIndex, int slefPartLength) const;

  // Empties this builder's cache.
  void ClearBuffer() { mLocalBuffer.clear(); }
  int BufferSize() const { return static_cast<int>(mLocalBuffer.size()); }
  BetterStringBuilderBufferType BufferType() const { return mBufferType; }

  // Empties and drops the shared cache (main thread).
  static void Cleanup();
  // Texts in the shared cache (0 when there is none).
  static int GlobalBufferSize();

 private:
  BetterStringBuilder& AppendSigned(std::int64_t v);
  BetterStringBuilder& AppendUnsigned(std::uint64_t v, bool negative);
  BetterStringBuilder& AppendReal(double v, int precision);
  template <class F>
  BetterStringBuilder& InsertNumber(int index, F append) {
    CheckIndex(index);
    const std::size_t before = mStringBuilder.size();
    append();
    // Rotate the appended digits into place.
    std::rotate(mStringBuilder.begin() + index, mStringBuilder.begin() + static_cast<std::ptrdiff_t>(before),
                mStringBuilder.end());
    return *this;
  }
  void CheckIndex(int index) const;
  template <class Arg>
  BetterStringBuilder& Format(std::string_view format, const Arg* args, int count);
  void AppendArg(std::string_view a) { Append(a); }
  void AppendArg(int a) { Append(static_cast<std::int32_t>(a)); }
  Text Lookup(std::string_view part);

  std::string mStringBuilder;
  BetterStringBuilderBufferType mBufferType;
  std::vector<Text> mLocalBuffer;
};

}  // namespace CustomDataStruct
