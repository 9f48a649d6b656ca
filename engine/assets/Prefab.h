// Prefab: a stored scene-object tree (format: doc/bundle.md). Each node has a name, an active flag,
// components (a type name and its properties as a JSON object text) and child nodes.
// Parse answers null with `error` set for text that is not such a tree, nests deeper than kMaxDepth or
// holds more than kMaxNodes nodes. The tree is dropped when the prefab is destroyed (root() then answers
// null). Instantiation into a scene is done by the engine's scene code from root(). Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Asset.h"

namespace engine {

struct PrefabComponent {
  std::string type;
  std::string properties;  // a JSON object text, "{}" when none were given
};

struct PrefabNode {
  std::string name;
  bool active = true;
  std::vector<PrefabComponent> components;
  std::vector<PrefabNode> children;
};

class Prefab : public Asset {
 public:
  static constexpr int kMaxDepth = 64;
  static constexpr std::size_t kMaxNodes = 100000;

  static std::shared_ptr<Prefab> Parse(std::string name, std::string_view json, std::string* error = nullptr);

  const PrefabNode* root() const { return root_.get(); }

 protected:
  void ReleaseContent() override { root_.reset(); }

 private:
  explicit Prefab(std::string name) : Asset(std::move(name)) {}
  std::unique_ptr<PrefabNode> root_;
};

}  // namespace engine
