// RingQueue<T>: a first-in-first-out queue on one growable ring of slots. Unlike std::deque, a queue
// that is taken from and returned to in turn never allocates once its ring has grown to the largest
// population it held, which keeps the pools allocation-free in steady state.
// Not thread-safe: the owner locks around it.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace CustomDataStruct {

template <class T>
class RingQueue {
 public:
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }

  T& front() { return slots_[head_]; }
  const T& front() const { return slots_[head_]; }

  void push_back(T value) {
    if (count_ == capacity_) Grow();
    slots_[(head_ + count_) & (capacity_ - 1)] = std::move(value);
    ++count_;
  }

  void pop_front() {
    slots_[head_] = T();
    head_ = (head_ + 1) & (capacity_ - 1);
    --count_;
  }

  void clear() {
    while (!empty()) pop_front();
    head_ = 0;
  }

  void swap(RingQueue& other) noexcept {
    std::swap(slots_, other.slots_);
    std::swap(capacity_, other.capacity_);
    std::swap(head_, other.head_);
    std::swap(count_, other.count_);
  }

  // Visits the entries from the oldest to the newest.
  template <class F>
  void ForEach(F&& visit) {
    for (std::size_t i = 0; i < count_; ++i) visit(slots_[(head_ + i) & (capacity_ - 1)]);
  }

 private:
  void Grow() {
    const std::size_t capacity = capacity_ == 0 ? 8 : capacity_ * 2;
    auto slots = std::make_unique<T[]>(capacity);
    for (std::size_t i = 0; i < count_; ++i) slots[i] = std::move(slots_[(head_ + i) & (capacity_ - 1)]);
    slots_ = std::move(slots);
    capacity_ = capacity;
    head_ = 0;
  }

  std::unique_ptr<T[]> slots_;
  std::size_t capacity_ = 0;  // zero or a power of two
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace CustomDataStruct
