// ComputeBuffer: a block of `count` elements of `stride` bytes handed to shaders. The headless engine
// keeps the bytes; SetData copies them in (at most count * stride bytes are kept). Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace engine {

class ComputeBuffer {
 public:
  ComputeBuffer(int count, int stride)
      : count_(std::max(count, 0)), stride_(std::max(stride, 0)), data_(static_cast<std::size_t>(count_) * stride_) {}

  int count() const { return count_; }
  int stride() const { return stride_; }
  const std::vector<std::uint8_t>& data() const { return data_; }
  void SetData(std::span<const std::uint8_t> bytes) {
    std::copy_n(bytes.begin(), std::min(bytes.size(), data_.size()), data_.begin());
  }

 private:
  int count_;
  int stride_;
  std::vector<std::uint8_t> data_;
};

}  // namespace engine
