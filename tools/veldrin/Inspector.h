// Inspector: the live view of a running client in a browser (`veldrin run --inspect PORT`, `veldrin
// exec --inspect PORT`). An HTTP server on 127.0.0.1 only, on threads of its own, serves
//   /            one self-contained page that polls /state.json a few times a second and draws it;
//   /state.json  the state as JSON (doc/inspector.md).
// The server never touches the framework: it hands out the newest copy of the state, which the main
// thread makes in Present at most every copyInterval seconds, and only while someone has asked for one
// within the last watchWindow seconds; with nobody looking a frame pays one clock read and one store.
// Bounds: loopback only, requests whose Host is not this address are refused (403, so a page of another
// site cannot read it through a renamed address), GET and HEAD only (405 otherwise, before any body is
// read; a body is never used, and kMaxBodyBytes caps what the library would read of one), headers and
// target up to the HTTP library's 8 KiB each (400 past that), kWorkers connections
// served at once and kMaxConnections accepted in all (the rest are answered 503 and closed), read and
// write time limits of kIoTimeoutSeconds, keep-alive connections closed after kIoTimeoutSeconds idle.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <CLI/CLI.hpp>

#include "tools/veldrin/InspectorState.h"

namespace httplib {
class Server;
}
namespace engine {
class Player;
}

namespace veldrin_tool {

class Inspector {
 public:
  static constexpr int kWorkers = 4;
  static constexpr int kMaxConnections = 16;
  static constexpr std::size_t kMaxBodyBytes = 1024;
  static constexpr int kIoTimeoutSeconds = 2;
  static constexpr double kCopyInterval = 0.2;  // seconds between copies while someone looks
  static constexpr double kWatchWindow = 2.0;   // seconds a request keeps the copies coming

  Inspector();
  ~Inspector();
  Inspector(const Inspector&) = delete;
  Inspector& operator=(const Inspector&) = delete;

  // Listens on 127.0.0.1:port (0: a free port) and starts serving. False, with `error` set, when the
  // port cannot be had.
  bool Start(int port, std::string& error);
  // Stops serving and joins the server's threads; Start may follow. The destructor calls it.
  void Stop();
  int port() const { return port_; }
  std::string url() const;

  InspectorState& state() { return state_; }

  // Main thread, once per frame (at its end): records the frame time and makes a copy when one is due.
  void Present(double frameSeconds, std::chrono::steady_clock::time_point now);
  // Adds a present listener to the player that calls Present with the frame's time so far; Detach
  // removes it. One player at a time.
  void Attach(engine::Player& player);
  void Detach();

  // The newest copy, for the server threads; waits up to `wait` for a copy younger than `fresh` while
  // the one there is older (frames may not be running: the answer is then the older copy, or null).
  std::shared_ptr<const std::string> Copy(std::chrono::steady_clock::duration fresh,
                                          std::chrono::steady_clock::duration wait);
  // Copies made so far (a test or a bench reads whether the frame paid for one).
  std::uint64_t copies() const { return copies_.load(); }
  // Connections accepted and not yet closed (queued or being served).
  int connections() const { return connections_.load(); }

 private:
  class Server;
  using Clock = std::chrono::steady_clock;

  InspectorState state_;
  std::unique_ptr<Server> server_;
  std::thread thread_;
  int port_ = 0;
  engine::Player* player_ = nullptr;
  int listener_ = 0;

  std::atomic<std::int64_t> lastLook_{0};  // steady-clock ticks of the last state request; 0: none
  Clock::time_point lastCopy_{};
  std::atomic<std::uint64_t> copies_{0};
  std::atomic<int> connections_{0};
  std::mutex copyLock_;
  std::condition_variable copyMade_;
  std::shared_ptr<const std::string> copy_;
  Clock::time_point copyTime_{};
  Clock::time_point started_ = Clock::now();
};

// The page served at "/": markup, style and script in one document, nothing fetched from elsewhere.
const char* InspectorPage();

// The --inspect PORT option of a command (0: a free port; negative, the default: no inspector).
void AddInspectOption(CLI::App& command, int& port);
// For a command run: when port >= 0, starts an inspector attached to `player` and prints its address
// ("inspector: http://127.0.0.1:PORT/"). Null when none was asked for, and null with `failed` set when
// the port cannot be had (printed on stderr after "<tool>: "). Destroy it before the player.
std::unique_ptr<Inspector> StartInspector(engine::Player& player, int port, const char* tool, bool& failed);

}  // namespace veldrin_tool
