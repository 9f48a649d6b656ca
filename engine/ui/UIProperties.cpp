/*
 * Parses a component's JSON text once in the constructor, then copies single values out of it, one
 * Read per field. Doc keeps the parsed tree, and Find gives each Read its value or null. Floats
 * pass through ToFloat, and vectors, colours and rectangles through ToFloats, which write only
 * what has been checked. Failures gather in bad_, and the destructor logs them together.
 */
#include "engine/ui/UIProperties.h"

#include <rapidjson/document.h>

#include <cmath>
#include <exception>
#include <limits>

#include "engine/assets/JsonGuard.h"
#include "engine/core/Console.h"

namespace engine {

namespace {

constexpr int kMaxDepth = 16;

bool ToFloat(const rapidjson::Value& v, float& out) {
  if (!v.IsNumber()) return false;
  const double d = v.GetDouble();
  // A double beyond the float range, such as 1e39, has no defined cast to float, so it is refused
  // before `out` is touched.
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
  out = static_cast<float>(d);
  return true;
}

// Reads the named members (or the array elements, in the same order) of `v` into `fields`; all or
// nothing, so a half-bad value keeps the old one whole.
template <std::size_t N>
bool ToFloats(const rapidjson::Value& v, const char* const (&names)[N], float* const (&fields)[N],
              std::size_t minCount) {
  float tmp[N] = {};
  bool given[N] = {};
  if (v.IsArray()) {
    // With N = 4 and minCount = 3, as for a colour, three or four numbers pass; when the fourth is
    // left out, its `given` stays false and alpha keeps its value.
    if (v.Size() < minCount || v.Size() > N) return false;
    for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
      if (!ToFloat(v[i], tmp[i])) return false;
      given[i] = true;
    }
  } else if (v.IsObject()) {
    for (std::size_t i = 0; i < N; ++i) {
      auto it = v.FindMember(names[i]);
      if (it == v.MemberEnd()) continue;
      if (!ToFloat(it->value, tmp[i])) return false;
      given[i] = true;
    }
  } else {
    return false;
  }
  // Written only after every value has converted: {"x": 1, "y": "a"} has returned by now and
  // leaves x alone too. An empty object gets here and changes nothing.
  for (std::size_t i = 0; i < N; ++i)
    if (given[i]) *fields[i] = tmp[i];
  return true;
}

}  // namespace

// Defined ahead of the constructor and destructor, since make_unique and the unique_ptr's deleter
// need the complete type.
struct UIProperties::Doc {
  rapidjson::Document d;
  // The value under `key`, or null when the key is absent (or the text was refused).
  const rapidjson::Value* Find(const char* key) const {
    // FindMember may only be asked of an object, and after a nesting refusal the document is still
    // null.
    if (!d.IsObject()) return nullptr;
    auto it = d.FindMember(key);
    return it == d.MemberEnd() ? nullptr : &it->value;
  }
};

UIProperties::UIProperties(std::string component, std::string_view json)
    : component_(std::move(component)), doc_(std::make_unique<Doc>()) {
  // Runs before Parse, because RapidJSON's default parser recurses with each level and deep text
  // could exhaust the stack.
  if (!JsonNestingWithin(json, kMaxDepth)) {
    bad_ = "the properties nest too deeply";
    return;
  }
  doc_->d.Parse(json.data(), json.size());
  if (doc_->d.HasParseError() || !doc_->d.IsObject()) {
    doc_->d.SetObject();
    bad_ = "the properties are not a JSON object";
  }
}

UIProperties::~UIProperties() {
  if (bad_.empty()) return;
  // An exception leaving a destructor ends the program, and building the message may allocate.
  try {
    Console::LogError(component_ + ": bad properties, defaults kept: " + bad_);
  } catch (const std::exception&) {
    // Nothing sensible is left to do when even the log line cannot be built.
  }
}

namespace {
void Note(std::string& bad, const char* key) {
  if (!bad.empty()) bad += ", ";
  bad += key;
}
}  // namespace

void UIProperties::Reject(const char* key) { Note(bad_, key); }

void UIProperties::Read(const char* key, float& out) {
  const rapidjson::Value* v = doc_->Find(key);
  if (v && !ToFloat(*v, out)) Note(bad_, key);
}

void UIProperties::Read(const char* key, int& out) {
  const rapidjson::Value* v = doc_->Find(key);
  if (!v) return;
  // RapidJSON holds 3 as an int but 3.0 as a double, hence the second branch: 3.0 gives 3, while
  // 3.5 and 3000000000 are bad. The range test precedes the cast, which is undefined for values
  // that do not fit.
  if (v->IsInt()) {
    out = v->GetInt();
  } else if (v->IsDouble() && std::isfinite(v->GetDouble()) && v->GetDouble() == std::trunc(v->GetDouble()) &&
             v->GetDouble() >= std::numeric_limits<int>::min() && v->GetDouble() <= std::numeric_limits<int>::max()) {
    out = static_cast<int>(v->GetDouble());
  } else {
    Note(bad_, key);
  }
}

void UIProperties::Read(const char* key, bool& out) {
  const rapidjson::Value* v = doc_->Find(key);
  if (!v) return;
  if (v->IsBool()) {
    out = v->GetBool();
  } else {
    Note(bad_, key);
  }
}

void UIProperties::Read(const char* key, std::string& out) {
  const rapidjson::Value* v = doc_->Find(key);
  if (!v) return;
  if (v->IsString()) {
    // The explicit length keeps text that follows an embedded NUL.
    out.assign(v->GetString(), v->GetStringLength());
  } else {
    Note(bad_, key);
  }
}

void UIProperties::Read(const char* key, Vector2& out) {
  const rapidjson::Value* v = doc_->Find(key);
  if (v && !ToFloats(*v, {"x", "y"}, {&out.x, &out.y}, 2)) Note(bad_, key);
}

void UIProperties::Read(const char* key, Vector3& out) {
  const rapidjson::Value* v = doc_->Find(key);
  if (v && !ToFloats(*v, {"x", "y", "z"}, {&out.x, &out.y, &out.z}, 3)) Note(bad_, key);
}

void UIProperties::Read(const char* key, Color& out) {
  const rapidjson::Value* v = doc_->Find(key);
  if (v && !ToFloats(*v, {"r", "g", "b", "a"}, {&out.r, &out.g, &out.b, &out.a}, 3)) Note(bad_, key);
}

void UIProperties::Read(const char* key, Rect& out) {
  const rapidjson::Value* v = doc_->Find(key);
  if (v && !ToFloats(*v, {"x", "y", "width", "height"}, {&out.x, &out.y, &out.width, &out.height}, 4)) Note(bad_, key);
}

void UIProperties::Read(const char* key, std::vector<std::string>& out) {
  const rapidjson::Value* v = doc_->Find(key);
  if (!v) return;
  // Elements collect in `tmp`, so one bad element leaves `out` as it was; an empty array is valid
  // and empties `out`.
  std::vector<std::string> tmp;
  bool ok = v->IsArray();
  if (ok)
    for (const auto& e : v->GetArray()) {
      if (!e.IsString()) {
        ok = false;
        break;
      }
      tmp.emplace_back(e.GetString(), e.GetStringLength());
    }
  if (ok) {
    out = std::move(tmp);
  } else {
    Note(bad_, key);
  }
}

void UIProperties::Read(const char* key, std::vector<float>& out) {
  const rapidjson::Value* v = doc_->Find(key);
  if (!v) return;
  std::vector<float> tmp;
  bool ok = v->IsArray();
  if (ok)
    for (const auto& e : v->GetArray()) {
      float f = 0;
      if (!ToFloat(e, f)) {
        ok = false;
        break;
      }
      tmp.push_back(f);
    }
  if (ok) {
    out = std::move(tmp);
  } else {
    Note(bad_, key);
  }
}

}  // namespace engine
