/*
 * Finds pairs of overlapping colliders, at least one of them a trigger, and reports a pair when it
 * begins to touch. Step first gathers the colliders that take part, then compares them pairwise,
 * and makes the calls last, so callbacks can't disturb the search.
 */
#include "engine/core/Physics.h"

#include <exception>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Collider.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"

namespace engine {

namespace {
bool Takes(const Collider& c) {
  return !c.IsDestroying() && c.enabled && c.gameObject() && c.gameObject()->activeInHierarchy();
}

}  // namespace

void Physics::TellEnter(Collider& self, Collider& other) {
  GameObject* go = self.gameObject();
  // The behaviours present now; one may add or destroy others while it runs.
  for (Behaviour* b : go->GetComponents<Behaviour>()) {
    if (b->IsDestroying() || !b->isActiveAndEnabled()) continue;
    try {
      b->OnTriggerEnter(&other);
    } catch (const std::exception& e) {
      Console::Write(LogType::Exception, std::string("OnTriggerEnter: ") + e.what());
    }
    // Either collider may have been destroyed by the callback; the remaining behaviours are then
    // not told.
    if (other.IsDestroyed() || self.IsDestroyed()) return;
  }
}

void Physics::Step() {
  std::erase_if(colliders_, [](const std::weak_ptr<Collider>& w) {
    auto c = w.lock();
    return !c || c->IsDestroyed();
  });
  live_.clear();
  volumes_.clear();
  for (const auto& w : colliders_) {
    auto c = w.lock();
    if (!c || !Takes(*c)) continue;
    volumes_.push_back(c->volume());
    // live_ shares ownership until the end of the step, which keeps the raw pointers in entered
    // valid during callbacks.
    live_.push_back(std::move(c));
  }
  now_.clear();
  std::vector<std::pair<Collider*, Collider*>> entered;
  for (std::size_t i = 0; i < live_.size(); ++i)
    for (std::size_t j = i + 1; j < live_.size(); ++j) {
      Collider* a = live_[i].get();
      Collider* b = live_[j].get();
      if (!a->isTrigger && !b->isTrigger) continue;
      if (a->gameObject() == b->gameObject() || !Collider::Overlap(volumes_[i], volumes_[j])) continue;
      const std::int64_t ia = a->GetInstanceID(), ib = b->GetInstanceID();
      // Ids 7 and 3 give {3, 7} whichever collider comes first in the list.
      const std::pair<std::int64_t, std::int64_t> key{std::min(ia, ib), std::max(ia, ib)};
      now_.insert(key);
      // touching_ still holds the previous step's pairs; a pair that was apart for one step counts
      // as new again.
      if (!touching_.count(key)) entered.emplace_back(a, b);
    }
  touching_.swap(now_);
  for (auto [a, b] : entered) {
    if (a->IsDestroyed() || b->IsDestroyed()) continue;
    TellEnter(*a, *b);
    if (a->IsDestroyed() || b->IsDestroyed()) continue;
    TellEnter(*b, *a);
  }
  live_.clear();
}

}  // namespace engine
