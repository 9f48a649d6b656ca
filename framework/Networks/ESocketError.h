// ESocketError: the result codes handed to a socket client's connection handlers.
//   NORMAL   (OnConnect) the connection is established.
//   ERROR_1  (OnClosed)  the send thread failed because the socket had already been closed.
//   ERROR_2  (OnClosed)  the send thread failed for any other reason.
//   ERROR_3  (OnConnect) starting a connect failed on an object that was already closed;
//            (OnClosed)  the server closed the connection, or the socket had already been closed.
//   ERROR_4  (OnConnect) starting a connect failed for any other reason;
//            (OnClosed)  the receive thread failed for any other reason, or closing failed.
//   ERROR_5  (OnClosed)  the client was closed locally.
//   ERROR_6  (OnConnect) no connection within the connect timeout.
#pragma once

#include <cstdint>

namespace Networks {

struct ESocketError {
  static constexpr std::int32_t NORMAL = 0;
  static constexpr std::int32_t ERROR_1 = -1;
  static constexpr std::int32_t ERROR_2 = -2;
  static constexpr std::int32_t ERROR_3 = -3;
  static constexpr std::int32_t ERROR_4 = -4;
  static constexpr std::int32_t ERROR_5 = -5;
  static constexpr std::int32_t ERROR_6 = -6;
};

}  // namespace Networks
