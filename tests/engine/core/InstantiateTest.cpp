/*
 * Parses a small prefab, instantiates it under a layer object and checks the tree, the active
 * flags and the moment at which Awake runs. The probe component reports through globals because
 * its Awake happens inside Instantiate, before the caller has a pointer to the new tree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/Prefab.h"
#include "engine/core/Behaviour.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"

using namespace engine;

namespace {

std::vector<std::string> g_awake;
GameObject* g_layer = nullptr;

// Records its properties, and in Awake what of the tree it can already see.
struct Probe : Behaviour {
  std::string props;
  // Must run before Awake, since the line recorded there already contains these properties.
  void ApplyProperties(std::string_view json) override { props = std::string(json); }
  void Awake() override {
    // The path starts at the layer, so it resolves only when the new root is attached to its
    // parent and its descendants are in place.
    const bool treeStands = g_layer->FindChild("UILaunch/ContentRoot/LoadingDesc") != nullptr;
    g_awake.push_back(gameObject()->name() + (treeStands ? " sees tree" : " alone") + " " + props);
  }
};

TEST(InstantiateTest, BuildsTheTreeThenAwakesItsBehaviours) {
  Player player;
  ComponentRegistry::Register<Probe>("Probe");
  std::string error;
  auto prefab = Prefab::Parse("UILaunch.prefab", R"({"name": "UILaunch", "components": [{"type": "Probe"}],
      "children": [{"name": "ContentRoot", "children": [
        {"name": "LoadingDesc", "active": false,
         "components": [{"type": "Probe", "properties": {"text": "loading"}}, {"type": "NoSuchThing"}]}]}]})",
                              &error);
  ASSERT_NE(prefab, nullptr) << error;
  // The layer has to be stored before instantiation, because the probe dereferences it during
  // Awake.
  GameObject* layer = g_layer = GameObject::Create("LuanchLayer");
  g_awake.clear();
  Console::set_printing(false);
  GameObject* go = Object::Instantiate(*prefab, layer);
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->parent(), layer);
  GameObject* desc = go->FindChild("ContentRoot/LoadingDesc");
  ASSERT_NE(desc, nullptr);
  EXPECT_FALSE(desc->activeSelf());
  EXPECT_FALSE(desc->activeInHierarchy());
  EXPECT_TRUE(desc->parent()->activeInHierarchy());
  EXPECT_EQ(desc->components().size(), 1u) << "the unknown type is skipped";
  // The parent awakes before its descendant, absent properties arrive as "{}", and the inactive
  // LoadingDesc gets its Awake as well.
  EXPECT_EQ(g_awake,
            (std::vector<std::string>{"UILaunch sees tree {}", R"(LoadingDesc sees tree {"text":"loading"})"}));

  GameObject* second = Object::Instantiate(*prefab);
  Console::set_printing(true);
  EXPECT_NE(second, go) << "each call builds a new tree";
  // Without a parent argument the new tree becomes a root object.
  EXPECT_EQ(second->parent(), nullptr);
}

}  // namespace
