#include "engine/ui/UILayout.h"

#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {
// A parent space mapped to the screen: screen = origin + scale * p.
struct Frame {
  Vector2 origin;
  Vector2 scale{1.0f, 1.0f};
  Rect rect;  // the parent rectangle in that space
  Vector2 Map(Vector2 p) const { return origin + scale * p; }
};

void Walk(GameObject* go, const Frame& parent, const Frame& screen, std::vector<UIElementRect>& out) {
  if (!go->activeSelf() || go->IsDestroying()) return;
  Frame inner = screen;  // a child of an object without a rectangle lays out on the screen
  if (auto* rt = go->GetComponent<RectTransform>()) {
    const Rect r = rt->RectIn(parent.rect);
    const Vector2 pivotAt{r.x + rt->pivot.x * r.width, r.y + rt->pivot.y * r.height};
    const Vector3 s = rt->localScale();
    inner.origin = parent.Map(pivotAt);
    inner.scale = parent.scale * Vector2{s.x, s.y};
    inner.rect = {-rt->pivot.x * r.width, -rt->pivot.y * r.height, r.width, r.height};
    const Vector2 a = inner.Map({inner.rect.x, inner.rect.y});
    const Vector2 b = inner.Map({inner.rect.x + inner.rect.width, inner.rect.y + inner.rect.height});
    out.push_back({go, rt, {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)}});
  }
  for (GameObject* child : go->children()) Walk(child, inner, screen, out);
}
}  // namespace

std::vector<UIElementRect> LayoutUI(float screenWidth, float screenHeight) {
  std::vector<UIElementRect> out;
  const Frame screen{{0.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.0f, screenWidth, screenHeight}};
  for (GameObject* root : Player::Current().GetRootGameObjects()) Walk(root, screen, screen, out);
  return out;
}

}  // namespace engine
