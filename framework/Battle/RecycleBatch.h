// RecycleBatch: the queuing steps of one recycle call, gathered per thread. Recycling a tree visits
// every message (and payload array) of it; instead of taking each pool's lock once per object, the
// pools gather the cleared objects here and queue them when the outermost Recycle on this thread ends:
// one hold of each pool's lock for all its objects, and one hold of the byte-array pool's lock for all
// the payloads. Each object still meets its pool's limit when it is queued, and arrays are zeroed by
// the byte-array pool as ever. The storage is kept per thread, so a warm recycle allocates nothing.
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
  // A pool that queues the cleared messages of a batch that are its own.
  class Queue {
   public:
    virtual ~Queue() = default;
    struct Entry {
      Queue* pool;                            // null once queued (or dropped)
      std::unique_ptr<ProtoMessage> message;  // a dropped message stays here and is freed after the locks
    };
    // Queues, in order and under one hold of its lock, the entries whose pool is this one.
    virtual void QueueBatch(std::span<Entry> entries) = 0;
  };

  // Opens a batch on this thread for the scope's life (nested scopes join the outer one); the outermost
  // scope's end queues everything gathered.
  class Scope {
   public:
    Scope() { ++Current().depth_; }
    ~Scope() {
      RecycleBatch& b = Current();
      if (--b.depth_ == 0) b.Flush();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };

  static RecycleBatch& Current() {
    thread_local RecycleBatch batch;
    return batch;
  }

  void Add(Queue* pool, std::unique_ptr<ProtoMessage> message) { entries_.push_back({pool, std::move(message)}); }
  void AddArray(CustomDataStruct::ByteArray&& bytes) { arrays_.push_back(std::move(bytes)); }

 private:
  void Flush();

  int depth_ = 0;
  std::vector<Queue::Entry> entries_;
  std::vector<CustomDataStruct::ByteArray> arrays_;
};

}  // namespace battle
