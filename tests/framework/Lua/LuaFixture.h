// A player and a Lua environment with every exported host type, for the Lua host tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Player.h"
#include "framework/Common/Logger.h"
#include "framework/Launch/LuaExports.h"
#include "framework/Lua/LuaScriptFunction.h"
#include "framework/Lua/Messenger.h"
#include "luabind/LuaEnv.h"
#include "tests/common/FrameStepper.h"
#include "tests/common/LuaTestSupport.h"

class LuaFixture : public ::testing::Test {
 protected:
  LuaFixture() : stepper(player) {
    Logger::ResetReportState();
    LuaExports::RegisterAll(env->State());
  }
  ~LuaFixture() override {
    LuaScriptRef::ReleaseAll(env->State());
    Messenger::DropDeadListeners();
  }

  void Run(const std::string& chunk) { env->DoString(chunk); }
  // The text form (tostring) of `expr`, or "error: " and the message it raises.
  std::string Eval(const std::string& expr) { return testing_support::Eval(env->State(), expr); }
  // The message of the error `chunk` raises (empty when it runs).
  std::string ErrorOf(const std::string& chunk) { return testing_support::ErrorOf(*env, chunk); }
  static bool Logged(const std::string& text) {
    for (const auto& line : Logger::PendingErrors())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  static int CountLogged(const std::string& text) {
    int n = 0;
    for (const auto& line : Logger::PendingErrors())
      if (line.find(text) != std::string::npos) ++n;
    return n;
  }

  engine::Player player;
  testing_support::FrameStepper stepper;
  std::unique_ptr<luabind::LuaEnv> env = std::make_unique<luabind::LuaEnv>();
};
