/*
 * Holds process-wide settings behind one mutex and the two quit flags in atomics. The paths and
 * the reachability are optionals: while one is unset, its getter works out the answer on each
 * call, from the environment or the network interfaces. Quit only raises a flag; the shutdown
 * itself is up to whoever polls isQuitRequested.
 */
#include "engine/core/Application.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace engine {

namespace {
struct State {
  std::mutex lock;
  std::optional<std::string> persistent;
  std::optional<std::string> streaming;
  RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
  std::optional<NetworkReachability> reachability;
};
// A function-local static is built on first use, exactly once even with several threads, so other
// static initialisers can call in here.
State& S() {
  static State s;
  return s;
}
std::atomic<bool> g_quitRequested{false};
std::atomic<bool> g_quitting{false};

// A variable that is set but empty counts as unset. With no XDG_DATA_HOME and HOME=/home/u the
// answer is /home/u/.local/share/veldrin.
std::string UserDataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/veldrin";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/veldrin";
  return "/tmp/veldrin";
}
}  // namespace

// The string is copied while the lock is held, so a later set cannot change what the caller got.
std::string Application::persistentDataPath() {
  std::lock_guard g(S().lock);
  return S().persistent ? *S().persistent : UserDataFolder() + "/persistent";
}
void Application::set_persistentDataPath(std::string path) {
  std::lock_guard g(S().lock);
  S().persistent = std::move(path);
}
std::string Application::streamingAssetsPath() {
  std::lock_guard g(S().lock);
  return S().streaming ? *S().streaming : UserDataFolder() + "/streaming";
}
void Application::set_streamingAssetsPath(std::string path) {
  std::lock_guard g(S().lock);
  S().streaming = std::move(path);
}

RuntimePlatform Application::platform() {
  std::lock_guard g(S().lock);
  return S().platform;
}
void Application::set_platform(RuntimePlatform p) {
  std::lock_guard g(S().lock);
  S().platform = p;
}
bool Application::isMobilePlatform() {
  // Reads through platform() without locking here: the mutex is not recursive, and taking it twice
  // would deadlock.
  const RuntimePlatform p = platform();
  return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}

void Application::Quit() { g_quitRequested = true; }
bool Application::isQuitRequested() { return g_quitRequested; }
bool Application::isQuitting() { return g_quitting; }
void Application::ResetQuit() {
  g_quitRequested = false;
  g_quitting = false;
}
void Application::MarkQuitting() { g_quitting = true; }

NetworkReachability Application::internetReachability() {
  {
    // The lock covers only the override, so the interface query below does not hold up other
    // callers.
    std::lock_guard g(S().lock);
    if (S().reachability) return *S().reachability;
  }
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
  bool up = false;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // ifa_addr can be null for an interface without an address, so it is tested before sa_family
    // is read.
    if (!a->ifa_addr || !(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
    const int family = a->ifa_addr->sa_family;
    if (family == AF_INET || family == AF_INET6) {
      up = true;
      break;
    }
  }
  freeifaddrs(list);
  // Detection never answers ReachableViaCarrierDataNetwork; that value comes only from an
  // override.
  return up ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
}
void Application::set_internetReachability(std::optional<NetworkReachability> value) {
  std::lock_guard g(S().lock);
  S().reachability = value;
}

}  // namespace engine
