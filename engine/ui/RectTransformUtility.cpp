/*
 * Casts screen points as rays and intersects them with the plane of a UI element.
 */
#include "engine/ui/RectTransformUtility.h"

#include "engine/core/Camera.h"
#include "engine/core/Screen.h"
#include "engine/ui/RectTransform.h"

namespace engine {

Ray RectTransformUtility::ScreenPointToRay(const Camera* cam, Vector2 screen) {
  if (cam) return cam->ScreenPointToRay(screen);
  // Moves the origin from the lower-left corner to the centre: on an 800 x 600 screen, (400, 300)
  // becomes (0, 0). The ray starts at z -100, so elements at z 0 lie ahead of it.
  const float x = screen.x - static_cast<float>(Screen::width()) / 2;
  const float y = screen.y - static_cast<float>(Screen::height()) / 2;
  return {{x, y, -100.0f}, Vector3::forward()};
}

std::optional<Vector3> RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform& rect,
                                                                                Vector2 screen, const Camera* cam) {
  const Ray ray = ScreenPointToRay(cam, screen);
  const Plane plane = Plane::FromNormalAndPoint(rect.forward(), rect.position());
  const std::optional<float> enter = plane.Raycast(ray);
  if (!enter) return std::nullopt;
  return ray.GetPoint(*enter);
}

}  // namespace engine
