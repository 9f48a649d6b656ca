// Helpers for the socket client tests: a recorder of everything a client hands to its handlers, and
// pumping loops that stand in for the frame loop (they poll, with generous bounds, never for timing).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/Common/Logger.h"
#include "framework/Networks/HjNetworkBase.h"

namespace nettest {

using Bytes = std::vector<std::uint8_t>;
constexpr std::chrono::milliseconds kBound{10000};

struct Event {
  std::string handler;  // "OnConnect" or "OnClosed"
  std::int32_t result;
  std::string msg;
  bool operator==(const Event&) const = default;
};

inline Event Connected() { return {"OnConnect", 0, "Connect successfully"}; }
inline Event Disconnected() { return {"OnClosed", -5, "Disconnected!"}; }

struct Recorder {
  std::vector<Event> events;
  std::vector<Bytes> packets;
  // Every handler call in order: "packet", "OnConnect" or "OnClosed".
  std::vector<std::string> calls;
  // Extra actions run inside the handlers, after recording.
  std::function<void(Networks::HjNetworkBase*, std::int32_t)> onConnect;
  std::function<void(Networks::HjNetworkBase*, std::int32_t)> onClosed;

  void Attach(Networks::HjNetworkBase& client) {
    client.set_OnConnect([this](Networks::HjNetworkBase* sender, std::int32_t result, const std::string& msg) {
      events.push_back({"OnConnect", result, msg});
      calls.emplace_back("OnConnect");
      if (onConnect) onConnect(sender, result);
    });
    client.set_OnClosed([this](Networks::HjNetworkBase* sender, std::int32_t result, const std::string& msg) {
      events.push_back({"OnClosed", result, msg});
      calls.emplace_back("OnClosed");
      if (onClosed) onClosed(sender, result);
    });
    client.set_ReceivePkgHandle([this](const CustomDataStruct::ByteArray& bytes) {
      packets.emplace_back(bytes.begin(), bytes.end());
      calls.emplace_back("packet");
    });
  }
};

// Calls UpdateNetwork until `done` holds; false when `bound` passed first.
inline bool PumpUntil(Networks::HjNetworkBase& client, const std::function<bool()>& done,
                      std::chrono::milliseconds bound = kBound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    client.UpdateNetwork();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Waits until the client's receive thread has read everything the system holds for it, so the next
// bytes the server sends start a new read.
inline bool WaitUntilRead(Networks::HjNetworkBase& client, std::chrono::milliseconds bound = kBound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    auto socket = client.ClientSocket();
    if (!socket || socket->Available() == 0) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// True when an error report waiting to be posted contains `text`.
inline bool ErrorLogged(const std::string& text) {
  for (const std::string& line : Logger::PendingErrors()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace nettest
