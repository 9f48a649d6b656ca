/*
 * Converts points between world, viewport and screen space. World points pass through the view
 * matrix and the projection to reach the viewport, and the viewport's pixel rectangle then places
 * them on the screen; the reverse path inverts the same matrices. Nothing is cached, so each call
 * reflects the current transform, screen size and fields.
 */
#include "engine/core/Camera.h"

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/ui/UIProperties.h"

namespace engine {

namespace {
// The camera's placement without scale: cameras are not stretched by their parents.
Matrix4x4 CameraToWorld(const Camera& cam) {
  GameObject* go = cam.gameObject();
  const Transform* t = go ? go->GetComponent<Transform>() : nullptr;
  if (!t) return Matrix4x4::identity();
  return Matrix4x4::TRS(t->position(), t->rotation(), Vector3::one());
}
}  // namespace

Rect Camera::pixelRect() const {
  const float w = static_cast<float>(Screen::width());
  const float h = static_cast<float>(Screen::height());
  return {rect.x * w, rect.y * h, rect.width * w, rect.height * h};
}

float Camera::aspect() const {
  const Rect r = pixelRect();
  // On a 1920x1080 screen, a rect half the width and the full height gives 960/1080, about 0.89.
  return r.width > 0 && r.height > 0 ? r.width / r.height : 1.0f;
}

Matrix4x4 Camera::projectionMatrix() const {
  if (orthographic) {
    const float h = orthographicSize;
    // Size 5 at aspect 2 spans -10..10 across and -5..5 up.
    const float w = h * aspect();
    return Matrix4x4::Ortho(-w, w, -h, h, nearClipPlane, farClipPlane);
  }
  return Matrix4x4::Perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

// The inverse leaves points ahead of the camera at positive z; the flip, applied last, moves them
// to the negative z that the projection expects.
Matrix4x4 Camera::worldToCameraMatrix() const { return Matrix4x4::Scale({1, 1, -1}) * CameraToWorld(*this).inverse(); }

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  const Vector3 view = worldToCameraMatrix().MultiplyPoint3x4(world);
  const Vector4 clip = projectionMatrix() * Vector4{view.x, view.y, view.z, 1.0f};
  // Points in the camera's own plane can give w = 0, which would divide by zero.
  const float w = clip.w != 0.0f ? clip.w : 1.0f;
  // Maps -1..1 to 0..1, so a centred point gives 0.5; negating view.z makes the distance ahead
  // positive.
  return {(clip.x / w + 1.0f) * 0.5f, (clip.y / w + 1.0f) * 0.5f, -view.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  const Vector3 v = WorldToViewportPoint(world);
  const Rect r = pixelRect();
  return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vector3 Camera::ScreenToViewportPoint(Vector3 screen) const {
  const Rect r = pixelRect();
  return {r.width != 0 ? (screen.x - r.x) / r.width : 0.0f, r.height != 0 ? (screen.y - r.y) / r.height : 0.0f,
          screen.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 viewport) const {
  // Unproject the viewport point to a ray in view space, then walk `z` along the camera's forward.
  const Matrix4x4 invProj = projectionMatrix().inverse();
  const float nx = viewport.x * 2.0f - 1.0f;
  const float ny = viewport.y * 2.0f - 1.0f;
  const Vector3 nearView = invProj.MultiplyPoint({nx, ny, -1.0f});
  const Vector3 farView = invProj.MultiplyPoint({nx, ny, 1.0f});
  Vector3 at;
  if (orthographic) {
    // Orthographic rays are parallel to z, so x and y are the same at every depth.
    at = {nearView.x, nearView.y, -viewport.z};
  } else {
    const Vector3 dir = farView - nearView;
    // Finds where the ray reaches view z = -viewport.z. With planes 0.3 and 1000 and a distance of
    // 10, t is (-10 + 0.3) / -999.7, about 0.0097.
    const float t = dir.z != 0.0f ? (-viewport.z - nearView.z) / dir.z : 0.0f;
    at = nearView + dir * t;
  }
  return worldToCameraMatrix().inverse().MultiplyPoint3x4(at);
}

Ray Camera::ScreenPointToRay(Vector2 screen) const {
  const Vector3 v = ScreenToViewportPoint({screen.x, screen.y, 0.0f});
  const Vector3 a = ViewportToWorldPoint({v.x, v.y, nearClipPlane});
  // A second point one unit deeper gives the direction, which works for both projections.
  const Vector3 b = ViewportToWorldPoint({v.x, v.y, nearClipPlane + 1.0f});
  return {a, (b - a).normalized()};
}

void Camera::ApplyProperties(std::string_view json) {
  UIProperties p("Camera", json);
  p.Read("fieldOfView", fieldOfView);
  p.Read("orthographic", orthographic);
  p.Read("orthographicSize", orthographicSize);
  p.Read("nearClipPlane", nearClipPlane);
  p.Read("farClipPlane", farClipPlane);
  p.Read("rect", rect);
}

}  // namespace engine
