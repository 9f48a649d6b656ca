// CustomDataStructHelper: the scene-object singleton (under "Boot", kept across scene loads) that empties
// the caches of the custom data structures after every scene load (Helper::Cleanup). Created by
// Helper::Startup(). Main thread only, like every scene object.
#pragma once

#include "framework/Common/MonoSingleton.h"

namespace CustomDataStruct {

class CustomDataStructHelper : public MonoSingleton<CustomDataStructHelper> {
 public:
  void OnSceneLoaded(const engine::Scene& scene) override;
};

}  // namespace CustomDataStruct
