/*
 * Forwards to the clock of whichever player is current at the moment of the call, so nothing but
 * the process start time is kept here. The setters clamp their input before storing it.
 */
#include "engine/core/Time.h"

#include <algorithm>
#include <chrono>

#include "engine/core/Player.h"

namespace engine {

namespace {
// Set during static initialisation; the steady clock keeps later differences from going backwards
// when the system time is changed.
const auto g_processStart = std::chrono::steady_clock::now();
Player::Clock& C() { return Player::Current().clock(); }
}  // namespace

double Time::deltaTime() { return C().deltaTime; }
double Time::unscaledDeltaTime() { return C().unscaledDeltaTime; }
double Time::time() { return C().time; }
double Time::unscaledTime() { return C().unscaledTime; }
double Time::timeScale() { return C().timeScale; }
void Time::set_timeScale(double scale) { C().timeScale = std::max(0.0, scale); }
double Time::fixedDeltaTime() { return C().fixedDeltaTime; }
// The floor keeps the step positive: passing 0 stores 0.0001.
void Time::set_fixedDeltaTime(double seconds) { C().fixedDeltaTime = std::max(1e-4, seconds); }
double Time::fixedTime() { return C().fixedTime; }
double Time::maximumDeltaTime() { return C().maximumDeltaTime; }
void Time::set_maximumDeltaTime(double seconds) { C().maximumDeltaTime = std::max(1e-4, seconds); }
std::int64_t Time::frameCount() { return C().frameCount; }
double Time::realtimeSinceStartup() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_processStart).count();
}

}  // namespace engine
