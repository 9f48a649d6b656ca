/*
 * Turns a Wait into one coroutine that suspends according to its kind and then calls back. An
 * empty callback is refused before the coroutine starts, so the exception reaches the caller
 * directly and CoBody can use the delegate without a null test.
 */
#include "framework/Lua/CoroutineRunner.h"

#include "framework/Common/Logger.h"

engine::Coroutine CoroutineRunner::YieldAndCallback(Wait toYield, Callback<> callback) {
  if (!callback) throw std::invalid_argument("Value cannot be null. (Parameter 'callback')");
  return StartCoroutine(CoBody(std::move(toYield), std::move(callback)));
}

engine::Routine CoroutineRunner::CoBody(Wait toYield, Callback<> callback) {
  switch (toYield.kind) {
    case Wait::Kind::Frame:
      co_await engine::NextFrame{};
      break;
    case Wait::Kind::Seconds:
      co_await engine::WaitForSeconds{toYield.seconds};
      break;
    case Wait::Kind::Until: {
      auto until = std::move(toYield.until);
      // The captured reference stays valid because the condition lives in the coroutine frame
      // throughout the wait. An empty condition counts as met.
      co_await engine::WaitUntil{[&until] {
        try {
          return !until || until();
        } catch (const std::exception& e) {
          Logger::LogError("CoroutineRunner wait failed : {0}", e.what());
          return true;
        }
      }};
      break;
    }
    case Wait::Kind::Routine:
      co_await std::move(toYield.routine);
      break;
  }
  // A script callback whose environment was closed meanwhile has nothing left to call.
  if (callback.delegate()->Alive()) callback();
}
