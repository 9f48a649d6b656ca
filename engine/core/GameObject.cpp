/*
 * Implements the object tree: lookup by name or path, parenting, sibling order, activation and
 * attaching components. The player holds the list of objects, while parents and children refer to
 * each other by raw pointers that must be changed together. Each object caches whether it is
 * active in the hierarchy, and a change is pushed down to its behaviours and children. The player
 * is told when an object stops being active, and when a component is attached.
 */
#include "engine/core/GameObject.h"

#include <algorithm>

#include "engine/core/Behaviour.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Console.h"
#include "engine/core/Player.h"
#include "engine/core/Transform.h"

namespace engine {

namespace {
// Splits "a/b/c" into its non-empty segments, calling f for each; stops when f answers false.
template <class F>
void ForEachSegment(std::string_view path, F&& f) {
  // "/a//b/" gives "a" and "b". After the last segment pos becomes size + 1, which ends the loop.
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view seg = path.substr(pos, end - pos);
    if (!seg.empty() && !f(seg)) return;
    pos = end + 1;
  }
}

// True if the object or any ancestor is being destroyed, since a child's own flag need not show
// that its parent is going.
bool Going(const GameObject* go) {
  for (; go; go = go->parent())
    if (go->IsDestroying()) return true;
  return false;
}
}  // namespace

GameObject::GameObject() = default;
GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name) { return Player::Current().CreateObject(std::move(name)); }

GameObject* GameObject::Find(std::string_view nameOrPath) {
  Player& p = Player::Current();
  if (nameOrPath.find('/') == std::string_view::npos) {
    for (const auto& go : p.objects_)
      if (go->name() == nameOrPath && go->activeInHierarchy() && !Going(go.get())) return go.get();
    return nullptr;
  }
  std::string_view first;
  ForEachSegment(nameOrPath, [&](std::string_view seg) {
    first = seg;
    return false;
  });
  // Only slashes can precede the first segment, so find hits its true position: "/UI/Panel/Ok"
  // leaves "/Panel/Ok".
  std::string_view rest = nameOrPath.substr(nameOrPath.find(first) + first.size());
  for (const auto& go : p.objects_) {
    // A path starts at a root. Active and destroying flags are tested at each level on the way
    // down, so no walk up to the ancestors is needed.
    if (go->parent_ || go->name() != first || !go->active_ || go->IsDestroying()) continue;
    GameObject* cur = go.get();
    ForEachSegment(rest, [&](std::string_view seg) {
      GameObject* next = nullptr;
      for (GameObject* child : cur->children_)
        if (child->active_ && !child->IsDestroying() && child->name() == seg) {
          next = child;
          break;
        }
      // A null here stops the walk, so cur is not dereferenced again; the outer loop then tries
      // the next root of the same name.
      cur = next;
      return cur != nullptr;
    });
    if (cur) return cur;
  }
  return nullptr;
}

void GameObject::RefreshActiveInHierarchy() {
  const bool now = active_ && (!parent_ || parent_->activeInHierarchy_);
  // Children depend on this object only through the cached flag, so when it is unchanged the whole
  // subtree can be skipped.
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  for (const auto& c : components_)
    if (auto* b = dynamic_cast<Behaviour*>(c.get())) b->RefreshActiveAndEnabled();
  for (GameObject* child : children_) child->RefreshActiveInHierarchy();
}

void GameObject::SetActive(bool value) {
  if (active_ == value) return;
  // Compares the effective state, not the object's own flag: switching off a child of an inactive
  // parent changes nothing in effect and must not notify the player.
  const bool was = activeInHierarchy_;
  active_ = value;
  RefreshActiveInHierarchy();
  if (was && !activeInHierarchy_ && player_) player_->OnDeactivated(this);
}

bool GameObject::SetParent(GameObject* parent, bool worldPositionStays) {
  if (parent == parent_) return true;
  // Refuses the object itself or one of its descendants as parent, which would close a loop and
  // make the walks up the tree endless.
  for (GameObject* p = parent; p; p = p->parent_)
    if (p == this) return false;
  const bool was = activeInHierarchy();
  Transform* own = worldPositionStays ? GetComponent<Transform>() : nullptr;
  // The world matrix must be read before relinking, because it depends on the old parent; it is
  // written back once the new parent is in place.
  const Matrix4x4 world = own ? own->localToWorldMatrix() : Matrix4x4{};
  if (parent_) parent_->DetachChild(this);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  RefreshActiveInHierarchy();
  if (own) own->SetWorldMatrix(world);
  if (was && !activeInHierarchy_ && player_) player_->OnDeactivated(this);
  // Tell the components of the moved subtree.
  std::vector<GameObject*> stack{this};
  while (!stack.empty()) {
    GameObject* go = stack.back();
    stack.pop_back();
    // Goes by index because a callback may add components, and growing the vector would invalidate
    // iterators.
    for (std::size_t i = 0; i < go->components_.size(); ++i)
      if (!go->components_[i]->IsDestroyed()) go->components_[i]->OnTransformParentChanged(worldPositionStays);
    stack.insert(stack.end(), go->children_.begin(), go->children_.end());
  }
  return true;
}

void GameObject::DetachChild(GameObject* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it != children_.end()) children_.erase(it);
}

GameObject* GameObject::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[static_cast<std::size_t>(index)];
}

// Unlike Find, this also matches inactive children. It takes the first match at each level and
// does not go back to try a later sibling of the same name.
GameObject* GameObject::FindChild(std::string_view path) const {
  const GameObject* cur = this;
  ForEachSegment(path, [&](std::string_view seg) {
    const GameObject* next = nullptr;
    for (GameObject* child : cur->children_)
      if (!child->IsDestroyed() && child->name() == seg) {
        next = child;
        break;
      }
    cur = next;
    return cur != nullptr;
  });
  // A path without segments, such as "" or "/", never leaves this object and counts as not found.
  return cur == this ? nullptr : const_cast<GameObject*>(cur);
}

int GameObject::GetSiblingIndex() const {
  if (parent_) {
    auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
    return static_cast<int>(it - parent_->children_.begin());
  }
  if (!player_) return 0;
  int i = 0;
  for (const auto& go : player_->objects_) {
    if (go.get() == this) return i;
    // Roots have no sibling list, so the index is the number of live roots that come earlier in
    // the player's list.
    if (!go->parent_ && !go->destroyed_) ++i;
  }
  return i;
}

void GameObject::SetSiblingIndex(int index) {
  // Root order follows the player's list and cannot be changed here.
  if (!parent_) return;
  auto& v = parent_->children_;
  auto it = std::find(v.begin(), v.end(), this);
  v.erase(it);
  // Clamped after the removal, so the index refers to the list without this object: moving A to 1
  // in A, B, C gives B, A, C.
  index = std::clamp(index, 0, static_cast<int>(v.size()));
  v.insert(v.begin() + index, this);
}

// Relies on the clamp to turn an oversized index into the end of the list.
void GameObject::SetAsLastSibling() { SetSiblingIndex(1 << 30); }
void GameObject::SetAsFirstSibling() { SetSiblingIndex(0); }

GameObject* GameObject::root() {
  GameObject* go = this;
  while (go->parent_) go = go->parent_;
  return go;
}

std::string GameObject::path() const {
  std::vector<const GameObject*> chain;
  for (const GameObject* go = this; go; go = go->parent_) chain.push_back(go);
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!out.empty()) out += '/';
    out += (*it)->name();
  }
  return out;
}

Transform* GameObject::transform() {
  if (auto* t = GetComponent<Transform>()) return t;
  // Creates the transform on first request, so a live object without one gains it here.
  return IsDestroyed() ? nullptr : AddComponent<Transform>();
}

Component* GameObject::AddComponent(std::string_view typeName) {
  std::shared_ptr<Component> c = ComponentRegistry::Create(typeName);
  if (!c) return nullptr;
  Component* raw = c.get();
  Attach(c);
  return raw;
}

void GameObject::Attach(const std::shared_ptr<Component>& c) {
  // Both links are set before the player is notified, since code run from there may use them.
  c->gameObject_ = this;
  c->player_ = player_;
  if (destroyed_) {
    // Too late: the component is born destroyed (no Awake, no frame calls).
    Console::Write(LogType::Error, "AddComponent on destroyed object '" + name() + "'");
    c->destroyed_ = c->destroying_ = true;
    return;
  }
  components_.push_back(c);
  // Brings the cached flag up to date before the player sees the behaviour.
  if (auto* b = dynamic_cast<Behaviour*>(c.get())) b->RefreshActiveAndEnabled();
  if (player_) player_->OnAttached(c);
}

}  // namespace engine
