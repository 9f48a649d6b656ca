/*
 * Gives objects their ids and hands destruction to the player that owns them. The two searches
 * walk the current player's objects in creation order and pass over whatever is inactive or being
 * destroyed, itself or through a parent.
 */
#include "engine/core/Object.h"

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"

namespace engine {

namespace {
// One counter for the whole process, so ids stay distinct across players as well.
std::int64_t g_nextInstanceId = 1;

GameObject* ObjectOf(Object* obj) {
  if (auto* go = dynamic_cast<GameObject*>(obj)) return go;
  if (auto* c = dynamic_cast<Component*>(obj)) return c->gameObject();
  return nullptr;
}

// Lookups skip objects that are being destroyed, also through a parent.
bool Going(const GameObject* go) {
  // Starts at go itself; a null go answers false, so the parent of a root can be passed as it is.
  for (; go; go = go->parent())
    if (go->IsDestroying()) return true;
  return false;
}
}  // namespace

Object::Object() : instanceId_(g_nextInstanceId++) {}

const std::string& Object::name() const { return name_; }
void Object::set_name(std::string name) { name_ = std::move(name); }

void Object::Destroy(Object* obj, double delaySeconds) {
  if (!obj || obj->destroyed_) return;
  Player* p = obj->player_ ? obj->player_ : &Player::Current();
  p->RequestDestroy(obj, delaySeconds);
}

void Object::DestroyImmediate(Object* obj) {
  if (!obj || obj->destroyed_) return;
  Player* p = obj->player_ ? obj->player_ : &Player::Current();
  p->DestroyNow(obj);
  // Inside a frame Step may be walking the lists by index, so compaction is left to it.
  if (!p->inFrame()) p->Compact();
}

void Object::DontDestroyOnLoad(Object* obj) {
  if (GameObject* go = ObjectOf(obj)) go->dontDestroyOnLoad_ = true;
}

void* Object::FindComponentIf(Match match, Cast cast) {
  for (const auto& go : Player::Current().objects_) {
    if (go->IsDestroying() || !go->activeInHierarchy() || Going(go->parent())) continue;
    // cast hands back the T pointer as void*, which may differ from the Component address; the
    // static_cast in the header relies on that.
    for (const auto& c : go->components_)
      if (!c->IsDestroying() && match(c.get())) return cast(c.get());
  }
  return nullptr;
}

std::vector<void*> Object::FindComponentsIf(Match match, Cast cast) {
  std::vector<void*> out;
  for (const auto& go : Player::Current().objects_) {
    if (go->IsDestroying() || !go->activeInHierarchy() || Going(go->parent())) continue;
    for (const auto& c : go->components_)
      if (!c->IsDestroying() && match(c.get())) out.push_back(cast(c.get()));
  }
  return out;
}

}  // namespace engine
