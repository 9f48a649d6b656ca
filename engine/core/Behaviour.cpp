/*
 * Hands a behaviour's coroutines and timers to the player, passing the behaviour itself as owner
 * so they can later be ended together. Starting needs a player and a live behaviour, and a
 * coroutine also needs an active object. Stopping does nothing when there is no player.
 */
#include "engine/core/Behaviour.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/RoutineState.h"

namespace engine {

void Behaviour::RefreshActiveAndEnabled() {
  activeAndEnabled_ = enabled_ && !IsDestroyed() && gameObject() && gameObject()->activeInHierarchy();
}

Coroutine Behaviour::StartCoroutine(Routine routine) {
  // From here the raw handle belongs to this function, which must pass it to the player or destroy
  // it, or the coroutine frame leaks.
  Routine::handle_type h = routine.release();
  if (!h) return {};
  if (IsDestroyed() || !player_ || !gameObject() || !gameObject()->activeInHierarchy()) {
    Console::Write(LogType::Error,
                   "Coroutine couldn't be started because the game object '" + name() + "' is inactive!");
    h.destroy();
    return {};
  }
  Coroutine c;
  c.state_ = player_->StartRoutine(this, h);
  return c;
}

void Behaviour::StopCoroutine(const Coroutine& coroutine) {
  auto s = coroutine.state_.lock();
  // The state is held weakly, so a handle whose state is gone is ignored, as is one started by
  // another behaviour.
  if (s && s->owner == this && player_) player_->StopRoutine(s.get());
}

void Behaviour::StopAllCoroutines() {
  if (player_) player_->StopRoutinesOf(this);
}

TimerId Behaviour::Invoke(std::function<void()> fn, double delaySeconds) {
  // 0 means that nothing was scheduled.
  if (!player_ || IsDestroyed()) return 0;
  return player_->timers().Delay(delaySeconds, std::move(fn), this);
}

TimerId Behaviour::InvokeRepeating(std::function<void()> fn, double firstSeconds, double intervalSeconds) {
  if (!player_ || IsDestroyed()) return 0;
  return player_->timers().Repeat(firstSeconds, intervalSeconds, std::move(fn), this);
}

void Behaviour::CancelInvoke(TimerId id) {
  if (player_) player_->timers().Cancel(id);
}

void Behaviour::CancelInvoke() {
  if (player_) player_->timers().CancelOwned(this);
}

bool Coroutine::isRunning() const {
  auto s = state_.lock();
  return s && !s->finished && !s->stopped;
}

}  // namespace engine
