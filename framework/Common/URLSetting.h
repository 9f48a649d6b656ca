// URLSetting: the game-wide server addresses.
//
// Plain static texts, empty until a writer sets them: the update check sets SERVER_RESOURCE_URL and
// APP_DOWNLOAD_URL, the scripts set the others before the framework reads them. START_UP_URL is fixed
// at build time (host from the kStartupHost setting). Main thread only: nothing here is locked.
#pragma once

#include <string>

class URLSetting {
 public:
  // "http://<host>:8020/gameapi/app/tavrel/api/app_version/checkgame/", host from the build settings.
  static std::string START_UP_URL();

  static inline std::string SERVER_RESOURCE_URL;  // base address of downloadable resources
  static inline std::string APP_DOWNLOAD_URL;     // address of the application package file
  static inline std::string LOGIN_URL;            // account server, for the scripts
  static inline std::string REPORT_ERROR_URL;     // error-report endpoint; empty: reports wait queued
  static inline std::string SERVER_LIST_URL;      // game-server list, for the scripts
  static inline std::string NOTICE_URL;           // update notice text; empty: not fetched
};
