/*
 * Maps type names to factories in one mutex-guarded table. It is filled with the engine's types on
 * first use, before any lookup or registration, so a later Register can replace one of them.
 */
#include "engine/core/ComponentRegistry.h"

#include <map>
#include <mutex>

#include "engine/core/BuiltinComponents.h"

namespace engine {

namespace {
// Starts out holding the engine's own types, so they need no registration call anywhere.
struct Registry {
  Registry() {
    // Runs while Get() is still building its static, so BuiltinComponents must not call back into
    // the registry.
    for (auto& [name, factory] : BuiltinComponents()) factories[std::move(name)] = std::move(factory);
  }
  std::mutex lock;
  // std::less<> lets find take a string_view without building a string.
  std::map<std::string, ComponentRegistry::Factory, std::less<>> factories;
};
Registry& Get() {
  static Registry r;
  return r;
}
}  // namespace

void ComponentRegistry::Register(std::string typeName, Factory factory) {
  Registry& r = Get();
  std::lock_guard g(r.lock);
  r.factories[std::move(typeName)] = std::move(factory);
}

bool ComponentRegistry::IsRegistered(std::string_view typeName) {
  Registry& r = Get();
  std::lock_guard g(r.lock);
  return r.factories.find(typeName) != r.factories.end();
}

std::shared_ptr<Component> ComponentRegistry::Create(std::string_view typeName) {
  Factory f;
  {
    Registry& r = Get();
    std::lock_guard g(r.lock);
    auto it = r.factories.find(typeName);
    if (it == r.factories.end()) return nullptr;
    // The factory is copied so that it can run after the lock is released; one that itself uses
    // the registry would otherwise deadlock.
    f = it->second;
  }
  return f();
}

std::vector<std::string> ComponentRegistry::Names() {
  Registry& r = Get();
  std::lock_guard g(r.lock);
  std::vector<std::string> out;
  // The map keeps its keys sorted, so the names come out in order.
  for (const auto& [name, f] : r.factories) out.push_back(name);
  return out;
}

}  // namespace engine
