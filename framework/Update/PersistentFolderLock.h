// PersistentFolderLock: one copy of the client at a time reads and updates a persistent folder. The
// launch takes an exclusive flock on the lock file beside the persistent root (LockFileName in the
// persistent data folder, outside the root so that deleting the root never drops it) before its first
// read of the folder, and the updater lets go of it once the switch-over has ended and the game starts.
// A second copy on the same folder finds it held, says BusyMessage on the console once and waits for it,
// polling once per frame. The lock belongs to the process (the kernel drops it when the process ends,
// however it ends).
// A folder where the lock file cannot be made or opened (read-only) is used without the lock: nothing can
// be written there, so there is nothing for two copies to mix; the console says so. Main thread only.
#pragma once

#include <string>

class PersistentFolderLock {
 public:
  static constexpr const char* LockFileName = ".AssetBundles.lock";
  static constexpr const char* BusyMessage = "another copy of the game is updating this folder";

  // Takes the lock on the current persistent data folder without waiting. True when it is held now
  // (also when it was held already, or when the folder cannot carry a lock file).
  static bool TryAcquire();
  static void Release();
  static bool IsHeld();
  static std::string LockPath();
};
