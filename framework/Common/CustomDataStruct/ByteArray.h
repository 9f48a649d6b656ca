// ByteArray: an exact-length, heap-allocated byte buffer; its length is the payload length.
// It is what the framework passes wherever bytes travel: pooled arrays from StreamBufferPool, the
// storage of a StreamBuffer, received and outgoing packets, file contents.
// Ownership: move-only, so an array has one owner at a time (the pool while idle, the taker until it
// gives the array back). Moving keeps the storage where it is, so data() stays the same address.
// A default-constructed array is the null array (isNull(), no storage); ByteArray(0) is an empty,
// non-null array. Not thread-safe: one thread at a time uses one array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace CustomDataStruct {

class ByteArray {
 public:
  ByteArray() = default;
  // `length` zero bytes.
  explicit ByteArray(std::size_t length) : data_(new std::uint8_t[length > 0 ? length : 1]()), size_(length) {}
  ByteArray(ByteArray&& o) noexcept : data_(std::move(o.data_)), size_(o.size_) { o.size_ = 0; }
  ByteArray& operator=(ByteArray&& o) noexcept {
    data_ = std::move(o.data_);
    size_ = o.size_;
    o.size_ = 0;
    return *this;
  }
  ByteArray(const ByteArray&) = delete;
  ByteArray& operator=(const ByteArray&) = delete;

  // A fresh (not pooled) array holding a copy of the bytes.
  static ByteArray CopyOf(std::span<const std::uint8_t> bytes) {
    ByteArray a(bytes.size());
    if (!bytes.empty()) std::memcpy(a.data(), bytes.data(), bytes.size());
    return a;
  }
  static ByteArray CopyOf(std::string_view text) {
    return CopyOf(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  // A fresh array with the same bytes (null stays null).
  ByteArray Clone() const { return isNull() ? ByteArray() : CopyOf(span()); }

  bool isNull() const { return !data_; }
  explicit operator bool() const { return !isNull(); }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  int Length() const { return static_cast<int>(size_); }

  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::uint8_t& operator[](std::size_t i) { return data_[i]; }
  std::uint8_t operator[](std::size_t i) const { return data_[i]; }
  std::uint8_t* begin() { return data(); }
  std::uint8_t* end() { return data() + size_; }
  const std::uint8_t* begin() const { return data(); }
  const std::uint8_t* end() const { return data() + size_; }

  std::span<std::uint8_t> span() { return {data(), size_}; }
  std::span<const std::uint8_t> span() const { return {data(), size_}; }
  operator std::span<std::uint8_t>() { return span(); }
  operator std::span<const std::uint8_t>() const { return span(); }
  // The bytes as text (for example UTF-8 read from a file).
  std::string_view view() const { return {reinterpret_cast<const char*>(data()), size_}; }
  std::string str() const { return std::string(view()); }

  void Fill(std::uint8_t value) {
    if (size_ > 0) std::memset(data(), value, size_);
  }

  friend bool operator==(const ByteArray& a, const ByteArray& b) {
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data(), b.data(), a.size_) == 0);
  }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
};

}  // namespace CustomDataStruct
