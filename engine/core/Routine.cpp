/*
 * Hands control between nested coroutine frames by returning the next handle to run, while
 * RoutineState::current tracks the innermost frame. Awaiting a child links it to its parent and
 * runs it at once; the child's end makes the parent current again.
 */
#include "engine/core/Routine.h"

#include "engine/core/Player.h"
#include "engine/core/RoutineState.h"

namespace engine {

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(handle_type h) noexcept {
  promise_type& p = h.promise();
  RoutineState* s = p.state;
  if (p.continuation) {
    if (s) {
      s->current = p.continuation;
      s->wait = {};
    }
    return p.continuation;
  }
  if (s) s->finished = true;
  // The noop handle returns control to whoever resumed the routine; the outermost frame stays
  // suspended at its end until destroyed.
  return std::noop_coroutine();
}

std::coroutine_handle<> Routine::NestedAwaiter::await_suspend(handle_type parent) noexcept {
  RoutineState* s = parent.promise().state;
  child.promise().state = s;
  child.promise().continuation = parent;
  if (s) {
    s->current = child;
    s->wait = {};
  }
  return child;
}

void ParkRoutine(Routine::handle_type h, RoutineWait wait) {
  RoutineState* s = h.promise().state;
  if (!s) return;
  s->current = h;
  s->wait = wait;
}

double RoutineTime(Routine::handle_type h, bool unscaled) {
  RoutineState* s = h.promise().state;
  const Player& p = s ? *s->player : Player::Current();
  return PlayerTime(p, unscaled);
}

double PlayerTime(const Player& p, bool unscaled) { return unscaled ? p.clock().unscaledTime : p.clock().time; }

}  // namespace engine
