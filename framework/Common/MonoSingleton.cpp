/*
 * Turns a type's run-time name into the short text used to name a manager's scene object, and
 * finds or makes the parent such objects hang under.
 */
#include "framework/Common/MonoSingleton.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace veldrin {

std::string SimpleClassName(const std::type_info& type) {
  int status = 0;
  // The demangler allocates with malloc, hence std::free; on failure the mangled name is used.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  // Cut template arguments, then every enclosing namespace or class.
  if (const auto angle = name.find('<'); angle != std::string::npos) name.erase(angle);
  // Must follow the template cut: in "a::Pool<b::Item>" the last "::" would otherwise leave
  // "Item>".
  if (const auto colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
  return name;
}

engine::GameObject* BootObject() {
  // An existing object is returned as it is, not marked to outlive scene loads here.
  if (engine::GameObject* boot = engine::GameObject::Find("Boot")) return boot;
  engine::GameObject* boot = engine::GameObject::Create("Boot");
  engine::Object::DontDestroyOnLoad(boot);
  return boot;
}

}  // namespace veldrin
