// HjNetworkEvt: one recorded connection event, waiting to be delivered on the main thread.
// `evtHandle` is the handler that was set when the event was recorded; it is called with
// (sender, result, msg) by HjNetworkBase::UpdateNetwork. A plain value; copy freely.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Networks {

class HjNetworkBase;

// A connection handler: (sender, an ESocketError value, message text).
using ConnectionHandler = std::function<void(HjNetworkBase* sender, std::int32_t result, const std::string& msg)>;

struct HjNetworkEvt {
  HjNetworkBase* sender = nullptr;
  std::int32_t result = 0;
  std::string msg;
  ConnectionHandler evtHandle;
};

}  // namespace Networks
