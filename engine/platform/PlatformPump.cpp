#include "engine/platform/PlatformPump.h"

#include <memory>
#include <utility>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "engine/platform/SendMessage.h"

namespace engine::platform {

namespace {

struct Poller {
  int id;
  std::function<void()> fn;
};

// Never destroyed: SDK objects that live in statics remove their pollers from their destructors at exit,
// which may run after this file's statics are gone.
std::vector<Poller>& Pollers() {
  static auto* p = new std::vector<Poller>;
  return *p;
}
int g_nextId = 1;

}  // namespace

void PlatformPump::Ensure() {
  if (Object::FindObjectOfType<PlatformPump>() != nullptr) return;
  GameObject* object = GameObject::Create("PlatformPump");
  if (object == nullptr) return;
  object->AddComponent<PlatformPump>();
  Object::DontDestroyOnLoad(object);
}

int PlatformPump::AddPoller(std::function<void()> fn) {
  Ensure();
  const int id = g_nextId++;
  Pollers().push_back({id, std::move(fn)});
  return id;
}

void PlatformPump::RemovePoller(int id) {
  for (auto& p : Pollers())
    if (p.id == id) p.fn = nullptr;
}

void PlatformPump::Later(std::function<void()> fn) {
  auto id = std::make_shared<int>(0);
  *id = AddPoller([id, fn = std::move(fn)] {
    RemovePoller(*id);
    fn();
  });
}

void PlatformPump::Update() {
  SendMessage::DeliverPosted();
  // A poller may add or remove pollers: run the ones present now, by id, then drop the removed.
  std::vector<int> ids;
  ids.reserve(Pollers().size());
  for (const auto& p : Pollers()) ids.push_back(p.id);
  for (int id : ids) {
    std::function<void()> fn;
    for (auto& p : Pollers())
      if (p.id == id) fn = p.fn;
    if (fn) fn();
  }
  std::erase_if(Pollers(), [](const Poller& p) { return !p.fn; });
}

}  // namespace engine::platform
