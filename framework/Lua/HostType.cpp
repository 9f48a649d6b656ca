/*
 * Builds each type description on first request and answers the same pointer afterwards. The list,
 * dictionary, array, callback and action builders check their arguments and go through Generic,
 * which looks up the kind with the argument pointers; classes are looked up by C++ type instead.
 * Both create new entries through the registry's Add, which makes them findable by name. The
 * registry fills in the primitive kinds while it is constructed, on the first call that reaches
 * it.
 */
#include "framework/Lua/HostType.h"

#include <cxxabi.h>

#include <fmt/format.h>
#include <cstdlib>
#include <deque>
#include <map>
#include <stdexcept>
#include <unordered_map>

struct HostTypeRegistry {
  // A deque, because push_back leaves earlier elements in place: the pointers handed out and those
  // stored in the maps below rely on that.
  std::deque<HostType> all;
  // The kind is part of the key, so Callback<Int32> and Action<Int32> stay two types. Arguments
  // compare by pointer, which is enough because they are interned themselves.
  std::map<std::pair<HostType::Kind, std::vector<const HostType*>>, const HostType*> generics;
  std::unordered_map<std::type_index, HostType*> classes;
  std::map<std::string, const HostType*, std::less<>> byName;
  const HostType* primitives[static_cast<int>(HostType::Kind::Type) + 1] = {};

  static HostTypeRegistry& Get() {
    static HostTypeRegistry r;
    return r;
  }

  HostType* Add(HostType::Kind kind, std::string name, std::vector<const HostType*> args, std::type_index cpp) {
    all.push_back(HostType(kind, std::move(name), std::move(args), cpp));
    HostType* t = &all.back();
    // emplace does not replace: when a name is already taken, the new type is still created but
    // the name keeps finding the earlier one.
    byName.emplace(t->Name(), t);
    return t;
  }

  HostTypeRegistry() {
    // Indexed by Kind, so the names must follow the enum's order from Object (0) to Type (18).
    static const char* const names[] = {"Object",   "Boolean", "Char",     "SByte",  "Byte",   "Int16",  "UInt16",
                                        "Int32",    "UInt32",  "Int64",    "UInt64", "Single", "Double", "Decimal",
                                        "DateTime", "String",  "TimeSpan", "Guid",   "Type"};
    for (int k = 0; k <= static_cast<int>(HostType::Kind::Type); ++k) {
      primitives[k] = Add(static_cast<HostType::Kind>(k), names[k], {}, typeid(void));
    }
  }
};

const HostType* HostType::Of(Kind primitiveKind) {
  const int k = static_cast<int>(primitiveKind);
  if (k > static_cast<int>(Kind::Type)) throw std::invalid_argument("not a primitive kind");
  return HostTypeRegistry::Get().primitives[k];
}

const HostType* HostType::Generic(Kind kind, std::string_view family, std::vector<const HostType*> args) {
  auto& r = HostTypeRegistry::Get();
  // Copies args: the original moves into the new description, the copy into the map.
  auto key = std::make_pair(kind, args);
  if (auto it = r.generics.find(key); it != r.generics.end()) return it->second;
  std::string name;
  if (kind == Kind::Array) {
    name = args[0]->Name() + "[]";
  } else {
    name = std::string(family);
    // String and Int32 give "Dictionary<String, Int32>"; without arguments the bare family name
    // remains.
    if (!args.empty()) {
      name += '<';
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) name += ", ";
        name += args[i]->Name();
      }
      name += '>';
    }
  }
  const HostType* t = r.Add(kind, std::move(name), std::move(args), typeid(void));
  r.generics.emplace(std::move(key), t);
  return t;
}

// Has to run before Generic, which dereferences arguments to build the name.
static void CheckArgs(std::span<const HostType* const> args) {
  for (const HostType* a : args)
    if (!a) throw std::invalid_argument("type argument is null");
}

const HostType* HostType::ListOf(const HostType* item) {
  CheckArgs({&item, 1});
  return Generic(Kind::List, "List", {item});
}

const HostType* HostType::DictionaryOf(const HostType* key, const HostType* value) {
  const HostType* kv[] = {key, value};
  CheckArgs(kv);
  return Generic(Kind::Dictionary, "Dictionary", {key, value});
}

const HostType* HostType::ArrayOf(const HostType* item) {
  CheckArgs({&item, 1});
  return Generic(Kind::Array, "Array", {item});
}

const HostType* HostType::CallbackOf(std::span<const HostType* const> params) {
  if (params.size() > 3)
    throw std::invalid_argument(fmt::format("Callback takes 0 to 3 type arguments, not {}", params.size()));
  CheckArgs(params);
  return Generic(Kind::Callback, "Callback", {params.begin(), params.end()});
}

const HostType* HostType::ActionOf(std::span<const HostType* const> params) {
  if (params.size() == 3 || params.size() > 4)
    throw std::invalid_argument(fmt::format("Action takes 0, 1, 2 or 4 type arguments, not {}", params.size()));
  CheckArgs(params);
  return Generic(Kind::Action, "Action", {params.begin(), params.end()});
}

// The first registration wins: a later call for the same C++ type gets the existing description
// and its name is ignored, so a class first met through ClassOf keeps the name it got there.
HostType* HostType::RegisterClass(std::string name, std::type_index cpp) {
  auto& r = HostTypeRegistry::Get();
  if (auto it = r.classes.find(cpp); it != r.classes.end()) return it->second;
  HostType* t = r.Add(Kind::Class, std::move(name), {}, cpp);
  r.classes.emplace(cpp, t);
  return t;
}

const HostType* HostType::FindClass(std::type_index cpp) {
  auto& r = HostTypeRegistry::Get();
  auto it = r.classes.find(cpp);
  return it == r.classes.end() ? nullptr : it->second;
}

const HostType* HostType::FindByName(std::string_view name) {
  auto& r = HostTypeRegistry::Get();
  auto it = r.byName.find(name);
  return it == r.byName.end() ? nullptr : it->second;
}

const HostType* HostType::ClassOf(std::type_index cpp, const char* mangled) {
  if (const HostType* t = FindClass(cpp)) return t;
  int status = 0;
  char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && plain ? plain : mangled;
  std::free(plain);
  // Drops the qualification: engine::GameObject is registered as GameObject.
  if (auto p = name.rfind("::"); p != std::string::npos) name = name.substr(p + 2);
  return RegisterClass(std::move(name), cpp);
}
