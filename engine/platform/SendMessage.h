// The engine's send-message mechanism: a text delivered to a named method of a named scene object.
//
// A component takes messages by deriving from MessageReceiver as well as from its engine base and
// answering the method names it knows. Send delivers at once (main thread); Post queues a message from
// any thread (the Android side, the runner's command line) and PlatformPump delivers the queue on the
// main thread once per frame, in posting order. A message for an object that does not exist, or for a
// method that no component of the object takes, is dropped: it is written once per object and method
// to the console as an error (the first 1024 distinct failures) and never stops the frame.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

class MessageReceiver {
 public:
  virtual ~MessageReceiver() = default;
  // Runs `method` with `value`; false when this component has no method of that name.
  virtual bool ReceiveMessage(std::string_view method, const std::string& value) = 0;
};

class SendMessage {
 public:
  // Main thread. `objectName` is found like GameObject::Find (a path when it holds '/'). Answers
  // whether a component took the message.
  static bool Send(std::string_view objectName, std::string_view method, const std::string& value);
  // Any thread: queued for the next delivery.
  static void Post(std::string objectName, std::string method, std::string value);
  // Main thread: delivers what was posted so far. Answers the number of messages taken.
  static std::size_t DeliverPosted();
  // Forgets which failures were already reported (tests).
  static void ResetReported();
};

}  // namespace engine
