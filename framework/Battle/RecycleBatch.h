// RecycleBatch: the queuing steps of one recycle call, gathered per thread. Recycling a tree visits
// every message (and payload array) of it; instead of taking each pool's lock once per object, the
// pools gather the cleared objects here, each pool's in a lane of its own, and queue them when the
// outermost Recycle on this thread ends: one hold of each pool's lock for all its objects, and one
// hold of the byte-array pool's lock for all the payloads. Each object still meets its pool's limit
// when it is queued, and arrays are zeroed by the byte-array pool as ever. The storage is kept per
// thread, so a warm recycle allocates nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "framework/Battle/ProtoMessage.h"
#include "framework/Common/CustomDataStruct/ByteArray.h"

namespace battle {

class RecycleBatch {
 public:
  // A pool that queues the cleared messages a batch gathered for it.
  class Queue {
   public:
    virtual ~Queue() = default;
    // Queues, in order and under one hold of its lock, as many of `messages` as its limit allows,
    // releasing each one it takes; the others stay and are freed with the batch, after the locks.
    virtual void QueueBatch(std::span<std::unique_ptr<ProtoMessage>> messages) = 0;
  };

  // Opens a batch on this thread for the scope's life (nested scopes join the outer one); the outermost
  // scope's end queues everything gathered.
  class Scope {
   public:
    explicit Scope(RecycleBatch& batch) : batch_(batch) { ++batch_.depth_; }
    ~Scope() {
      if (--batch_.depth_ == 0) batch_.Flush();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    RecycleBatch& batch_;
  };

  static RecycleBatch& Current() {
    thread_local RecycleBatch batch;
    return batch;
  }

  void Add(Queue* pool, std::unique_ptr<ProtoMessage> message) { LaneOf(pool).push_back(std::move(message)); }
  void AddArray(CustomDataStruct::ByteArray&& bytes) { arrays_.push_back(std::move(bytes)); }

 private:
  struct Lane {
    Queue* pool;
    std::vector<std::unique_ptr<ProtoMessage>> messages;
  };

  // The lane of `pool` in this batch, opened when the pool first appears. A tree has a handful of
  // message types, so a short search beats any map.
  std::vector<std::unique_ptr<ProtoMessage>>& LaneOf(Queue* pool) {
    for (std::size_t i = 0; i < used_; ++i)
      if (lanes_[i].pool == pool) return lanes_[i].messages;
    if (used_ == lanes_.size()) lanes_.emplace_back();
    Lane& lane = lanes_[used_++];
    lane.pool = pool;
    return lane.messages;
  }

  void Flush();

  int depth_ = 0;
  std::vector<Lane> lanes_;  // the first used_ belong to the open batch; the rest keep their storage
  std::size_t used_ = 0;
  std::vector<CustomDataStruct::ByteArray> arrays_;
};

}  // namespace battle
