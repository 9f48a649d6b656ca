// Callback: the family of result-less handler types taking zero to three arguments, and Delegate, the
// type-erased handler behind them (a host function, a bound host method or a script function).
// A Callback is a cheap shared handle: copies compare equal, two Callbacks made separately from the same
// function do not (so a listener is removed with the very handler that was added). An empty Callback
// does nothing when called. Main thread only when the handler calls into scripts.
// Delegate::Invoke throws std::invalid_argument when the number or the types of the values do not match
// the handler's parameter types exactly ("Parameter count mismatch.", "Object of type ...").
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "framework/Lua/HostType.h"
#include "framework/Lua/HostValue.h"

class Delegate {
 public:
  explicit Delegate(const HostType* type) : type_(type) {}
  virtual ~Delegate() = default;
  Delegate(const Delegate&) = delete;
  Delegate& operator=(const Delegate&) = delete;

  // A Callback or action type.
  const HostType* type() const { return type_; }
  // Calls the handler with values of exactly its parameter types.
  void Invoke(std::span<const HostValue> args) const {
    CheckArguments(args);
    Call(args);
  }
  void CheckArguments(std::span<const HostValue> args) const;
  // A handler as a value of its own type, and back (null for a value that holds no handler).
  static HostValue Box(const std::shared_ptr<const Delegate>& d) {
    return d ? HostValue(std::const_pointer_cast<Delegate>(d), d->type()) : HostValue();
  }
  static std::shared_ptr<const Delegate> Unbox(const HostValue& v) {
    if (v.IsNull() || !v.type()->IsDelegate()) return nullptr;
    const auto& p = v.As<std::shared_ptr<void>>();
    return std::shared_ptr<const Delegate>(p, static_cast<const Delegate*>(p.get()));
  }
  // False for a handler whose script function was released; such handlers are dropped from tables.
  virtual bool Alive() const { return true; }

 protected:
  virtual void Call(std::span<const HostValue> args) const = 0;

 private:
  const HostType* type_;
};
using DelegatePtr = std::shared_ptr<const Delegate>;

// A delegate around a C++ function of the parameter types A...
template <class... A>
class FunctionDelegate final : public Delegate {
 public:
  FunctionDelegate(const HostType* type, std::function<void(A...)> f) : Delegate(type), f_(std::move(f)) {}
  void CallTyped(const A&... a) const { f_(a...); }

 protected:
  void Call(std::span<const HostValue> args) const override { CallAt(args, std::index_sequence_for<A...>{}); }

 private:
  template <std::size_t... I>
  void CallAt([[maybe_unused]] std::span<const HostValue> args, std::index_sequence<I...>) const {
    f_(args[I].template To<std::remove_cvref_t<A>>()...);
  }
  std::function<void(A...)> f_;
};

template <class... A>
class Callback {
  static_assert(sizeof...(A) <= 3, "a Callback takes zero to three arguments");

 public:
  Callback() = default;
  template <class F>
  requires std::is_invocable_v<F&, A...> &&
      (!std::is_same_v<std::remove_cvref_t<F>, Callback>)Callback(F f)  // NOLINT: implicit from a lambda
      : d_(std::make_shared<FunctionDelegate<A...>>(Type(), std::function<void(A...)>(std::move(f)))) {}
  // Wraps a delegate of exactly this Callback type; throws std::invalid_argument otherwise.
  explicit Callback(DelegatePtr d) : d_(std::move(d)) {
    if (d_ && d_->type() != Type())
      throw std::invalid_argument("a " + d_->type()->Name() + " is not a " + Type()->Name());
  }

  static const HostType* Type() {
    const HostType* params[] = {HostType::Of<A>()..., nullptr};
    return HostType::CallbackOf(std::span<const HostType* const>(params, sizeof...(A)));
  }

  void operator()(const A&... a) const {
    if (!d_) return;
    if (auto* f = dynamic_cast<const FunctionDelegate<A...>*>(d_.get())) {
      f->CallTyped(a...);
    } else {
      const HostValue args[] = {HostValue::From(a)..., HostValue()};
      d_->Invoke(std::span<const HostValue>(args, sizeof...(A)));
    }
  }
  explicit operator bool() const { return d_ != nullptr; }
  bool operator==(const Callback& o) const { return d_ == o.d_; }
  const DelegatePtr& delegate() const { return d_; }

 private:
  DelegatePtr d_;
};
