// GameManager: the run mode and the hot-update switch, as settings of its scene object.
// A MonoSingleton; main thread only. No state beyond the two fields.
#pragma once

#include <cstdint>

#include "framework/Common/MonoSingleton.h"

enum class EnumGameType : std::int32_t { OutlineGame = 1, OnlineGame = 2 };

class GameManager : public MonoSingleton<GameManager> {
 public:
  EnumGameType gameType = EnumGameType::OnlineGame;
  // False: the launch skips the channel file and the platform SDK set-up, and no update check is made.
  bool NeedHotUpdate = true;

  bool GetIsOnlineGame() const { return gameType == EnumGameType::OnlineGame; }
};
