#include "framework/Networks/HjSemaphore.h"

namespace Networks {

void HjSemaphore::WaitResource(std::int32_t count) {
  std::unique_lock lock(mResourceObj);
  mSignal.wait(lock, [&] { return mResource >= count; });
  mResource -= count;
}

void HjSemaphore::ProduceResrouce(std::int32_t count) {
  {
    std::lock_guard lock(mResourceObj);
    mResource += count;
  }
  // Every waiter re-tests its own count; waking only one could pick a waiter that needs more units
  // than there are while another could proceed.
  mSignal.notify_all();
}

std::int32_t HjSemaphore::AvailableResource() const {
  std::lock_guard lock(mResourceObj);
  return mResource;
}

}  // namespace Networks
