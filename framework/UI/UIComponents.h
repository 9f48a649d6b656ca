// UIComponents: puts the visual components (UIEffect, MySpriteEffect, UIDrag, UIScaleButton,
// CameraFit, ColliderCmp, GetRenders) into the component registry under their type names, so prefabs
// and scripts can add them by name. Idempotent; main thread.
#pragma once

void RegisterUIComponents();
