/*
 * Joins the configured host with a fixed port and path.
 */
#include "framework/Common/URLSetting.h"

#include "VeldrinSettings.h"

std::string URLSetting::START_UP_URL() {
  return std::string("http://") + veldrin::settings::kStartupHost +
         ":8020/gameapi/app/tavrel/api/app_version/checkgame/";
}
