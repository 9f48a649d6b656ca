// Component: a part attached to one GameObject, owned by it. Plain components (data such as a rect
// transform) get no per-frame calls; Behaviour adds the lifecycle. Main thread only.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/Object.h"

namespace engine {

class GameObject;

class Component : public Object {
 public:
  // The object carrying this component; null only before it is attached.
  GameObject* gameObject() const { return gameObject_; }
  const std::string& name() const override;
  void set_name(std::string name) override;

  template <class T>
  T* GetComponent() const;

  // Sets the component's fields from a JSON object text (the properties a prefab stores for it), after
  // it was attached and before Awake. The default ignores them.
  virtual void ApplyProperties(std::string_view json) { (void)json; }

  // Called after the carrying object (or one of its ancestors) moved to another parent.
  virtual void OnTransformParentChanged(bool worldPositionStays) { (void)worldPositionStays; }

 private:
  friend class GameObject;
  friend class Player;
  GameObject* gameObject_ = nullptr;
};

}  // namespace engine

// GetComponent<T> is defined there, after GameObject.
#include "engine/core/GameObject.h"
