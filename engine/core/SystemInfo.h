// SystemInfo: facts about the device. deviceUniqueIdentifier is 40 lower-case hex digits, the SHA-1 of
// the machine identifier (/etc/machine-id, else /var/lib/dbus/machine-id, else the host name), so it is
// stable across runs on one machine and reveals nothing of the raw identifier. deviceModel is the
// machine's product name, else "PC". Both may be fixed by tests. Any thread.
#pragma once

#include <optional>
#include <string>

namespace engine {

class SystemInfo {
 public:
  static std::string deviceModel();
  static std::string deviceUniqueIdentifier();
  static std::string deviceName();
  static std::string operatingSystem();
  static void set_deviceModel(std::optional<std::string> model);
  static void set_deviceUniqueIdentifier(std::optional<std::string> id);
};

}  // namespace engine
