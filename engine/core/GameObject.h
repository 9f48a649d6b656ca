// GameObject: a named scene object with an active flag, a parent, ordered children and components.
// Created with GameObject::Create in the current player's scene, which owns it; destroyed with
// Object::Destroy. Children are ordered: a later sibling draws in front of an earlier one.
// Lookups (Find) see only active objects that are not being destroyed; FindChild walks a relative path
// below this object and also sees inactive children. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {

class Transform;

class GameObject final : public Object {
 public:
  // A new active root object in the current player's scene.
  static GameObject* Create(std::string name = "GameObject");
  // By path from a root ("UIRoot/LuanchLayer") when nameOrPath holds a '/', else the first active object
  // with that name, in creation order. Null when there is none.
  static GameObject* Find(std::string_view nameOrPath);

  GameObject();
  ~GameObject() override;

  // The layer (0..31) cameras and ray casts select objects by; values outside are clamped.
  int layer() const { return layer_; }
  void set_layer(int value) { layer_ = value < 0 ? 0 : (value > 31 ? 31 : value); }

  bool activeSelf() const { return active_; }
  // Active itself and every ancestor active. Kept up to date by SetActive and SetParent, so reading it
  // costs one load however deep the object sits.
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool value);

  GameObject* parent() const { return parent_; }
  // The object's transform (a rectangle transform counts); a plain one is added when it has none.
  Transform* transform();
  // Moves this object under parent (null: to the roots), as its last child. With worldPositionStays
  // the object's transform keeps its world placement (its local values change); without, its local
  // values stay. Components are told through Component::OnTransformParentChanged(worldPositionStays).
  // A parent inside this object's own subtree is refused (answers false).
  bool SetParent(GameObject* parent, bool worldPositionStays = true);
  const std::vector<GameObject*>& children() const { return children_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  GameObject* GetChild(int index) const;
  // Relative path of child names ("ContentRoot/LoadingDesc"); inactive children count. Null if absent.
  GameObject* FindChild(std::string_view path) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  void SetAsFirstSibling();
  GameObject* root();
  // Names from the root down to this object, joined by '/'.
  std::string path() const;

  // Adds a component of type T (default-constructible, derived from Component). A behaviour's Awake runs
  // before this returns.
  template <class T>
  T* AddComponent() {
    auto c = std::make_shared<T>();
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  // Adds a component by its registered type name (ComponentRegistry); null for an unknown name.
  Component* AddComponent(std::string_view typeName);

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (!c->IsDestroying())
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (!c->IsDestroying())
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // Depth first, this object first.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (GameObject* child : children_)
      if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

 private:
  friend class Player;
  friend class Object;
  void Attach(const std::shared_ptr<Component>& c);
  void DetachChild(GameObject* child);
  // Recomputes activeInHierarchy from the own flag and the parent's; a change goes on to the
  // behaviours of this object and down the subtree.
  void RefreshActiveInHierarchy();

  bool active_ = true;
  bool activeInHierarchy_ = true;
  int layer_ = 0;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<std::shared_ptr<Component>> components_;
};

template <class T>
T* Component::GetComponent() const {
  return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
}

}  // namespace engine
