// Object: the base of everything that lives in a scene (GameObject, Component and its subclasses).
// Objects are created only by the engine (GameObject::Create, GameObject::AddComponent) and owned by
// their scene through std::shared_ptr; keep an engine::Handle<T> across frames, raw pointers only
// within the current frame. Destroy() takes effect at the end of the frame (or once the delay has
// passed, in scaled time); from then on IsDestroyed() is true and handles read null.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Component;
class GameObject;
class Player;
class Prefab;
struct PrefabNode;

class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // A GameObject's name; a component answers the name of its GameObject.
  virtual const std::string& name() const;
  virtual void set_name(std::string name);
  std::int64_t GetInstanceID() const { return instanceId_; }

  // True once the destruction has taken effect.
  bool IsDestroyed() const { return destroyed_; }
  // True from a Destroy(obj) without delay until it takes effect; lookups skip such objects.
  bool IsDestroying() const { return destroying_ || destroyed_; }

  // Destroys obj at the end of the current frame; with a delay, at the end of the first frame at least
  // delaySeconds (scaled time) later. Destroying a GameObject destroys its children and components.
  // A null obj is ignored.
  static void Destroy(Object* obj, double delaySeconds = 0);
  // Destroys obj now (OnDestroy runs at once). Meant for tests and teardown.
  static void DestroyImmediate(Object* obj);
  // The object (or the object of the component) and its children survive scene loads.
  static void DontDestroyOnLoad(Object* obj);

  // A new object tree built from a prefab: objects with their names and active flags, components made by
  // their registered type names (ComponentRegistry) and given their stored properties
  // (Component::ApplyProperties), children in order. Awake runs for every behaviour of the tree once the
  // whole tree stands, in tree order. The root goes under parent (null: a root of the current scene).
  // A component type nobody registered is skipped with an error line. Null for a destroyed prefab.
  static GameObject* Instantiate(const Prefab& prefab, GameObject* parent = nullptr);
  static GameObject* Instantiate(const PrefabNode& root, GameObject* parent = nullptr);

  // The first component of type T on an active GameObject in the loaded scenes, in creation order,
  // skipping objects being destroyed; null when there is none.
  template <class T>
  static T* FindObjectOfType() {
    return static_cast<T*>(FindComponentIf([](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; },
                                           [](Component* c) -> void* { return dynamic_cast<T*>(c); }));
  }
  template <class T>
  static std::vector<T*> FindObjectsOfType() {
    std::vector<T*> out;
    for (void* p : FindComponentsIf([](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; },
                                    [](Component* c) -> void* { return dynamic_cast<T*>(c); }))
      out.push_back(static_cast<T*>(p));
    return out;
  }

 protected:
  Object();

 private:
  friend class Player;
  friend class GameObject;
  friend class Behaviour;
  using Match = bool (*)(const Component*);
  using Cast = void* (*)(Component*);
  static void* FindComponentIf(Match match, Cast cast);
  static GameObject* BuildFromPrefab(Player& player, const PrefabNode& node, GameObject* parent);
  static std::vector<void*> FindComponentsIf(Match match, Cast cast);

  std::string name_;
  Player* player_ = nullptr;  // the player whose scene owns this object
  std::int64_t instanceId_;
  bool destroyed_ = false;
  bool destroying_ = false;
  bool dontDestroyOnLoad_ = false;
};

}  // namespace engine
