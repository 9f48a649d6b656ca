/*
 * Advances the clock, calls the behaviours' callbacks and owns the objects, components and
 * routines behind them. Step drives everything in a fixed order, and the callbacks it makes come
 * back in through OnAttached, RequestDestroy, LoadScene and StartRoutine, which mostly queue work
 * for a later point of the frame. Destruction has two stages: DestroyGameObject and
 * DestroyComponent mark an item and park it in graveyard_, then Compact drops it from the lists.
 * Loops over those lists therefore use raw pointers and indices, and Compact has to stay outside
 * them.
 */
#include "engine/core/Player.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <thread>

#include "engine/core/Application.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Collider.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Physics.h"
#include "engine/core/RoutineState.h"

namespace engine {

namespace {
// Slack in seconds for comparing summed doubles, so that a time short of its mark by rounding
// alone still counts as reached.
constexpr double kEpsilon = 1e-9;

// Living players, oldest first; the last one is current. Being a function-local static, the list
// exists before its first use, even from another static's initialiser.
std::vector<Player*>& Stack() {
  static std::vector<Player*> s;
  return s;
}

void Report(const char* where, const std::exception& e) {
  Console::Write(LogType::Exception, std::string(where) + ": " + e.what());
}

// Keeps one failing callback from ending the frame: the error is written to the console and the
// caller goes on with the next callback. Only exceptions derived from std::exception are caught.
template <class F>
void Guarded(const char* where, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Report(where, e);
  }
}

// A behaviour that takes part in the frame's per-frame calls (destroyed ones read false).
bool Runs(const Behaviour* b) { return b->isActiveAndEnabled(); }
}  // namespace

Player::Player(std::string firstSceneName) {
  scene_ = Scene{std::move(firstSceneName), ++sceneCounter_};
  Application::ResetQuit();
  Stack().push_back(this);
}

Player::~Player() {
  // Runs while this player is still on the stack, so OnDestroy callbacks that use Current() can
  // still reach it if it is the newest.
  Teardown();
  auto& s = Stack();
  // Erased by value, not popped, because players need not be destroyed in reverse order of
  // construction.
  s.erase(std::remove(s.begin(), s.end(), this), s.end());
}

Player& Player::Current() {
  auto& s = Stack();
  if (s.empty()) {
    // Process-wide world for code that never constructs a player; kept reachable until exit.
    static Player* fallback = new Player();
    (void)fallback;
  }
  // The fallback's constructor has pushed it onto the stack, so there is an entry here even if the
  // list was empty above.
  return *s.back();
}

// ---------------------------------------------------------------------------------------------------
// The frame

bool Player::Step(double deltaSeconds) {
  if (quitDone_ || tornDown_) return false;
  frameBegan_ = std::chrono::steady_clock::now();
  inFrame_ = true;
  Clock& c = clock_;
  // A negative step becomes 0, and so does NaN, because std::max returns its first argument when
  // the comparison is false.
  deltaSeconds = std::max(0.0, deltaSeconds);
  ++c.frameCount;
  c.unscaledDeltaTime = deltaSeconds;
  c.deltaTime = deltaSeconds * c.timeScale;
  c.unscaledTime += deltaSeconds;
  c.time += c.deltaTime;
  timers_.set_now(c.time);

  // Fixed steps, by accumulator; deltaTime reads the fixed step meanwhile.
  c.fixedAccumulator = std::min(c.fixedAccumulator + c.deltaTime, std::max(c.maximumDeltaTime, c.fixedDeltaTime));
  // With the default 0.02 s fixed step, a frame of 0.5 s at time scale 1 is capped at 1/3 s: 16
  // fixed steps run and about 0.013 s carries over. At 60 frames per second, six frames give five
  // steps, and the epsilon lets the fifth run in the sixth frame although the sum may round just
  // below 0.02.
  if (c.fixedAccumulator + kEpsilon >= c.fixedDeltaTime) {
    const double frameDelta = c.deltaTime;
    c.deltaTime = c.fixedDeltaTime;
    while (c.fixedAccumulator + kEpsilon >= c.fixedDeltaTime) {
      c.fixedAccumulator -= c.fixedDeltaTime;
      c.fixedTime += c.fixedDeltaTime;
      const std::size_t n = behaviours_.size();
      for (std::size_t i = 0; i < n; ++i) {
        // The pointer outlives the callback even if the behaviour destroys itself, since
        // behaviours_ keeps its reference until Compact.
        Behaviour* b = behaviours_[i].get();
        if (Runs(b)) Guarded("FixedUpdate", [b] { b->FixedUpdate(); });
      }
      if (physics_) physics_->Step();
    }
    // The epsilon can let the last subtraction end slightly below zero.
    c.fixedAccumulator = std::max(0.0, c.fixedAccumulator);
    c.deltaTime = frameDelta;
  }

  // Start of behaviours added since the last frame (those not yet enabled wait).
  if (!pendingStart_.empty()) {
    // Swapped out because Awake and Start may add behaviours, which appends to pendingStart_;
    // those get their Start in the next frame.
    startScratch_.swap(pendingStart_);
    for (auto& b : startScratch_) {
      if (b->IsDestroyed()) continue;
      if (!b->isActiveAndEnabled()) {
        pendingStart_.push_back(std::move(b));
        continue;
      }
      b->started_ = true;
      // Listed before Start is called, so a Start that throws does not keep the behaviour from its
      // updates.
      behaviours_.push_back(b);
      Behaviour* raw = b.get();
      Guarded("Start", [raw] { raw->Start(); });
    }
    startScratch_.clear();
  }

  // Counted after the Start pass, so behaviours started in this frame also get their first Update
  // in it. LateUpdate uses the same count.
  const std::size_t n = behaviours_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Behaviour* b = behaviours_[i].get();
    if (Runs(b)) Guarded("Update", [b] { b->Update(); });
  }

  ResumeRoutines();

  for (std::size_t i = 0; i < n; ++i) {
    Behaviour* b = behaviours_[i].get();
    if (Runs(b)) Guarded("LateUpdate", [b] { b->LateUpdate(); });
  }

  timers_.Run(c.time);
  RunDestroys(true);
  Compact();

  // A builder or scene callback may ask for another load. The flag is cleared first so that such a
  // request is kept; after four loads, a further one waits for the end of the next frame.
  for (int loads = 0; scenePending_ && loads < 4; ++loads) {
    scenePending_ = false;
    LoadSceneNow(pendingScene_);
    RunDestroys(true);
    Compact();
  }

  // The size is read again each time, so a listener added during the pass is called in the same
  // frame.
  for (std::size_t i = 0; i < presentListeners_.size(); ++i) {
    if (presentListeners_[i].removed) continue;
    // Called from a moved-out copy: the listener may remove itself or add others meanwhile.
    std::function<void()> fn = std::move(presentListeners_[i].fn);
    Guarded("present", [&fn] { fn(); });
    // Indexed afresh, because a listener added by the call may have reallocated the vector.
    if (!presentListeners_[i].removed) presentListeners_[i].fn = std::move(fn);
  }
  if (presentRemoved_) {
    presentRemoved_ = false;
    std::erase_if(presentListeners_, [](const auto& l) { return l.removed; });
  }

  // Checked last, so the frame in which quitting is requested still runs in full, including its
  // present listeners.
  if (Application::isQuitRequested() && !quitDone_) {
    ForEachLiveBehaviour([](Behaviour* b) { Guarded("OnApplicationQuit", [b] { b->OnApplicationQuit(); }); });
    quitDone_ = true;
    Application::MarkQuitting();
  }
  inFrame_ = false;
  return !quitDone_;
}

void Player::RunStats::Add(double seconds) {
  busySeconds += seconds;
  worstSeconds = std::max(worstSeconds, seconds);
  ++frames;
  int bucket = 0;
  // Bucket i starts at 1.02^i microseconds. For 2 us, log(2) / log(1.02) is about 35.003, which
  // gives bucket 35. Times up to 1 us stay in bucket 0, and very long ones are held in the last
  // bucket.
  if (seconds > kFirstBucketSeconds)
    bucket =
        std::min(kBuckets - 1, static_cast<int>(std::log(seconds / kFirstBucketSeconds) / std::log(kBucketGrowth)));
  ++histogram[static_cast<std::size_t>(bucket)];
}

double Player::RunStats::percentileSeconds(double p) const {
  if (frames <= 0) return 0;
  // The rank is the number of frames that must lie at or below the answer: p = 0.5 over 5 frames
  // gives ceil(2.5) = 3.
  const auto rank = static_cast<std::int64_t>(std::ceil(std::clamp(p, 0.0, 1.0) * static_cast<double>(frames)));
  std::int64_t seen = 0;
  for (int i = 0; i < kBuckets; ++i) {
    seen += histogram[static_cast<std::size_t>(i)];
    // Without the test of seen, p = 0 has rank 0 and would match bucket 0 even when it is empty;
    // with it, the first filled bucket answers.
    if (seen >= rank && seen > 0) return std::min(worstSeconds, kFirstBucketSeconds * std::pow(kBucketGrowth, i + 1));
  }
  return worstSeconds;
}

std::int64_t Player::Run(double targetRate, std::int64_t maxFrames) {
  using clock = std::chrono::steady_clock;
  const auto period = targetRate > 0
                          ? std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / targetRate))
                          : clock::duration::zero();
  runStats_ = RunStats{};
  const auto begin = clock::now();
  auto last = begin;
  auto next = begin;
  // No frame has been measured yet, so the first one gets the nominal step, or 0 when uncapped.
  double dt = targetRate > 0 ? 1.0 / targetRate : 0.0;
  while (maxFrames < 0 || runStats_.frames < maxFrames) {
    const auto t0 = clock::now();
    const bool more = Step(dt);
    const auto t1 = clock::now();
    runStats_.Add(std::chrono::duration<double>(t1 - t0).count());
    if (!more) break;
    if (targetRate > 0) {
      // Deadlines advance from the previous deadline, not from the wake-up time, so oversleeping
      // does not add up. At 60 frames per second, waking at 17.5 ms instead of 16.7 still aims for
      // 33.3.
      next += period;
      if (next > t1) {
        std::this_thread::sleep_until(next);
      } else {
        next = t1;  // running late: do not try to catch up
      }
    }
    const auto now = clock::now();
    // Measured from loop end to loop end, so the step includes the sleep and game time follows
    // real time.
    dt = std::chrono::duration<double>(now - last).count();
    last = now;
  }
  runStats_.wallSeconds = std::chrono::duration<double>(clock::now() - begin).count();
  return runStats_.frames;
}

// ---------------------------------------------------------------------------------------------------
// Objects

GameObject* Player::CreateObject(std::string name) {
  auto go = std::make_shared<GameObject>();
  go->name_ = std::move(name);
  go->player_ = this;
  objects_.push_back(go);
  return go.get();
}

void Player::OnAttached(const std::shared_ptr<Component>& c) {
  // Colliders are handed to Physics and return here, so they get neither Awake nor Start from the
  // player.
  if (auto col = std::dynamic_pointer_cast<Collider>(c)) {
    if (!physics_) physics_ = std::make_unique<Physics>();
    physics_->Add(col);
    return;
  }
  auto b = std::dynamic_pointer_cast<Behaviour>(c);
  if (!b) return;
  // Queued before Awake runs; this reference also keeps the behaviour alive during the call.
  pendingStart_.push_back(b);
  if (awakeBatch_ > 0) {
    awakeQueue_.push_back(std::move(b));
    return;
  }
  b->awoken_ = true;
  Behaviour* raw = b.get();
  Guarded("Awake", [raw] { raw->Awake(); });
}

void Player::EndAwakeBatch() {
  // With two nested batches, the inner close lowers the count from 2 to 1 and returns, and the
  // outer one reaches 0 and runs the queue. A close without an open batch does nothing.
  if (awakeBatch_ == 0 || --awakeBatch_ > 0) return;
  std::vector<std::shared_ptr<Behaviour>> queue;
  queue.swap(awakeQueue_);
  for (const auto& b : queue) {
    // Destroyed before its turn: awoken_ stays false, so DestroyComponent has skipped OnDestroy
    // for it as well.
    if (b->destroyed_) continue;
    b->awoken_ = true;
    Behaviour* raw = b.get();
    Guarded("Awake", [raw] { raw->Awake(); });
  }
}

void Player::RequestDestroy(Object* obj, double delay) {
  if (obj->destroyed_) return;
  // An immediate request shows in destroying_ at once, though the object lives until RunDestroys.
  // Its due time of -1 lies before any clock time, so the next call takes it.
  if (delay <= 0) obj->destroying_ = true;
  pendingDestroy_.push_back({obj->weak_from_this(), obj, delay <= 0 ? -1.0 : clock_.time + delay});
}

void Player::RunDestroys(bool dueOnly) {
  // Destroying may request more destroys (OnDestroy); a few passes settle them.
  for (int pass = 0; pass < 16 && !pendingDestroy_.empty(); ++pass) {
    // Due entries are moved out first, because OnDestroy may append to pendingDestroy_ while they
    // are being worked through.
    std::vector<PendingDestroy> due;
    for (auto it = pendingDestroy_.begin(); it != pendingDestroy_.end();) {
      if (!dueOnly || it->due <= clock_.time + kEpsilon) {
        due.push_back(*it);
        it = pendingDestroy_.erase(it);
      } else {
        ++it;
      }
    }
    if (due.empty()) break;
    // An object may be listed twice, or have gone already with its parent. The weak reference
    // catches one that was freed, destroyed_ one that still waits in the graveyard.
    for (auto& d : due)
      if (!d.ref.expired() && !d.obj->destroyed_) DestroyNow(d.obj);
  }
}

void Player::DestroyNow(Object* obj) {
  if (auto* go = dynamic_cast<GameObject*>(obj)) {
    DestroyGameObject(go);
  } else if (auto* c = dynamic_cast<Component*>(obj)) {
    DestroyComponent(c);
  }
}

void Player::DestroyGameObject(GameObject* go) {
  if (go->destroyed_) return;
  // Set before any callback runs, so a repeated destroy from inside OnDestroy returns at the check
  // above.
  go->destroyed_ = true;
  go->destroying_ = true;
  graveyard_.push_back(go->shared_from_this());
  needsCompaction_ = true;
  // Copied, since callbacks may change the list. Children go first, so their OnDestroy runs before
  // that of the parent's components.
  const std::vector<GameObject*> children = go->children_;
  for (GameObject* child : children) DestroyGameObject(child);
  const auto components = go->components_;
  for (const auto& c : components) DestroyComponent(c.get());
  // Only the top of a destroyed subtree has a live parent to detach from; below it the parent is
  // already marked.
  if (go->parent_ && !go->parent_->destroyed_) go->parent_->DetachChild(go);
  go->parent_ = nullptr;
  go->RefreshActiveInHierarchy();
}

void Player::DestroyComponent(Component* c) {
  if (c->destroyed_) return;
  c->destroyed_ = true;
  c->destroying_ = true;
  graveyard_.push_back(c->shared_from_this());
  needsCompaction_ = true;
  if (auto* b = dynamic_cast<Behaviour*>(c)) {
    // Routines and timers end before OnDestroy, so none of those the behaviour had by then fires
    // after it.
    b->RefreshActiveAndEnabled();
    StopRoutinesOf(b);
    timers_.CancelOwned(b);
    if (b->awoken_) Guarded("OnDestroy", [b] { b->OnDestroy(); });
  }
  // If the whole object is being destroyed, its component list is left alone.
  if (GameObject* go = c->gameObject_; go && !go->destroyed_) {
    auto& v = go->components_;
    v.erase(std::remove_if(v.begin(), v.end(), [c](const auto& p) { return p.get() == c; }), v.end());
  }
}

void Player::Compact() {
  if (!needsCompaction_) return;
  needsCompaction_ = false;
  std::erase_if(objects_, [](const auto& go) { return go->destroyed_; });
  std::erase_if(behaviours_, [](const auto& b) { return b->destroyed_; });
  std::erase_if(pendingStart_, [](const auto& b) { return b->destroyed_; });
  // Cleared last: the lists above have let go of their references, so this can release the final
  // ones.
  graveyard_.clear();
}

void Player::OnDeactivated(GameObject* go) {
  // Walks the whole subtree with an explicit stack, because deactivating an object also
  // deactivates those below it.
  std::vector<GameObject*> stack{go};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    for (const auto& c : g->components_)
      if (auto* b = dynamic_cast<Behaviour*>(c.get())) StopRoutinesOf(b);
    stack.insert(stack.end(), g->children_.begin(), g->children_.end());
  }
}

std::vector<GameObject*> Player::GetRootGameObjects() const {
  std::vector<GameObject*> out;
  for (const auto& go : objects_)
    if (!go->destroyed_ && !go->parent_) out.push_back(go.get());
  return out;
}

std::size_t Player::objectCount() const {
  return static_cast<std::size_t>(
      std::count_if(objects_.begin(), objects_.end(), [](const auto& g) { return !g->destroyed_; }));
}

std::size_t Player::behaviourCount() const {
  std::size_t n = 0;
  // Counted through the objects rather than behaviours_, so behaviours that are disabled or still
  // waiting for Start are included.
  for (const auto& go : objects_)
    if (!go->destroyed_)
      for (const auto& c : go->components_)
        if (!c->destroyed_ && dynamic_cast<const Behaviour*>(c.get())) ++n;
  return n;
}

template <class F>
void Player::ForEachLiveBehaviour(F&& f) {
  // Indices and fresh sizes allow callbacks to add objects or components. Only the object must be
  // active; a disabled behaviour is called too.
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    GameObject* go = objects_[i].get();
    if (go->destroyed_ || !go->activeInHierarchy()) continue;
    for (std::size_t j = 0; j < go->components_.size(); ++j) {
      auto* b = dynamic_cast<Behaviour*>(go->components_[j].get());
      if (b && !b->destroyed_) f(b);
    }
  }
}

void Player::SetApplicationFocus(bool hasFocus) {
  ForEachLiveBehaviour(
      [hasFocus](Behaviour* b) { Guarded("OnApplicationFocus", [&] { b->OnApplicationFocus(hasFocus); }); });
}

void Player::SetApplicationPause(bool paused) {
  ForEachLiveBehaviour(
      [paused](Behaviour* b) { Guarded("OnApplicationPause", [&] { b->OnApplicationPause(paused); }); });
}

// ---------------------------------------------------------------------------------------------------
// Scenes

void Player::RegisterScene(const std::string& name, std::function<void()> build) {
  sceneBuilders_[name] = std::move(build);
}

void Player::LoadScene(const std::string& name) {
  if (inFrame_ || sceneLoading_) {
    // Inside a frame, or asked by a callback of a load in progress: at the end of it.
    pendingScene_ = name;
    scenePending_ = true;
    return;
  }
  LoadSceneNow(name);
  RunDestroys(true);
  Compact();
}

int Player::AddSceneLoadedListener(std::function<void(const Scene&)> fn) {
  // Both listener kinds draw from this counter, so a scene listener and a present listener never
  // share an id.
  const int id = nextListenerId_++;
  sceneListeners_.emplace_back(id, std::move(fn));
  return id;
}

void Player::RemoveSceneLoadedListener(int id) {
  std::erase_if(sceneListeners_, [id](const auto& l) { return l.first == id; });
}

int Player::AddPresentListener(std::function<void()> fn) {
  const int id = nextListenerId_++;
  presentListeners_.push_back({id, std::move(fn), false});
  return id;
}

void Player::RemovePresentListener(int id) {
  // Marked now, erased after the present pass.
  for (auto& l : presentListeners_)
    if (l.id == id && !l.removed) {
      l.removed = true;
      presentRemoved_ = true;
    }
}

void Player::LoadSceneNow(const std::string& name) {
  sceneLoading_ = true;
  // Survivors below a doomed root are lifted to the roots first.
  auto lift = [](GameObject* root, auto& self) -> void {
    // Copied because SetParent takes the child out of this list. A survivor's own children are not
    // visited; they move along with it.
    const std::vector<GameObject*> children = root->children_;
    for (GameObject* child : children) {
      if (child->dontDestroyOnLoad_) {
        child->SetParent(nullptr, true);
      } else {
        self(child, self);
      }
    }
  };
  for (GameObject* root : GetRootGameObjects()) {
    if (root->dontDestroyOnLoad_) continue;
    lift(root, lift);
    DestroyGameObject(root);
  }
  // Switched between the destroys and the builder: OnDestroy still sees the old scene as active,
  // the builder the new one.
  scene_ = Scene{name, ++sceneCounter_};
  if (auto it = sceneBuilders_.find(name); it != sceneBuilders_.end()) {
    // A copy, so the builder may register its own name again without destroying the function that
    // is running.
    auto build = it->second;
    Guarded("scene builder", [&] { build(); });
  }
  const Scene loaded = scene_;
  ForEachLiveBehaviour([&loaded](Behaviour* b) { Guarded("OnSceneLoaded", [&] { b->OnSceneLoaded(loaded); }); });
  // Iterates over a copy, so listeners may add or remove entries; one removed during the pass is
  // still called in it.
  const auto listeners = sceneListeners_;
  for (const auto& entry : listeners) Guarded("scene loaded listener", [&] { entry.second(loaded); });
  sceneLoading_ = false;
  // Outside a frame, no loop in Step picks up a load requested by a callback, so it runs here,
  // nested up to eight deep. A request beyond that stays pending for the next Step.
  if (scenePending_ && !inFrame_ && chainedLoads_ < 8) {
    scenePending_ = false;
    const std::string next = pendingScene_;
    ++chainedLoads_;
    LoadSceneNow(next);
    --chainedLoads_;
  }
}

// ---------------------------------------------------------------------------------------------------
// Routines

std::shared_ptr<RoutineState> Player::StartRoutine(Behaviour* owner, Routine::handle_type root) {
  auto s = std::make_shared<RoutineState>();
  s->player = this;
  s->owner = owner;
  s->id = nextRoutineId_++;
  s->root = root;
  s->current = root;
  // Marks the routine as already run in this frame. Started from Update in frame 10, it runs to
  // its first suspension at once and is resumed in frame 11 at the earliest.
  s->lastFrame = clock_.frameCount;
  root.promise().state = s.get();
  routines_.push_back(s);
  // While this is set, StopRoutine only marks the routine; destroying a coroutine frame that is
  // executing is undefined behaviour. The check after resume then finishes it.
  s->running = true;
  root.resume();
  s->running = false;
  if (s->finished || s->stopped) FinishRoutine(*s);
  return s;
}

void Player::FinishRoutine(RoutineState& s) {
  if (!s.root) {
    s.finished = true;
    return;
  }
  // Emptied before the frame is destroyed, so a destructor of one of its locals that ends up here
  // again returns at the top.
  Routine::handle_type root = std::exchange(s.root, {});
  s.current = {};
  s.wait = {};
  s.finished = true;
  routinesEnded_ = true;
  if (std::exception_ptr error = root.promise().error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      Report("routine", e);
    }
  }
  root.destroy();  // destroys nested frames too (they are locals of their parents)
}

void Player::StopRoutine(RoutineState* s) {
  if (s->finished) return;
  s->stopped = true;
  if (!s->running) FinishRoutine(*s);
}

void Player::StopRoutinesOf(const Behaviour* owner) {
  for (std::size_t i = 0; i < routines_.size(); ++i) {
    RoutineState* s = routines_[i].get();
    if (s->owner == owner && !s->finished) StopRoutine(s);
  }
}

void Player::ResumeRoutines() {
  const std::int64_t frame = clock_.frameCount;
  // Routines started during the pass are appended and reached, but their lastFrame makes the loop
  // skip them.
  for (std::size_t i = 0; i < routines_.size(); ++i) {
    RoutineState* s = routines_[i].get();
    if (s->finished) continue;
    if (s->stopped) {
      FinishRoutine(*s);
      continue;
    }
    if (s->lastFrame == frame) continue;
    // Without a ready function the wait is simply for the next frame.
    if (s->wait.ready && !s->wait.ready(s->wait.ctx, *this)) continue;
    s->lastFrame = frame;
    // Cleared before resuming, so that the wait set at the next suspension is kept.
    s->wait = {};
    s->running = true;
    s->current.resume();
    s->running = false;
    if (s->finished || s->stopped) FinishRoutine(*s);
  }
  // Erased only after the loop, because a resumed routine can finish others and the indices must
  // not shift meanwhile.
  if (routinesEnded_) {
    routinesEnded_ = false;
    std::erase_if(routines_, [](const auto& s) { return s->finished; });
  }
}

// ---------------------------------------------------------------------------------------------------

void Player::Teardown() {
  if (tornDown_) return;
  tornDown_ = true;
  for (std::size_t i = 0; i < routines_.size(); ++i) {
    RoutineState* s = routines_[i].get();
    if (!s->finished) {
      s->stopped = true;
      FinishRoutine(*s);
    }
  }
  routines_.clear();
  // OnDestroy may create new objects, so the roots are collected again, for up to eight passes.
  // Whatever is left after that is just released by the clears below.
  for (int pass = 0; pass < 8 && !objects_.empty(); ++pass) {
    for (GameObject* root : GetRootGameObjects()) DestroyGameObject(root);
    pendingDestroy_.clear();
    needsCompaction_ = true;
    Compact();
    // Routines started from OnDestroy end here too.
    for (auto& s : routines_)
      if (!s->finished) FinishRoutine(*s);
    routines_.clear();
  }
  timers_.Clear();
  behaviours_.clear();
  pendingStart_.clear();
  objects_.clear();
  graveyard_.clear();
}

}  // namespace engine
