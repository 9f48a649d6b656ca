/*
 * Binds each component type to the string that creates it. Prefabs and scripts refer to these
 * strings, so changing one breaks whatever still uses the old name.
 */
#include "framework/UI/UIComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "framework/UI/CameraFit.h"
#include "framework/UI/ColliderCmp.h"
#include "framework/UI/GetRenders.h"
#include "framework/UI/MySpriteEffect.h"
#include "framework/UI/UIDrag.h"
#include "framework/UI/UIEffect.h"
#include "framework/UI/UIScaleButton.h"

void RegisterUIComponents() {
  using engine::ComponentRegistry;
  // SpriteFrameEffect has no entry of its own: its constructor is protected, so it exists just as
  // the base of the two effects registered here.
  ComponentRegistry::Register<UIEffect>("UIEffect");
  ComponentRegistry::Register<MySpriteEffect>("MySpriteEffect");
  ComponentRegistry::Register<UIDrag>("UIDrag");
  ComponentRegistry::Register<UIScaleButton>("UIScaleButton");
  ComponentRegistry::Register<CameraFit>("CameraFit");
  ComponentRegistry::Register<ColliderCmp>("ColliderCmp");
  ComponentRegistry::Register<GetRenders>("GetRenders");
}
