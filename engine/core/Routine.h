// Routine: a resumable routine written as a C++20 coroutine, owned by a Behaviour
// (Behaviour::StartCoroutine). A routine runs at once up to its first wait; afterwards the player resumes
// it at most once per frame, after Update, as soon as what it waits for holds. Inside a routine:
//   co_await NextFrame{};                   // (or co_await nullptr) the next frame
//   co_await WaitForSeconds{1.5};           // scaled time; WaitForSecondsRealtime for unscaled
//   co_await WaitUntil{[&] { return x; }};  // a condition, checked once per frame (WaitWhile: negated)
//   co_await op;                            // an operation: std::shared_ptr<T>, Handle<T> or T* where T has
//                                           // `bool isDone() const`; a null or destroyed op counts as done
//   co_await Other();                       // a nested routine: runs at once, continues this one when done
//   co_await coroutine;                     // a Coroutine started elsewhere, until it has ended (any
//                                           // copyable value with isDone() is awaited the same way)
// A wait that already holds when awaited does not suspend (NextFrame and seconds always do).
// A routine ends when its body returns, when it is stopped, or when its behaviour or object is destroyed
// or deactivated; its frame (locals included) is destroyed then. An exception that escapes a routine is
// written to the console as an exception and ends it. A raw T* operation must outlive the wait (pooled
// operations do: their pool keeps them). Main thread only.
#pragma once

#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/core/Handle.h"

namespace engine {

class Player;
class Behaviour;
struct RoutineState;

// Anything that can be polled for completion.
template <class T>
concept AsyncOperation = requires(const T& t) {
  { t.isDone() } -> std::convertible_to<bool>;
};

namespace detail {
template <class X>
struct OperationRef : std::false_type {};
template <AsyncOperation T>
struct OperationRef<std::shared_ptr<T>> : std::true_type {
  using type = T;
};
template <AsyncOperation T>
struct OperationRef<Handle<T>> : std::true_type {
  using type = T;
};
template <AsyncOperation T>
struct OperationRef<T*> : std::true_type {
  using type = T;
};
}  // namespace detail

// The wait a suspended routine is parked on: a check the player calls once per frame.
struct RoutineWait {
  bool (*ready)(const void* ctx, const Player& player) = nullptr;
  const void* ctx = nullptr;
};

class Routine {
 public:
  struct promise_type;
  using handle_type = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(handle_type h) noexcept;
    void await_resume() noexcept {}
  };

  struct NestedAwaiter {
    handle_type child;
    bool await_ready() const noexcept { return !child || child.done(); }
    std::coroutine_handle<> await_suspend(handle_type parent) noexcept;
    void await_resume() const {
      if (child && child.promise().error) std::rethrow_exception(child.promise().error);
    }
  };

  struct promise_type {
    RoutineState* state = nullptr;
    std::coroutine_handle<> continuation;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(handle_type::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }

    template <class A>
    decltype(auto) await_transform(A&& a);
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Routine() {
    if (h_) h_.destroy();
  }

  bool valid() const { return static_cast<bool>(h_); }
  NestedAwaiter operator co_await() && noexcept { return {h_}; }
  NestedAwaiter operator co_await() & noexcept { return {h_}; }

  // Gives up ownership of the coroutine frame (the player takes it).
  handle_type release() { return std::exchange(h_, {}); }

 private:
  explicit Routine(handle_type h) : h_(h) {}
  handle_type h_;
};

// Parks the routine of h on a wait.
void ParkRoutine(Routine::handle_type h, RoutineWait wait);
// Scaled / unscaled time of the player that runs h.
double RoutineTime(Routine::handle_type h, bool unscaled);
double PlayerTime(const Player& p, bool unscaled);

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::handle_type h) noexcept {
    ParkRoutine(h, {[](const void*, const Player&) { return true; }, this});
  }
  void await_resume() const noexcept {}
};

template <bool Unscaled>
struct BasicWaitForSeconds {
  double seconds = 0;
  double until = 0;
  explicit BasicWaitForSeconds(double s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::handle_type h) noexcept {
    until = RoutineTime(h, Unscaled) + seconds;
    ParkRoutine(h, {[](const void* c, const Player& p) {
                      return PlayerTime(p, Unscaled) + 1e-9 >= static_cast<const BasicWaitForSeconds*>(c)->until;
                    },
                    this});
  }
  void await_resume() const noexcept {}
};
using WaitForSeconds = BasicWaitForSeconds<false>;
using WaitForSecondsRealtime = BasicWaitForSeconds<true>;

template <class F, bool Expect>
struct BasicWaitCondition {
  F pred;
  explicit BasicWaitCondition(F f) : pred(std::move(f)) {}
  bool await_ready() { return static_cast<bool>(pred()) == Expect; }
  void await_suspend(Routine::handle_type h) noexcept {
    ParkRoutine(h, {[](const void* c, const Player&) {
                      auto* self = const_cast<BasicWaitCondition*>(static_cast<const BasicWaitCondition*>(c));
                      return static_cast<bool>(self->pred()) == Expect;
                    },
                    this});
  }
  void await_resume() const noexcept {}
};
template <class F>
struct WaitUntil : BasicWaitCondition<F, true> {
  explicit WaitUntil(F f) : BasicWaitCondition<F, true>(std::move(f)) {}
};
template <class F>
WaitUntil(F) -> WaitUntil<F>;
template <class F>
struct WaitWhile : BasicWaitCondition<F, false> {
  explicit WaitWhile(F f) : BasicWaitCondition<F, false>(std::move(f)) {}
};
template <class F>
WaitWhile(F) -> WaitWhile<F>;

// Waits for an operation held as std::shared_ptr<T>, Handle<T> or T*.
template <class Ref>
struct OperationAwaiter {
  Ref op;
  static bool Done(const Ref& r) {
    const auto* p = [&] {
      if constexpr (std::is_pointer_v<Ref>) {
        return r;
      } else {
        return r.get();
      }
    }();
    return p == nullptr || static_cast<bool>(p->isDone());
  }
  bool await_ready() const { return Done(op); }
  void await_suspend(Routine::handle_type h) noexcept {
    ParkRoutine(h,
                {[](const void* c, const Player&) { return Done(static_cast<const OperationAwaiter*>(c)->op); }, this});
  }
  void await_resume() const noexcept {}
};

// A started routine (Behaviour::StartCoroutine); a weak reference that reads as done once it has ended.
class Coroutine {
 public:
  Coroutine() = default;
  bool isRunning() const;
  bool isDone() const { return !isRunning(); }

 private:
  friend class Player;
  friend class Behaviour;
  std::weak_ptr<RoutineState> state_;
};

namespace detail {
template <class X>
struct Held {
  X value;
  const X* get() const { return &value; }
};
}  // namespace detail

template <class A>
decltype(auto) Routine::promise_type::await_transform(A&& a) {
  using X = std::remove_cvref_t<A>;
  if constexpr (detail::OperationRef<X>::value) {
    return OperationAwaiter<X>{std::forward<A>(a)};
  } else if constexpr (AsyncOperation<X> && std::is_copy_constructible_v<X>) {
    return OperationAwaiter<detail::Held<X>>{detail::Held<X>{std::forward<A>(a)}};
  } else if constexpr (std::is_same_v<X, std::nullptr_t>) {
    return NextFrame{};
  } else {
    return std::forward<A>(a);
  }
}

}  // namespace engine
