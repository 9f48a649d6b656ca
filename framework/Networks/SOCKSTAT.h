// SOCKSTAT: the connection state of a socket client (HjNetworkBase::getStatus answers it as an int).
#pragma once

#include <cstdint>

namespace Networks {

enum class SOCKSTAT : std::int32_t {
  CLOSED = 0,
  CONNECTING = 1,
  CONNECTED = 2,
};

}  // namespace Networks
