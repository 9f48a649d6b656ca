/*
 * Builds lists, dictionaries and arrays from run-time type descriptions, binds a host method found
 * by name to a handler object, and finds or adds a component. The public delegate functions all
 * run through InnerCreateDelegate, which picks the method, asks the maker passed in for an action
 * or Callback type, checks that the two signatures agree and wraps a copy of the method. Nothing
 * is kept between calls.
 */
#include "framework/Lua/XLuaHelper.h"

#include <stdexcept>
#include <string>
#include <typeindex>

#include "VeldrinSettings.h"

namespace {

// A handler over one host method. It holds its own copies of the method record and the target
// pointer, so it does not refer back to the list the method was found in. The target is empty for
// a static method.
class MethodDelegate final : public Delegate {
 public:
  MethodDelegate(const HostType* type, HostType::Method method, std::shared_ptr<void> target)
      : Delegate(type), method_(std::move(method)), target_(std::move(target)) {}

 protected:
  void Call(std::span<const HostValue> args) const override { method_.invoke(target_, args); }

 private:
  HostType::Method method_;
  std::shared_ptr<void> target_;
};

}  // namespace

std::shared_ptr<HostList> XLuaHelper::CreateListInstance(const HostType* itemType) {
  if (!itemType) throw std::invalid_argument("Value cannot be null. (Parameter 'itemType')");
  return std::make_shared<HostList>(itemType);
}

std::shared_ptr<HostDictionary> XLuaHelper::CreateDictionaryInstance(const HostType* keyType,
                                                                     const HostType* valueType) {
  if (!keyType || !valueType) throw std::invalid_argument("Value cannot be null. (Parameter 'keyType')");
  return std::make_shared<HostDictionary>(keyType, valueType);
}

const long long XLuaHelper::MAX_ARRAY_LENGTH = veldrin::settings::kLuaArrayLengthLimit;

std::shared_ptr<HostArray> XLuaHelper::CreateArrayInstance(const HostType* itemType, int itemCount) {
  if (!itemType) throw std::invalid_argument("Value cannot be null. (Parameter 'itemType')");
  // A count equal to the limit is accepted: with the default setting 16,777,216 passes and
  // 16,777,217 throws.
  if (itemCount > MAX_ARRAY_LENGTH) {
    throw std::length_error("array length " + std::to_string(itemCount) + " is above the limit of " +
                            std::to_string(MAX_ARRAY_LENGTH));
  }
  return std::make_shared<HostArray>(itemType, itemCount);
}

const HostType* XLuaHelper::MakeGenericActionType(Types paramTypes) { return HostType::ActionOf(paramTypes); }

const HostType* XLuaHelper::MakeGenericCallbackType(Types paramTypes) { return HostType::CallbackOf(paramTypes); }

// A non-null target decides which type is searched, and the type argument is then ignored; a null
// target asks for a static method of type.
DelegatePtr XLuaHelper::InnerCreateDelegate(const MakeGenericDelegateType& make, const HostType* type,
                                            const HostValue& target, const std::string& methodName, Types paramTypes) {
  const bool bound = !target.IsNull();
  const HostType* search = bound ? target.type() : type;
  if (!search) throw std::invalid_argument("Value cannot be null. (Parameter 'type')");
  const HostType::Method* found = nullptr;
  for (const HostType::Method& m : search->Methods()) {
    if (m.name != methodName) continue;
    // Without parameter types the scan must cover the whole list to notice a second method of that
    // name: Foo() beside Foo(Int32) is ambiguous, although only Foo() takes no arguments. With
    // types given, the first match ends it.
    if (paramTypes.empty()) {
      if (found) throw std::invalid_argument("Ambiguous match found for " + search->Name() + "." + methodName);
      found = &m;
    } else if (m.anyParams || std::equal(m.params.begin(), m.params.end(), paramTypes.begin(), paramTypes.end())) {
      found = &m;
      break;
    }
  }
  if (!found) throw std::invalid_argument("Method " + search->Name() + "." + methodName + " not found");
  // The handler type follows paramTypes, not the method found. An empty list therefore asks for a
  // handler without arguments, and a lone Foo(Int32) found by name is refused below.
  const HostType* delegateType = make(paramTypes);
  const auto& want = delegateType->Arguments();
  const bool fits =
      found->anyParams || std::equal(found->params.begin(), found->params.end(), want.begin(), want.end());
  // isStatic == bound catches both mismatches: a static method with a target, and an instance
  // method without one.
  if (found->isStatic == bound || !fits)
    throw std::invalid_argument("Cannot bind to the target method " + search->Name() + "." + methodName +
                                " because its signature is not compatible with that of the delegate type " +
                                delegateType->Name() + ".");
  std::shared_ptr<void> t;
  if (bound) t = target.As<std::shared_ptr<void>>();
  return std::make_shared<MethodDelegate>(delegateType, *found, std::move(t));
}

DelegatePtr XLuaHelper::CreateActionDelegate(const HostType* type, const std::string& methodName, Types paramTypes) {
  return InnerCreateDelegate(&MakeGenericActionType, type, HostValue(), methodName, paramTypes);
}
DelegatePtr XLuaHelper::CreateActionDelegate(const HostValue& target, const std::string& methodName, Types paramTypes) {
  // Tested here because InnerCreateDelegate reads a null target as a request for a static method
  // and would complain about the type instead.
  if (target.IsNull()) throw std::invalid_argument("Value cannot be null. (Parameter 'target')");
  return InnerCreateDelegate(&MakeGenericActionType, nullptr, target, methodName, paramTypes);
}
DelegatePtr XLuaHelper::CreateCallbackDelegate(const HostType* type, const std::string& methodName, Types paramTypes) {
  return InnerCreateDelegate(&MakeGenericCallbackType, type, HostValue(), methodName, paramTypes);
}
DelegatePtr XLuaHelper::CreateCallbackDelegate(const HostValue& target, const std::string& methodName,
                                               Types paramTypes) {
  if (target.IsNull()) throw std::invalid_argument("Value cannot be null. (Parameter 'target')");
  return InnerCreateDelegate(&MakeGenericCallbackType, nullptr, target, methodName, paramTypes);
}

engine::Component* XLuaHelper::AddMissingComponent(engine::GameObject* go, const HostType* cmpType) {
  if (!go) throw std::invalid_argument("Value cannot be null. (Parameter 'go')");
  if (!cmpType || cmpType->kind() != HostType::Kind::Class)
    throw std::invalid_argument("AddMissingComponent needs a component type");
  for (const auto& c : go->components()) {
    engine::Component* component = c.get();
    // Only the exact run-time type matches, so a component of a derived class does not count. One
    // that is already being destroyed is passed over, and a new one is added.
    if (component && !component->IsDestroying() && std::type_index(typeid(*component)) == cmpType->CppType())
      return component;
  }
  engine::Component* added = go->AddComponent(cmpType->Name());
  if (!added) throw std::invalid_argument(cmpType->Name() + " is not a component type");
  return added;
}
