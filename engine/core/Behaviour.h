// Behaviour: a component with the engine's lifecycle calls. Derive from it and override what you need.
// Order of calls for one behaviour: Awake (inside AddComponent) -> Start (in the first frame after it
// was added in which it is enabled on an active object, before Update) -> FixedUpdate / Update /
// LateUpdate each frame while enabled and active -> OnDestroy (when its destruction takes effect).
// OnSceneLoaded, OnApplicationFocus, OnApplicationPause and OnApplicationQuit go to every live behaviour
// on an active object. An exception escaping a call is written to the console and does not stop the
// frame. Routines (StartCoroutine) and Invoke timers belong to the behaviour and end with it; routines also
// end when its object is deactivated. Main thread only.
#pragma once

#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/TimerQueue.h"

namespace engine {

class Collider;

class Behaviour : public Component {
 public:
  bool enabled() const { return enabled_; }
  void set_enabled(bool value) {
    enabled_ = value;
    RefreshActiveAndEnabled();
  }
  // Enabled, not destroyed, and on an object active in the hierarchy. Kept up to date when any of
  // these changes, so the frame reads one flag per behaviour.
  bool isActiveAndEnabled() const { return activeAndEnabled_; }

  // Runs the routine at once up to its first wait and schedules the rest. On an inactive object or a
  // destroyed behaviour nothing runs (an error is logged) and the answer is an ended Coroutine.
  Coroutine StartCoroutine(Routine routine);
  void StopCoroutine(const Coroutine& coroutine);
  void StopAllCoroutines();

  // Calls fn once after delaySeconds / first after firstSeconds, then every intervalSeconds (scaled).
  TimerId Invoke(std::function<void()> fn, double delaySeconds);
  TimerId InvokeRepeating(std::function<void()> fn, double firstSeconds, double intervalSeconds);
  void CancelInvoke(TimerId id);
  void CancelInvoke();

 protected:
  virtual void Awake() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void FixedUpdate() {}
  virtual void OnDestroy() {}
  virtual void OnSceneLoaded(const Scene& scene) { (void)scene; }
  virtual void OnApplicationFocus(bool hasFocus) { (void)hasFocus; }
  virtual void OnApplicationPause(bool paused) { (void)paused; }
  virtual void OnApplicationQuit() {}
  // Another collider entered a trigger volume on this object, or this object's collider entered a
  // trigger (Collider.h); `other` is the other object's collider.
  virtual void OnTriggerEnter(Collider* other) { (void)other; }

 private:
  friend class Player;
  friend class Physics;
  friend class GameObject;
  void RefreshActiveAndEnabled();

  bool enabled_ = true;
  bool activeAndEnabled_ = false;
  bool started_ = false;
  bool awoken_ = false;
};

}  // namespace engine
