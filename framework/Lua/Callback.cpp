/*
 * Checks a delegate's arguments before its handler runs, and wraps script functions as delegates,
 * so that Invoke treats them like C++ handlers.
 */
#include "framework/Lua/Callback.h"

void Delegate::CheckArguments(std::span<const HostValue> args) const {
  const auto& params = type_->Arguments();
  // The count is settled first, so params[i] stays in range below.
  if (args.size() != params.size()) throw std::invalid_argument("Parameter count mismatch.");
  for (std::size_t i = 0; i < args.size(); ++i) {
    const HostType* p = params[i];
    const HostValue& v = args[i];
    // An Object parameter takes any value, null included, because this test comes before the null
    // test.
    if (v.type() == p || p->kind() == HostType::Kind::Object) continue;
    // Null fits every reference parameter; value kinds need a value.
    if (v.IsNull() && !p->IsValueType()) continue;
    throw std::invalid_argument(v.MismatchText(p));
  }
}

#include "framework/Lua/ScriptFunction.h"

namespace {
class ScriptDelegate final : public Delegate {
 public:
  ScriptDelegate(const HostType* type, std::shared_ptr<const ScriptFunction> f) : Delegate(type), f_(std::move(f)) {}

 protected:
  // Passes the values on unchecked, since Invoke has already run CheckArguments.
  void Call(std::span<const HostValue> args) const override { f_->Call(args); }
  bool Alive() const override { return f_->Alive(); }

 private:
  std::shared_ptr<const ScriptFunction> f_;
};
}  // namespace

DelegatePtr ScriptFunction::MakeDelegate(const HostType* delegateType, std::shared_ptr<const ScriptFunction> f) {
  if (!delegateType || !delegateType->IsDelegate())
    throw std::invalid_argument((delegateType ? delegateType->Name() : std::string("null")) +
                                " is not a delegate type");
  return std::make_shared<ScriptDelegate>(delegateType, std::move(f));
}
