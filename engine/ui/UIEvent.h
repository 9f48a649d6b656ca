// UIEvent<Args...>: the listener list of a UI control (a button's press, a slider's change). Listeners
// run in the order they were added. Invoke works on a copy of the list, so a listener may add or
// remove listeners (even all of them) while it runs; the change applies from the next Invoke. A
// listener that throws a std::exception is logged to the console as an exception and the remaining
// listeners still run. Main thread only, like the controls that own it.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Console.h"

namespace engine {

template <class... Args>
class UIEvent {
 public:
  using Listener = std::function<void(Args...)>;

  // Appends a listener; answers an id for RemoveListener (never 0). An empty function is refused (0).
  int AddListener(Listener listener) {
    if (!listener) return 0;
    const int id = ++lastId_;
    listeners_.emplace_back(id, std::move(listener));
    return id;
  }
  // Removes the listener with that id; an unknown id is ignored.
  void RemoveListener(int id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
  }
  void RemoveAllListeners() { listeners_.clear(); }
  int listenerCount() const { return static_cast<int>(listeners_.size()); }

  void Invoke(Args... args) {
    const auto snapshot = listeners_;
    for (const auto& [id, listener] : snapshot) {
      try {
        listener(args...);
      } catch (const std::exception& e) {
        Console::LogException(std::string("UIEvent: a listener threw: ") + e.what());
      }
    }
  }

 private:
  std::vector<std::pair<int, Listener>> listeners_;
  int lastId_ = 0;
};

}  // namespace engine
