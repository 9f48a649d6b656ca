#include "framework/Battle/RecycleBatch.h"

#include "framework/Common/CustomDataStruct/StreamBufferPool.h"

namespace battle {

void RecycleBatch::Flush() {
  // Each pool in the order it first appears takes all of its entries in one go.
  for (Queue::Entry& e : entries_)
    if (e.pool) e.pool->QueueBatch(std::span(&e, entries_.data() + entries_.size()));
  entries_.clear();  // frees what a full pool dropped, outside every lock
  if (!arrays_.empty()) {
    CustomDataStruct::StreamBufferPool::RecycleBuffers(arrays_);
    arrays_.clear();
  }
}

}  // namespace battle
