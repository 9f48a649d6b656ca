// Application: process-wide facts and requests of the running client.
// - persistentDataPath: writable folder for downloaded content and saves. streamingAssetsPath: the packaged
//   (read-only) content. Both are settable (the runner and tests do); by default they lie under the
//   user's data folder ($XDG_DATA_HOME, else ~/.local/share): "veldrin/persistent" and "veldrin/streaming".
// - platform: Android (11) and IPhonePlayer (8) are the mobile identifiers; a desktop build reports
//   LinuxPlayer unless set otherwise (tests set it).
// - Quit(): asks the player to quit; it finishes the frame, calls OnApplicationQuit, and stops.
// - internetReachability: whether a non-loopback network interface is up, unless set explicitly.
// Every member may be called from any thread.
#pragma once

#include <optional>
#include <string>

namespace engine {

enum class RuntimePlatform {
  OSXEditor = 0,
  OSXPlayer = 1,
  WindowsPlayer = 2,
  WindowsEditor = 7,
  IPhonePlayer = 8,
  Android = 11,
  LinuxPlayer = 13,
  LinuxEditor = 16,
};

enum class NetworkReachability {
  NotReachable = 0,
  ReachableViaCarrierDataNetwork = 1,
  ReachableViaLocalAreaNetwork = 2,
};

class Application {
 public:
  static std::string persistentDataPath();
  static void set_persistentDataPath(std::string path);
  static std::string streamingAssetsPath();
  static void set_streamingAssetsPath(std::string path);

  static RuntimePlatform platform();
  static void set_platform(RuntimePlatform p);
  static bool isMobilePlatform();
  static bool isEditor() { return false; }

  static void Quit();
  static bool isQuitRequested();
  // True once the player has handled the quit request.
  static bool isQuitting();

  static NetworkReachability internetReachability();
  // Fixes the answer (tests, the runner's command line); nullopt returns to detection.
  static void set_internetReachability(std::optional<NetworkReachability> value);

 private:
  friend class Player;
  static void ResetQuit();
  static void MarkQuitting();
};

}  // namespace engine
