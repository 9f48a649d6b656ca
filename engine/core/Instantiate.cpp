// Object::Instantiate: building a scene-object tree from a prefab.
#include <string>

#include "engine/assets/Prefab.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"

namespace engine {

// Turns a prefab's node tree into live scene objects. The public overloads resolve the prefab's
// root and pick the player, then open an awake batch around one call of this recursive builder.
// For each node it makes the object, places it under its parent, sets the active flag, attaches
// the components and last builds the children, so a parent stands before anything below it.
GameObject* Object::BuildFromPrefab(Player& player, const PrefabNode& node, GameObject* parent) {
  GameObject* go = player.CreateObject(node.name);
  if (parent) go->SetParent(parent, false);
  go->active_ = node.active;
  // The flag was written directly, so the hierarchy state must be recomputed here, after
  // SetParent: an active node under an inactive parent ends up inactive in the hierarchy.
  go->RefreshActiveInHierarchy();
  for (const PrefabComponent& pc : node.components) {
    std::shared_ptr<Component> c = ComponentRegistry::Create(pc.type);
    if (!c) {
      Console::Write(LogType::Error, "Instantiate: unknown component type '" + pc.type + "' on '" + node.name + "'");
      continue;
    }
    Component* raw = c.get();
    go->Attach(c);  // Awake waits for the batch
    raw->ApplyProperties(pc.properties);
  }
  for (const PrefabNode& child : node.children) BuildFromPrefab(player, child, go);
  return go;
}

GameObject* Object::Instantiate(const Prefab& prefab, GameObject* parent) {
  const PrefabNode* root = prefab.root();
  if (!root) {
    Console::Write(LogType::Error, "Instantiate: the prefab '" + prefab.name() + "' is destroyed");
    return nullptr;
  }
  return Instantiate(*root, parent);
}

GameObject* Object::Instantiate(const PrefabNode& root, GameObject* parent) {
  // The parent's player comes first, so the tree is built by the player that owns its parent.
  Player& player = parent && parent->player_ ? *parent->player_ : Player::Current();
  player.BeginAwakeBatch();
  GameObject* go = BuildFromPrefab(player, root, parent);
  player.EndAwakeBatch();
  return go;
}

}  // namespace engine
