// Failures raised inside the socket client and turned into result codes at its edges.
//   ObjectClosedError: an operation used a socket (or wait object) that had already been closed.
//   SocketFailure:     any other failure of the socket layer; the text says what happened.
// Both carry their message in what(); neither ever leaves the client's public operations.
#pragma once

#include <stdexcept>
#include <string>

namespace Networks {

class ObjectClosedError : public std::runtime_error {
 public:
  explicit ObjectClosedError(const std::string& msg) : std::runtime_error(msg) {}
};

class SocketFailure : public std::runtime_error {
 public:
  explicit SocketFailure(const std::string& msg) : std::runtime_error(msg) {}
};

}  // namespace Networks
