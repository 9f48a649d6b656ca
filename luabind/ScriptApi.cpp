/*
 * Turns what is registered in a Lua state into a text listing of the script API. WriteScriptApi
 * calls Build, whose Walker goes through the host table key by key and fills a Model, merging the
 * members recorded in TypeInfo with what the class tables hold raw. Signatures of functions
 * installed by other means come from the process-wide map that DescribeFunction fills, so those
 * calls must come before the write. Build sorts the result, and one of three writers formats it
 * without touching Lua again. A missing signature travels as unstated, so writers can tell it from
 * an empty one.
 */
#include "luabind/ScriptApi.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cxxabi.h>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "luabind/detail/Keys.h"

namespace luabind {

namespace detail {
// __cxa_demangle returns a buffer from malloc, hence std::free as the deleter. If demangling
// fails, the mangled name is used, so the result still identifies the type.
std::string UnknownType(const std::type_info& t) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
  return std::string("unknown ") + (status == 0 && name ? name.get() : t.name());
}
// An empty name in TypeInfo makes the type read as "unknown ..." with its C++ name, so the gap
// shows up in the written API.
std::string HostTypeName(const TypeInfo& t, const std::type_info& cpp) {
  return t.name.empty() ? UnknownType(cpp) : t.name;
}
}  // namespace detail

namespace {

using Kind = TypeInfo::ApiMember::Kind;

struct DescribedFunction {
  SignatureOf sig;
  std::string note;
};
// A function-local static is built on first use, so DescribeFunction may run during static
// initialisation. The map's key order is also what puts the globals in name order in Build.
std::map<std::string, DescribedFunction>& Functions() {
  static std::map<std::string, DescribedFunction> functions;
  return functions;
}

// Stands in for a signature or type that was not given. FindType finds no type of this name, so
// the luacheck writer leaves such properties open.
constexpr const char* kUnstated = "unknown (not stated at registration)";

// When stated is false, sig is empty because nothing is known, not because the member takes and
// returns nothing. value matters only for constants, and write only for properties, static
// properties and indexers.
struct Member {
  Kind kind;
  std::string name;
  ScriptSignature sig;
  bool stated = false;
  bool write = false;
  long long value = 0;
  std::string from;  // the base that declares it, for inherited members
};
struct Type {
  std::string path;
  const TypeInfo* info;
  std::vector<std::string> bases;
  std::vector<Member> members;
};
struct Enumeration {
  std::string path;
  std::vector<std::pair<std::string, lua_Integer>> values;
};
struct Function {
  std::string path;  // "ipairs" or "host.engine.Snapshot"
  ScriptSignature sig;
  bool stated = false;
  std::string note;
};
struct Model {
  std::vector<std::string> namespaces;
  std::vector<Type> types;
  std::vector<Enumeration> enums;
  std::vector<Function> functions;  // under host, then the globals
};

// Runs the signature callback now, while the API is being written, because host type paths are
// read at that moment. A callback that adds no names still counts as stated: the member takes and
// returns nothing.
Member ToMember(const TypeInfo::ApiMember& m) {
  Member out{m.kind, m.name, {}, m.signature != nullptr, m.write, m.value, {}};
  if (m.signature) m.signature(out.sig);
  return out;
}

bool SameSlot(const Member& a, const Member& b) {
  return TypeInfo::ApiMember::Slot(a.kind) == TypeInfo::ApiMember::Slot(b.kind) && a.name == b.name;
}

// The last member put into a slot wins and keeps the position of the one it replaces. Callers
// therefore add base members first and the type's own members last.
void Put(std::vector<Member>& members, Member m) {
  for (Member& have : members) {
    if (SameSlot(have, m)) {
      have = std::move(m);
      return;
    }
  }
  members.push_back(std::move(m));
}

// The instance members a type inherits (Base copies a base's methods, properties and indexer).
void Inherit(const TypeInfo& type, std::vector<Member>& out, std::set<const TypeInfo*>& seen) {
  // A base reachable by two routes is merged once, and the recursion ends even if bases refer back
  // to each other.
  if (!seen.insert(&type).second) return;
  for (const TypeInfo::Base& b : type.bases) {
    // Farther bases go in before nearer ones, so an override replaces what it overrides. If A and
    // its derived B both declare Name, a type derived from B lists Name once, from B.
    Inherit(*b.type, out, seen);
    for (const TypeInfo::ApiMember& m : b.type->api) {
      if (m.kind != Kind::Method && m.kind != Kind::Property && m.kind != Kind::Index) continue;
      Member member = ToMember(m);
      member.from = b.type->name;
      Put(out, std::move(member));
    }
  }
}

// t must not be counted from the top of the stack, since the iteration pushes onto it. Keys are
// gathered before the caller handles the values, which gives a fixed order where lua_next promises
// none.
std::vector<std::string> SortedKeys(lua_State* L, int t) {
  std::vector<std::string> keys;
  lua_pushnil(L);
  while (lua_next(L, t)) {
    lua_pop(L, 1);
    // The type test has to come before lua_tostring: converting a number key would change it in
    // place on the stack and confuse the next lua_next. Keys that are not strings are skipped.
    if (lua_type(L, -1) == LUA_TSTRING) keys.emplace_back(lua_tostring(L, -1));
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

// The lookup uses f.path because path has been moved from by then. A function with no entry, or
// with a null sig, is still returned, but as unstated and without a note.
Function Describe(std::string path) {
  Function f{std::move(path), {}, false, {}};
  auto it = Functions().find(f.path);
  if (it != Functions().end() && it->second.sig) {
    it->second.sig(f.sig);
    f.stated = true;
    f.note = it->second.note;
  }
  return f;
}

// Fills the model in one pass over the host table. seen_ holds the addresses of tables already
// opened, so a table reachable by several paths has its contents listed under the first path only.
class Walker {
 public:
  Walker(lua_State* state, Model& model) : L(state), model_(model) {}

  // The table at t, standing at `path` under host.
  void Walk(int t, const std::string& path) {
    // Callers pass -1, which would point at another value as soon as the loop pushes something.
    t = lua_absindex(L, t);
    // Without this check a table that contains itself, directly or through others, would recurse
    // without end.
    if (!seen_.insert(lua_topointer(L, t)).second) return;
    for (const std::string& key : SortedKeys(L, t)) {
      lua_pushstring(L, key.c_str());
      // The raw read keeps an __index metamethod from running or supplying values the table does
      // not hold.
      lua_rawget(L, t);
      const std::string at = path.empty() ? key : path + "." + key;
      // AddType iterates the class table as a plain table, so a class would also pass the table
      // test below. ToType has to be asked first.
      if (const TypeInfo* info = ToType(L, -1)) {
        AddType(at, *info, lua_gettop(L));
      } else if (lua_type(L, -1) == LUA_TTABLE) {
        // AddEnum refuses an empty table and one with any value that is not an integer under a
        // string key; both count as namespaces.
        if (!AddEnum(at, lua_gettop(L))) {
          model_.namespaces.push_back(at);
          Walk(-1, at);
        }
      } else if (lua_type(L, -1) == LUA_TFUNCTION) {
        // Function paths carry the "host." prefix because DescribeFunction uses them as keys.
        // Paths of types, enumerations and namespaces are kept without it, and the writers add it
        // where they need it.
        model_.functions.push_back(Describe("host." + at));
      }
      lua_pop(L, 1);
    }
  }

 private:
  // A table of integers only is an enumeration.
  bool AddEnum(const std::string& path, int t) {
    Enumeration e{path, {}};
    for (const std::string& key : SortedKeys(L, t)) {
      lua_getfield(L, t, key.c_str());
      const bool integer = lua_isinteger(L, -1);
      if (integer) e.values.emplace_back(key, lua_tointeger(L, -1));
      lua_pop(L, 1);
      // One value of another type rejects the whole table. A float such as 1.0 counts as another
      // type, since lua_isinteger looks at the representation. The value is popped before
      // returning, so the stack stays balanced.
      if (!integer) return false;
    }
    if (e.values.empty()) return false;
    // SortedKeys delivered the names in order, and the stable sort keeps that order among equal
    // values: A = 1, B = 0, C = 0 becomes B, C, A.
    std::stable_sort(e.values.begin(), e.values.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    model_.enums.push_back(std::move(e));
    return true;
  }

  void AddType(const std::string& path, const TypeInfo& info, int t) {
    Type type{path, &info, {}, {}};
    // Only the direct bases are named here, while Inherit collects members from the whole chain.
    for (const TypeInfo::Base& b : info.bases) type.bases.push_back(b.type->name);
    std::set<const TypeInfo*> seen;
    Inherit(info, type.members, seen);
    // Own members come after the inherited ones, so that Put lets them replace a base's member.
    // The replacement has an empty from and is no longer shown as inherited.
    for (const TypeInfo::ApiMember& m : info.api) Put(type.members, ToMember(m));
    // What the class table holds raw: statics, constants and types nested in it. Anything put there
    // without the builders is listed too, as unstated.
    std::size_t index = model_.types.size();
    // The type is stored before its table is opened, because nested types append to the same
    // vector. A class reachable by a second path is thus listed there too, with its recorded
    // members, though its raw contents are not read again.
    model_.types.push_back(std::move(type));
    if (!seen_.insert(lua_topointer(L, t)).second) return;
    for (const std::string& key : SortedKeys(L, t)) {
      lua_pushstring(L, key.c_str());
      lua_rawget(L, t);
      const std::string at = path + "." + key;
      // Fetched afresh for each key: AddType or Walk on a nested value may grow model_.types and
      // move its elements, which would leave an older reference dangling.
      std::vector<Member>& members = model_.types[index].members;
      auto listed = [&](Kind k) {
        return std::any_of(members.begin(), members.end(),
                           [&](const Member& m) { return m.kind == k && m.name == key; });
      };
      if (lua_type(L, -1) == LUA_TFUNCTION) {
        // Statics recorded by the builders are in the list already with their signatures. Only a
        // function found in the table alone is added here, as unstated.
        if (!listed(Kind::Static)) members.push_back({Kind::Static, key, {}, false, false, 0, {}});
      } else if (lua_isinteger(L, -1)) {
        // A constant found raw counts as stated, since its value is all there is to know about it.
        if (!listed(Kind::Constant))
          members.push_back({Kind::Constant, key, {}, true, false, lua_tointeger(L, -1), {}});
      } else if (const TypeInfo* nested = ToType(L, -1)) {
        AddType(at, *nested, lua_gettop(L));
      } else if (lua_type(L, -1) == LUA_TTABLE) {
        if (!AddEnum(at, lua_gettop(L))) {
          model_.namespaces.push_back(at);
          Walk(-1, at);
        }
      }
      lua_pop(L, 1);
    }
  }

  lua_State* L;
  Model& model_;
  std::set<const void*> seen_;
};

// Members on the type come first (0 to 3), then those on an instance (4 to 7), which matches the
// two lists the Markdown writer prints.
int KindOrder(Kind k) {
  switch (k) {
    case Kind::Constructor:
      return 0;
    case Kind::Static:
      return 1;
    case Kind::StaticProperty:
      return 2;
    case Kind::Constant:
      return 3;
    case Kind::Method:
      return 4;
    case Kind::Property:
      return 5;
    case Kind::Index:
      return 6;
    case Kind::Meta:
      return 7;
  }
  return 8;
}

Model Build(lua_State* L) {
  Model model;
  const int top = lua_gettop(L);
  // The address of kHostTable is the registry key. If no table is stored there, the host part of
  // the model stays empty and the described globals are still collected.
  lua_rawgetp(L, LUA_REGISTRYINDEX, &detail::kHostTable);
  if (lua_type(L, -1) == LUA_TTABLE) Walker(L, model).Walk(-1, "");
  lua_settop(L, top);
  for (const auto& [path, f] : Functions()) {
    // Entries under host were described during the walk, if the function was really there. Taking
    // them here as well would list them twice.
    if (path.rfind("host.", 0) == 0) continue;
    lua_getglobal(L, path.c_str());
    // The map is shared by the whole process, while a given state may lack some of the globals.
    // Only those that are functions in this state are listed.
    if (lua_type(L, -1) == LUA_TFUNCTION) model.functions.push_back(Describe(path));
    lua_pop(L, 1);
  }
  lua_settop(L, top);
  // functions is not sorted here: the walk met host functions in key order at each level, and the
  // globals follow in map order.
  std::sort(model.types.begin(), model.types.end(), [](const Type& a, const Type& b) { return a.path < b.path; });
  std::sort(model.namespaces.begin(), model.namespaces.end());
  std::sort(model.enums.begin(), model.enums.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  for (Type& t : model.types) {
    // Grouping by kind comes first and name second; the stable sort keeps the existing order of
    // members that agree in both.
    std::stable_sort(t.members.begin(), t.members.end(), [](const Member& a, const Member& b) {
      if (KindOrder(a.kind) != KindOrder(b.kind)) return KindOrder(a.kind) < KindOrder(b.kind);
      return a.name < b.name;
    });
  }
  return model;
}

std::string Join(const std::vector<std::string>& parts, const char* sep = ", ") {
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : sep) + p;
  return s;
}
// A stated member without parameters gives an empty string and so prints "()", while an unstated
// one prints the kUnstated text between the brackets.
std::string ParamsText(const Member& m) { return m.stated ? Join(m.sig.params) : kUnstated; }
std::string ResultsText(const ScriptSignature& sig, bool stated) { return stated ? Join(sig.results) : kUnstated; }
// A property's type is the first entry in its results. An indexer uses the same place for the type
// of its elements.
std::string PropertyType(const Member& m) {
  if (!m.stated || m.sig.results.empty()) return kUnstated;
  return m.sig.results.front();
}
const char* KindName(Kind k) {
  switch (k) {
    case Kind::Constructor:
      return "constructor";
    case Kind::Static:
      return "static";
    case Kind::StaticProperty:
      return "staticProperty";
    case Kind::Constant:
      return "constant";
    case Kind::Method:
      return "method";
    case Kind::Property:
      return "property";
    case Kind::Index:
      return "index";
    case Kind::Meta:
      return "operator";
  }
  return "";
}

// ---- JSON ----

using JsonWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

void Strings(JsonWriter& w, const char* key, const std::vector<std::string>& v) {
  w.Key(key);
  w.StartArray();
  for (const std::string& s : v) w.String(s.c_str(), static_cast<rapidjson::SizeType>(s.size()));
  w.EndArray();
}
// Unstated signatures write params and results as a string instead of an array, so a reader of the
// JSON can tell "not known" from "none" by the value's type.
void Signature(JsonWriter& w, const ScriptSignature& sig, bool stated) {
  if (!stated) {
    w.Key("params");
    w.String(kUnstated);
    w.Key("results");
    w.String(kUnstated);
    return;
  }
  Strings(w, "params", sig.params);
  Strings(w, "results", sig.results);
}

std::string Json(const Model& model) {
  rapidjson::StringBuffer buf;
  JsonWriter w(buf);
  w.SetIndent(' ', 2);
  w.StartObject();
  Strings(w, "namespaces", model.namespaces);
  w.Key("functions");
  w.StartArray();
  for (const Function& f : model.functions) {
    w.StartObject();
    w.Key("name");
    w.String(f.path.c_str());
    Signature(w, f.sig, f.stated);
    if (!f.note.empty()) {
      w.Key("note");
      w.String(f.note.c_str());
    }
    w.EndObject();
  }
  w.EndArray();
  w.Key("enums");
  w.StartArray();
  for (const Enumeration& e : model.enums) {
    w.StartObject();
    w.Key("path");
    w.String(e.path.c_str());
    w.Key("values");
    w.StartArray();
    for (const auto& [name, v] : e.values) {
      w.StartObject();
      w.Key("name");
      w.String(name.c_str());
      w.Key("value");
      w.Int64(v);
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  w.Key("types");
  w.StartArray();
  for (const Type& t : model.types) {
    w.StartObject();
    w.Key("path");
    w.String(t.path.c_str());
    Strings(w, "bases", t.bases);
    w.Key("members");
    w.StartArray();
    for (const Member& m : t.members) {
      w.StartObject();
      w.Key("kind");
      w.String(KindName(m.kind));
      // The name key is left out altogether when a member has no name, rather than written as an
      // empty string.
      if (!m.name.empty()) {
        w.Key("name");
        w.String(m.name.c_str());
      }
      switch (m.kind) {
        case Kind::Property:
        case Kind::StaticProperty:
          w.Key("type");
          w.String(PropertyType(m).c_str());
          w.Key("access");
          w.String(m.write ? "read, write" : "read");
          break;
        case Kind::Constant:
          w.Key("value");
          w.Int64(m.value);
          break;
        case Kind::Index:
          w.Key("key");
          // An indexer keeps its key type as the first parameter and its element type as the first
          // result.
          w.String(m.stated && !m.sig.params.empty() ? m.sig.params.front().c_str() : kUnstated);
          w.Key("value");
          w.String(PropertyType(m).c_str());
          w.Key("access");
          w.String(m.write ? "read, write" : "read");
          break;
        case Kind::Meta:
          // An operator without a signature gets neither params nor results, unlike the default
          // case, which writes the unstated text.
          if (m.stated) Signature(w, m.sig, true);
          break;
        default:
          Signature(w, m.sig, m.stated);
      }
      if (!m.from.empty()) {
        w.Key("from");
        w.String(m.from.c_str());
      }
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return std::string(buf.GetString(), buf.GetSize()) + "\n";
}

// ---- Markdown ----

std::string Call(const std::string& head, const Member& m) {
  // With head "obj:Load", params string and integer and result boolean, this gives
  // "obj:Load(string, integer) -> boolean". A stated call without results has no arrow; an
  // unstated one shows the placeholder on both sides.
  std::string s = head + "(" + ParamsText(m) + ")";
  if (!m.stated) return s + " -> " + kUnstated;
  if (!m.sig.results.empty()) s += " -> " + Join(m.sig.results);
  return s;
}

std::string Operator(const Member& m) {
  // Maps a metamethod name to the expression that triggers it. A name not in the table is printed
  // as it is.
  static const std::map<std::string, std::string> forms = {{"__add", "obj + x"},      {"__sub", "obj - x"},
                                                           {"__mul", "obj * x"},      {"__div", "obj / x"},
                                                           {"__idiv", "obj // x"},    {"__mod", "obj % x"},
                                                           {"__pow", "obj ^ x"},      {"__unm", "-obj"},
                                                           {"__eq", "obj == x"},      {"__lt", "obj < x"},
                                                           {"__le", "obj <= x"},      {"__concat", "obj .. x"},
                                                           {"__len", "#obj"},         {"__tostring", "tostring(obj)"},
                                                           {"__pairs", "pairs(obj)"}, {"__call", "obj(...)"}};
  auto it = forms.find(m.name);
  std::string s = it == forms.end() ? m.name : it->second;
  if (m.stated && !m.sig.results.empty()) s += " -> " + Join(m.sig.results);
  return s;
}

std::string Line(const Type& t, const Member& m) {
  const std::string cls = "host." + t.path;
  std::string s;
  switch (m.kind) {
    case Kind::Constructor:
      // A constructor is written as a call on the class path itself, with no member name.
      s = "`" + Call(cls, m) + "`";
      break;
    case Kind::Static:
      s = "`" + Call(cls + "." + m.name, m) + "`";
      break;
    case Kind::StaticProperty:
      s = "`" + cls + "." + m.name + ": " + PropertyType(m) + "` (" + (m.write ? "read, write" : "read") + ")";
      break;
    case Kind::Constant:
      s = "`" + cls + "." + m.name + " = " + std::to_string(m.value) + "`";
      break;
    case Kind::Method:
      s = "`" + Call("obj:" + m.name, m) + "`";
      break;
    case Kind::Property:
      s = "`obj." + m.name + ": " + PropertyType(m) + "` (" + (m.write ? "read, write" : "read") + ")";
      break;
    case Kind::Index:
      s = "`obj[" + (m.stated && !m.sig.params.empty() ? m.sig.params.front() : std::string(kUnstated)) +
          "]: " + PropertyType(m) + "` (" + (m.write ? "read, write" : "read") + ")";
      break;
    case Kind::Meta:
      s = "`" + Operator(m) + "`";
      break;
  }
  // Stands outside the backticks, so the base's name gets its own code span.
  if (!m.from.empty()) s += ", from `" + m.from + "`";
  return "- " + s + "\n";
}

std::string Markdown(const Model& model, std::string_view preface) {
  std::string out = std::string(preface);
  // A preface without a final newline gets one, so the blank line before the first heading is
  // kept. An empty preface is left alone.
  if (!out.empty() && out.back() != '\n') out += '\n';
  out += "\n## Namespaces\n\n`host`";
  for (const std::string& n : model.namespaces) out += ", `host." + n + "`";
  out += "\n\n## Functions\n\n";
  for (const Function& f : model.functions) {
    out += "- `" + f.path + "(" + (f.stated ? Join(f.sig.params) : kUnstated) + ")";
    // Empty only for a stated function with no results, which then gets no arrow; an unstated one
    // prints the placeholder.
    const std::string results = ResultsText(f.sig, f.stated);
    if (!results.empty()) out += " -> " + results;
    out += "`";
    if (!f.note.empty()) out += ": " + f.note;
    out += "\n";
  }
  out += "\n## Enumerations\n\n";
  for (const Enumeration& e : model.enums) {
    out += "- `host." + e.path + "`:";
    for (std::size_t i = 0; i < e.values.size(); ++i)
      out += std::string(i ? "," : "") + " `" + e.values[i].first + "` = " + std::to_string(e.values[i].second);
    out += "\n";
  }
  out += "\n## Types\n";
  for (const Type& t : model.types) {
    out += "\n### " + t.path + "\n\n";
    if (!t.bases.empty()) {
      out += "Inherits";
      for (std::size_t i = 0; i < t.bases.size(); ++i) out += std::string(i ? "," : "") + " `" + t.bases[i] + "`";
      out += " (inherited instance members are listed here too).\n\n";
    }
    std::string type, instance;
    for (const Member& m : t.members) {
      const bool onType = m.kind == Kind::Constructor || m.kind == Kind::Static || m.kind == Kind::StaticProperty ||
                          m.kind == Kind::Constant;
      (onType ? type : instance) += Line(t, m);
    }
    if (type.empty() && instance.empty()) out += "No members of its own: the type itself is what scripts use.\n";
    // The extra newline separates the two lists and is added only when an instance list follows.
    if (!type.empty()) out += "On the type:\n\n" + type + (instance.empty() ? "" : "\n");
    if (!instance.empty()) out += "On an instance `obj`:\n\n" + instance;
  }
  return out;
}

// ---- luacheck standard ----

struct Field {
  // One node of the luacheck tree. A default node is a read-only leaf without fields, so naming a
  // key in this map is enough to declare a plain field.
  std::map<std::string, Field> fields;
  bool readOnly = true;
  bool otherFields = false;
};

// Takes a script type name and drops one trailing "?", so "AssetBundles.Manifest?" finds the type
// at AssetBundles.Manifest. Names such as "{E}" match no path and give null. The pointer refers
// into the model and lasts no longer than it.
const Type* FindType(const Model& model, std::string name) {
  if (!name.empty() && name.back() == '?') name.pop_back();
  for (const Type& t : model.types)
    if (t.path == name) return &t;
  return nullptr;
}

// The fields an object of type t offers: its methods, and its properties (expanded into the
// members of their own host type while depth lasts, open below that).
void InstanceFields(const Model& model, const Type& t, int depth, Field& into) {
  for (const Member& m : t.members) {
    if (m.kind == Kind::Method) {
      // The lookup alone creates the leaf; the result is not needed.
      into.fields[m.name];
    } else if (m.kind == Kind::Property) {
      Field& f = into.fields[m.name];
      f.readOnly = !m.write;
      const Type* of = FindType(model, PropertyType(m));
      // The depth limit ends the expansion when types refer to each other. Started with depth 1, a
      // property of type U is expanded with depth 0, and U's own properties are then left open.
      if (of && depth > 0) {
        InstanceFields(model, *of, depth - 1, f);
      } else {
        f.otherFields = true;
      }
    } else if (m.kind == Kind::Index) {
      into.otherFields = true;
      // An indexer that can be assigned makes the whole object writable, since its keys are not
      // known by name.
      if (m.write) into.readOnly = false;
    }
  }
}

// Creates missing nodes on the way, so the order of calls does not matter. For "engine.Snapshot"
// the first dot is at 6, giving "engine"; the rest runs from 7 to the end at 15, and start becomes
// 16, which ends the loop. References stay valid through later insertions, because std::map does
// not move its nodes.
Field& At(Field& root, const std::string& path) {
  Field* f = &root;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t dot = path.find('.', start);
    if (dot == std::string::npos) dot = path.size();
    f = &f->fields[path.substr(start, dot - start)];
    start = dot + 1;
  }
  return *f;
}

// Tells whether a key can stand bare in a Lua table constructor. A key such as "2D" or "end"
// cannot, and Emit writes it as ["2D"] or ["end"].
bool IsName(const std::string& s) {
  static const std::set<std::string> keywords = {"and",      "break",  "do",   "else", "elseif", "end",  "false", "for",
                                                 "function", "goto",   "if",   "in",   "local",  "nil",  "not",   "or",
                                                 "repeat",   "return", "then", "true", "until",  "while"};
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0])) || keywords.count(s)) return false;
  // The cast is needed because std::isalnum is undefined for negative values, which a plain char
  // may hold.
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// The opening brace goes right after the text already in out, and indent is the column of the
// closing one. With indent 4, attributes stand at 6 and field names at 8, so children are emitted
// with indent + 4. Only values that differ from a default Field are written.
void Emit(const Field& f, int indent, std::string& out) {
  std::vector<std::string> parts;
  if (!f.readOnly) parts.push_back("read_only = false");
  if (f.otherFields) parts.push_back("other_fields = true");
  if (f.fields.empty()) {
    out += "{" + (parts.empty() ? std::string() : " " + Join(parts) + " ") + "}";
    return;
  }
  const std::string pad(static_cast<std::size_t>(indent + 2), ' ');
  out += "{\n";
  for (const std::string& p : parts) out += pad + p + ",\n";
  out += pad + "fields = {\n";
  for (const auto& [name, child] : f.fields) {
    out += pad + "  " + (IsName(name) ? name : "[\"" + name + "\"]") + " = ";
    Emit(child, indent + 4, out);
    out += ",\n";
  }
  out += pad + "},\n" + std::string(static_cast<std::size_t>(indent), ' ') + "}";
}

std::string Luacheck(const Model& model) {
  Field host;
  for (const std::string& n : model.namespaces) At(host, n);
  for (const Enumeration& e : model.enums) {
    Field& f = At(host, e.path);
    for (const auto& [name, v] : e.values) f.fields[name];
  }
  // Described globals are skipped, as the table covers host alone; substr(5) drops the "host."
  // prefix.
  for (const Function& fn : model.functions)
    if (fn.path.rfind("host.", 0) == 0) At(host, fn.path.substr(5));
  for (const Type& t : model.types) {
    Field& cls = At(host, t.path);
    for (const Member& m : t.members) {
      // Constructors need no field, being calls on the class itself. Instance methods and
      // properties are reached only through a static property that holds an object.
      if (m.kind == Kind::Static || m.kind == Kind::Constant) {
        cls.fields[m.name];
      } else if (m.kind == Kind::StaticProperty) {
        Field& f = cls.fields[m.name];
        f.readOnly = !m.write;
        if (const Type* of = FindType(model, PropertyType(m))) {
          // Depth 1 gives the object's members plus the members of its host-typed properties.
          InstanceFields(model, *of, 1, f);
        } else {
          f.otherFields = true;
        }
      }
    }
  }
  std::string out =
      "-- The host API as a luacheck standard, written by `veldrin exec --api --format luacheck`.\n"
      "-- In .luacheckrc: stds.veldrin = dofile(\"doc/script-api.luacheck.lua\"); std = \"lua54+veldrin\"\n"
      "return {\n  read_globals = {\n    host = ";
  // Indent 4 matches the column of the "host" key in the text above.
  Emit(host, 4, out);
  out += ",\n  },\n}\n";
  return out;
}

}  // namespace

// Stores the callback without running it; Describe calls it when the API is written. A second call
// for the same path replaces the first.
void DescribeFunction(std::string path, SignatureOf sig, std::string note) {
  Functions()[std::move(path)] = {sig, std::move(note)};
}

std::string WriteScriptApi(lua_State* L, ApiFormat format, std::string_view preface) {
  // The model is built afresh on each call, so registrations made since the last one are included.
  // preface is used by the Markdown format alone.
  const Model model = Build(L);
  switch (format) {
    case ApiFormat::Json:
      return Json(model);
    case ApiFormat::Markdown:
      return Markdown(model, preface);
    case ApiFormat::Luacheck:
      return Luacheck(model);
  }
  return {};
}

}  // namespace luabind
