// MonoSingleton<T>: base of the game-wide managers that are engine behaviours on a scene object.
//
// T is the derived class itself. Instance() answers the one instance: the registered one while it
// lives, else an active T found in the loaded scenes, else a new scene object named after T's simple
// class name (no namespace), carrying a new T, placed under the scene object "Boot" (created, and kept
// across scene loads, when there is none). The creation step (Awake) registers the first component,
// keeps its object across scene loads and runs Init(); a second component of the same T is not
// rejected: it lives and runs Init() too, while Instance() keeps answering the first.
// DestroySelf() runs Dispose(), forgets the instance and destroys its scene object (end of frame); the
// next Instance() makes a fresh one. Main thread only, like every scene query. The pointer Instance()
// answers is valid within the current frame; keep an engine::Handle<T> across frames.
#pragma once

#include <string>
#include <typeinfo>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"

namespace veldrin {
// The simple class name of a type: "Audio::AudioManager" gives "AudioManager".
std::string SimpleClassName(const std::type_info& type);
// The scene object "Boot", created (and kept across scene loads) when there is none.
engine::GameObject* BootObject();

// What every MonoSingleton offers without naming its type: code that may not include a manager's
// header finds the manager on its scene object and still tears it down the manager's own way.
class SingletonBehaviour : public engine::Behaviour {
 public:
  virtual void DestroySelf() = 0;
};
}  // namespace veldrin

template <class T>
class MonoSingleton : public veldrin::SingletonBehaviour {
 public:
  // Null only when the engine refuses to create the component.
  static T* Instance() {
    if (T* live = mInstance.get()) return live;
    if (T* found = engine::Object::FindObjectOfType<T>()) {
      mInstance.reset(found);
      return found;
    }
    engine::GameObject* object = engine::GameObject::Create(veldrin::SimpleClassName(typeid(T)));
    if (object == nullptr) return nullptr;
    // Runs the creation step (and so Init) before it returns.
    T* added = object->template AddComponent<T>();
    mInstance.reset(added);
    object->SetParent(veldrin::BootObject());
    return mInstance.get();
  }

  // The registered instance, or null; never creates one (for readers that must not change the scene).
  static T* Existing() { return mInstance.get(); }

  // Does nothing; X::Instance()->Startup() brings a manager into existence at a chosen moment.
  void Startup() {}

  // Dispose(), forget the instance, destroy the scene object that carries this component.
  void DestroySelf() override {
    Dispose();
    mInstance.reset();
    engine::Object::Destroy(gameObject());
  }

  // A manager's tear-down; empty here.
  virtual void Dispose() {}

 protected:
  // A manager's one-time set-up; empty here.
  virtual void Init() {}

  // The creation step, run by the engine inside AddComponent. A subclass that overrides it replaces it.
  void Awake() override {
    if (!mInstance.get()) mInstance.reset(static_cast<T*>(this));
    engine::Object::DontDestroyOnLoad(this);
    Init();
  }

 private:
  static inline engine::Handle<T> mInstance;
};
