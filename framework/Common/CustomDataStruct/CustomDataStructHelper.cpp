/*
 * Ties scene loads to the cache cleanup: Startup requests the singleton, whose scene-load callback
 * runs Helper::Cleanup.
 */
#include "framework/Common/CustomDataStruct/CustomDataStructHelper.h"

#include "framework/Common/CustomDataStruct/Helper.h"

namespace CustomDataStruct {

void CustomDataStructHelper::OnSceneLoaded(const engine::Scene&) { Helper::Cleanup(); }

void Helper::Startup() { CustomDataStructHelper::Instance(); }

}  // namespace CustomDataStruct
