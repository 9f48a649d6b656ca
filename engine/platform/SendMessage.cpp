/*
 * Holds posted messages in one queue behind a mutex and hands them to the receivers of objects
 * found by name. Post only appends, while DeliverPosted empties the queue and passes each entry
 * through Send, so direct and posted messages share one lookup and one way of reporting failures.
 * That report set has no lock, which ties Send to the main thread.
 */
#include "engine/platform/SendMessage.h"

#include <deque>
#include <mutex>
#include <set>
#include <utility>

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"

namespace engine {

namespace {

struct Posted {
  std::string object, method, value;
};

std::mutex& QueueLock() {
  static std::mutex m;
  return m;
}
std::deque<Posted>& Queue() {
  static std::deque<Posted> q;
  return q;
}
// Main thread only, like delivery.
std::set<std::string>& Reported() {
  static std::set<std::string> r;
  return r;
}

// Distinct failures remembered; past this many, new ones are no longer reported (a stream of made-up
// names cannot grow the set without bound).
constexpr std::size_t kMaxReported = 1024;

void ReportOnce(std::string_view objectName, std::string_view method, std::string_view what) {
  if (Reported().size() >= kMaxReported) return;
  // The newline keeps the pairs "ab", "c" and "a", "bc" apart. The reason is not in the key, so a
  // second kind of failure for the same pair stays silent.
  std::string key = std::string(objectName) + '\n' + std::string(method);
  if (!Reported().insert(key).second) return;
  Console::LogError("SendMessage " + std::string(method) + " to \"" + std::string(objectName) +
                    "\": " + std::string(what));
}

}  // namespace

bool SendMessage::Send(std::string_view objectName, std::string_view method, const std::string& value) {
  GameObject* object = GameObject::Find(objectName);
  if (object == nullptr) {
    ReportOnce(objectName, method, "no such object");
    return false;
  }
  for (MessageReceiver* receiver : object->GetComponents<MessageReceiver>()) {
    // The first receiver to answer true ends the search; later ones never see the message.
    if (receiver->ReceiveMessage(method, value)) return true;
  }
  ReportOnce(objectName, method, "no component takes this method");
  return false;
}

void SendMessage::Post(std::string objectName, std::string method, std::string value) {
  std::lock_guard g(QueueLock());
  Queue().push_back({std::move(objectName), std::move(method), std::move(value)});
}

std::size_t SendMessage::DeliverPosted() {
  std::deque<Posted> batch;
  {
    std::lock_guard g(QueueLock());
    // Receivers run after the lock is released: one that posts would otherwise lock the mutex
    // twice on its own thread. Its message waits for the next delivery.
    batch.swap(Queue());
  }
  std::size_t taken = 0;
  for (const Posted& m : batch) {
    if (Send(m.object, m.method, m.value)) ++taken;
  }
  return taken;
}

void SendMessage::ResetReported() { Reported().clear(); }

}  // namespace engine
