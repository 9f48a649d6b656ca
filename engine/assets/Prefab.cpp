/*
 * Turns prefab JSON into a PrefabNode tree. Parse runs the nesting guard over the raw text, lets
 * rapidjson build a document, and has Reader copy that into nodes recursively; the Prefab is made
 * only once the whole tree is accepted. Reader carries the error text and the node count through
 * the recursion, so each parse needs a fresh one.
 */
#include "engine/assets/Prefab.h"

#include "engine/assets/JsonGuard.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace engine {

namespace {

struct Reader {
  std::string error;
  std::size_t nodes = 0;

  // The root has depth 0, so depth 64 is the last one accepted. nodes counts across the whole
  // tree, which limits wide trees as well as deep ones.
  bool Read(const rapidjson::Value& v, int depth, PrefabNode& out) {
    if (depth > Prefab::kMaxDepth) return Fail("prefab nests too deep");
    if (++nodes > Prefab::kMaxNodes) return Fail("prefab has too many nodes");
    if (!v.IsObject()) return Fail("prefab node is not an object");
    auto name = v.FindMember("name");
    if (name == v.MemberEnd() || !name->value.IsString()) return Fail("prefab node lacks a \"name\"");
    out.name.assign(name->value.GetString(), name->value.GetStringLength());
    // A missing "active" keeps the node's default, true.
    auto active = v.FindMember("active");
    if (active != v.MemberEnd()) {
      if (!active->value.IsBool()) return Fail("prefab node \"active\" is not a boolean");
      out.active = active->value.GetBool();
    }
    auto comps = v.FindMember("components");
    if (comps != v.MemberEnd()) {
      if (!comps->value.IsArray()) return Fail("prefab \"components\" is not an array");
      for (const auto& c : comps->value.GetArray()) {
        if (!c.IsObject()) return Fail("prefab component is not an object");
        auto type = c.FindMember("type");
        if (type == c.MemberEnd() || !type->value.IsString()) return Fail("prefab component lacks a \"type\"");
        PrefabComponent pc;
        pc.type.assign(type->value.GetString(), type->value.GetStringLength());
        auto props = c.FindMember("properties");
        if (props == c.MemberEnd()) {
          pc.properties = "{}";
        } else {
          if (!props->value.IsObject()) return Fail("prefab component \"properties\" is not an object");
          rapidjson::StringBuffer buf;
          rapidjson::Writer<rapidjson::StringBuffer> w(buf);
          // Writes the properties back as compact JSON text; their members are not checked here.
          props->value.Accept(w);
          pc.properties.assign(buf.GetString(), buf.GetSize());
        }
        out.components.push_back(std::move(pc));
      }
    }
    auto children = v.FindMember("children");
    if (children != v.MemberEnd()) {
      if (!children->value.IsArray()) return Fail("prefab \"children\" is not an array");
      for (const auto& c : children->value.GetArray()) {
        // The child is filled in place. The reference stays valid because the recursive call grows
        // only vectors inside that child.
        out.children.emplace_back();
        if (!Read(c, depth + 1, out.children.back())) return false;
      }
    }
    return true;
  }

  // Returns false so that checks can end with return Fail(...).
  bool Fail(std::string text) {
    error = std::move(text);
    return false;
  }
};

}  // namespace

std::shared_ptr<Prefab> Prefab::Parse(std::string name, std::string_view json, std::string* error) {
  // Each node level nests twice, as an object and its "children" array, so a node at depth 64
  // opens at level 129. Its components, one component and the properties reach 132, which leaves
  // four levels inside the properties up to the limit of 136.
  if (!JsonNestingWithin(json, 2 * kMaxDepth + 8)) {
    if (error) *error = "prefab nests too deep";
    return nullptr;
  }
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
  if (doc.HasParseError()) {
    if (error) *error = std::string("prefab is not JSON: ") + rapidjson::GetParseError_En(doc.GetParseError());
    return nullptr;
  }
  Reader reader;
  auto root = std::make_unique<PrefabNode>();
  if (!reader.Read(doc, 0, *root)) {
    if (error) *error = reader.error;
    return nullptr;
  }
  std::shared_ptr<Prefab> p(new Prefab(std::move(name)));
  p->root_ = std::move(root);
  return p;
}

}  // namespace engine
