/*
 * Looks the camera up again on each call, so FitCamera also reaches one added after waking.
 */
#include "framework/UI/CameraFit.h"

#include "engine/core/Camera.h"

void CameraFit::FitCamera() {
  if (auto* cam = GetComponent<engine::Camera>()) cam->rect = {0.0f, 0.0f, 1.0f, 1.0f};
}
