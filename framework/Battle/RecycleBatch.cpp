#include "framework/Battle/RecycleBatch.h"

#include "framework/Common/CustomDataStruct/StreamBufferPool.h"

namespace battle {

void RecycleBatch::Flush() {
  // Each pool, in the order it first appeared, takes all of its messages in one go.
  for (std::size_t i = 0; i < used_; ++i) lanes_[i].pool->QueueBatch(lanes_[i].messages);
  for (std::size_t i = 0; i < used_; ++i) lanes_[i].messages.clear();  // frees what a full pool dropped
  used_ = 0;
  if (!arrays_.empty()) {
    CustomDataStruct::StreamBufferPool::RecycleBuffers(arrays_);
    arrays_.clear();
  }
}

}  // namespace battle
