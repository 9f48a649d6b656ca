/*
 * Checks messages sent to a game object by name, both directly and from another thread. Send
 * delivers at once and returns whether a receiver took the message, while Post queues it until the
 * next frame of the player.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/platform/PlatformPump.h"
#include "engine/platform/SendMessage.h"

namespace {

class Receiver : public engine::Behaviour, public engine::MessageReceiver {
 public:
  std::vector<std::string> got;
  bool ReceiveMessage(std::string_view method, const std::string& value) override {
    // Returning false marks the method as unknown, which Send passes on and reports.
    if (method != "Take") return false;
    got.push_back(value);
    return true;
  }
};

struct ConsoleErrors {
  std::vector<std::string> lines;
  // The listener captures this and writes to lines, so lines is declared first and the destructor
  // has to unregister it.
  int id = engine::Console::AddLogListener([this](std::string_view text, std::string_view, engine::LogType type) {
    if (type == engine::LogType::Error) lines.emplace_back(text);
  });
  ~ConsoleErrors() { engine::Console::RemoveLogListener(id); }
};

TEST(SendMessage, DeliversToTheNamedMethodAndReportsEachUnknownTargetOnce) {
  engine::Player player;
  // Reported targets are remembered outside the player, so an earlier test could otherwise swallow
  // the errors expected here.
  engine::SendMessage::ResetReported();
  auto* r = engine::GameObject::Create("Listener")->AddComponent<Receiver>();
  ConsoleErrors errors;

  EXPECT_TRUE(engine::SendMessage::Send("Listener", "Take", "a"));
  EXPECT_EQ(r->got, std::vector<std::string>{"a"});

  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(engine::SendMessage::Send("Listener", "Nope", "x"));
    EXPECT_FALSE(engine::SendMessage::Send("Nobody", "Take", "x"));
  }
  // Six failed sends, but one error for each distinct target.
  ASSERT_EQ(errors.lines.size(), 2u);
  EXPECT_NE(errors.lines[0].find("Nope"), std::string::npos);
  EXPECT_NE(errors.lines[1].find("Nobody"), std::string::npos);
  EXPECT_TRUE(player.Step());
}

TEST(SendMessage, PostedFromAnotherThreadArrivesOnTheMainThreadInOrder) {
  engine::Player player;
  auto* r = engine::GameObject::Create("Listener")->AddComponent<Receiver>();
  engine::platform::PlatformPump::Ensure();
  std::thread poster([] {
    for (int i = 0; i < 100; ++i) engine::SendMessage::Post("Listener", "Take", std::to_string(i));
  });
  // Joining first proves that the queue held all 100 messages until the frame.
  poster.join();
  EXPECT_TRUE(r->got.empty());  // nothing before the frame
  player.Step();
  ASSERT_EQ(r->got.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(r->got[i], std::to_string(i));
}

}  // namespace
