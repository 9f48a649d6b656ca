// Player: the headless frame loop and the owner of the scene (objects, behaviours, routines, timers).
// One frame runs, in this order: fixed steps (FixedUpdate, by accumulator, each followed by the
// colliders' trigger checks) -> Start of behaviours added since the last frame -> Update -> routines
// resumed -> LateUpdate -> timers (Invoke, TimerQueue, due delayed destroys) -> destroys -> a scene load
// requested during the frame -> present listeners -> quit handling.
//
// The newest living Player is the current world that static calls reach (GameObject::Find,
// Object::FindObjectOfType, Time, GameObject::Create); when none was constructed, Player::Current()
// makes a process-wide one on first use. Tests construct their own Player and call Step(); tools call
// Run(). Destroying a Player destroys everything it owns (OnDestroy runs) and makes the previous one
// current again. Main thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/TimerQueue.h"

namespace engine {

class Object;
class GameObject;
class Component;
class Behaviour;
class Physics;
struct RoutineState;

class Player {
 public:
  explicit Player(std::string firstSceneName = "Main");
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  static Player& Current();

  // Runs one frame with the given unscaled step. Answers false once the application has quit (then
  // nothing more runs).
  bool Step(double deltaSeconds = 1.0 / 60);
  // Runs frames at targetRate frames per second (0: uncapped), measuring the real step, until the
  // application quits or maxFrames frames have run (negative: no limit). Answers the frames run.
  std::int64_t Run(double targetRate = 60, std::int64_t maxFrames = -1);
  // Figures of the last Run: frames, seconds spent inside frames, seconds of wall-clock time, the
  // longest frame, and the frame times by 2%-wide buckets (from 1 us up) for percentiles.
  struct RunStats {
    static constexpr int kBuckets = 1024;
    static constexpr double kFirstBucketSeconds = 1e-6;
    static constexpr double kBucketGrowth = 1.02;
    std::int64_t frames = 0;
    double busySeconds = 0;
    double wallSeconds = 0;
    double worstSeconds = 0;
    std::array<std::int64_t, kBuckets> histogram{};
    double meanFrameSeconds() const { return frames > 0 ? busySeconds / static_cast<double>(frames) : 0; }
    // The time at or below which the fraction p of the frames ran (the upper edge of its bucket,
    // never more than the worst frame); 0 without frames.
    double percentileSeconds(double p) const;
    void Add(double seconds);
  };
  const RunStats& lastRunStats() const { return runStats_; }

  // A scene is a builder that creates its objects. LoadScene destroys every object that does not survive
  // scene loads, makes the named scene active, runs its builder (an unknown name gives an empty scene)
  // and then calls OnSceneLoaded on the behaviours and the listeners. Inside a frame the load happens
  // at the end of that frame; outside a frame at once.
  void RegisterScene(const std::string& name, std::function<void()> build);
  void LoadScene(const std::string& name);
  const Scene& activeScene() const { return scene_; }
  int AddSceneLoadedListener(std::function<void(const Scene&)> fn);
  void RemoveSceneLoadedListener(int id);

  // Called at the end of every frame, after destroys and a requested scene load ("present": a terminal
  // view draws here). A listener may remove itself.
  int AddPresentListener(std::function<void()> fn);
  void RemovePresentListener(int id);

  // Forwarded at once to every live behaviour on an active object.
  void SetApplicationFocus(bool hasFocus);
  void SetApplicationPause(bool paused);
  bool hasQuit() const { return quitDone_; }

  TimerQueue& timers() { return timers_; }
  bool inFrame() const { return inFrame_; }
  // When the current (or, between frames, the last) frame began; a present listener reads how long
  // the frame has taken so far.
  std::chrono::steady_clock::time_point frameBegan() const { return frameBegan_; }

  // Root objects in creation order (destroyed ones left out).
  std::vector<GameObject*> GetRootGameObjects() const;
  // Live objects and behaviours (for figures and tests).
  std::size_t objectCount() const;
  std::size_t behaviourCount() const;

  // Clock (see Time).
  struct Clock {
    double deltaTime = 0;
    double unscaledDeltaTime = 0;
    double time = 0;
    double unscaledTime = 0;
    double timeScale = 1;
    double fixedDeltaTime = 0.02;
    double fixedTime = 0;
    double maximumDeltaTime = 1.0 / 3;
    double fixedAccumulator = 0;
    std::int64_t frameCount = 0;
  };
  Clock& clock() { return clock_; }
  const Clock& clock() const { return clock_; }

 private:
  friend class Object;
  friend class GameObject;
  friend class Behaviour;
  friend class Coroutine;

  // Objects
  GameObject* CreateObject(std::string name);
  // While a batch is open, Awake of added behaviours waits; closing the outermost runs them in order.
  void BeginAwakeBatch() { ++awakeBatch_; }
  void EndAwakeBatch();
  void OnAttached(const std::shared_ptr<Component>& c);
  void RequestDestroy(Object* obj, double delay);
  void DestroyNow(Object* obj);
  void DestroyGameObject(GameObject* go);
  void DestroyComponent(Component* c);
  void RunDestroys(bool dueOnly);
  void Compact();
  void OnDeactivated(GameObject* go);

  // Routines
  std::shared_ptr<RoutineState> StartRoutine(Behaviour* owner, Routine::handle_type root);
  void StopRoutine(RoutineState* s);
  void StopRoutinesOf(const Behaviour* owner);
  void ResumeRoutines();
  void FinishRoutine(RoutineState& s);

  void LoadSceneNow(const std::string& name);
  template <class F>
  void ForEachLiveBehaviour(F&& f);
  void Call(Behaviour* b, void (*fn)(Behaviour*));
  void Teardown();

  Scene scene_;
  int sceneCounter_ = 0;
  std::unordered_map<std::string, std::function<void()>> sceneBuilders_;
  std::vector<std::pair<int, std::function<void(const Scene&)>>> sceneListeners_;
  int nextListenerId_ = 1;
  struct PresentListener {
    int id;
    std::function<void()> fn;
    bool removed;
  };
  std::vector<PresentListener> presentListeners_;
  bool presentRemoved_ = false;
  std::string pendingScene_;
  bool scenePending_ = false;
  bool sceneLoading_ = false;
  int chainedLoads_ = 0;

  std::vector<std::shared_ptr<GameObject>> objects_;
  std::vector<std::shared_ptr<Behaviour>> behaviours_;    // started, in start order
  std::vector<std::shared_ptr<Behaviour>> pendingStart_;  // added, Start not yet run
  std::vector<std::shared_ptr<Behaviour>> startScratch_;
  std::vector<std::shared_ptr<Object>> graveyard_;  // destroyed this frame, freed at its end
  struct PendingDestroy {
    std::weak_ptr<Object> ref;
    Object* obj;
    double due;
  };
  std::vector<PendingDestroy> pendingDestroy_;
  bool needsCompaction_ = false;
  int awakeBatch_ = 0;
  std::vector<std::shared_ptr<Behaviour>> awakeQueue_;

  std::vector<std::shared_ptr<RoutineState>> routines_;
  bool routinesEnded_ = false;
  std::uint64_t nextRoutineId_ = 1;

  TimerQueue timers_;
  std::unique_ptr<Physics> physics_;  // made with the first collider
  Clock clock_;
  RunStats runStats_;
  std::chrono::steady_clock::time_point frameBegan_{};
  bool inFrame_ = false;
  bool quitDone_ = false;
  bool tornDown_ = false;
};

}  // namespace engine
