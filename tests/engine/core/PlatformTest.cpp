/*
 * Checks platform facts and the settings that can override them: folders, platform, reachability,
 * device identity, sleep timeout and heap size. These values are process-wide, so a changed one
 * stays in force for later tests until it is set back. For several of them, passing nullopt drops
 * the override and returns to the real value.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

#include "engine/core/Application.h"
#include "engine/core/Profiler.h"
#include "engine/core/Screen.h"
#include "engine/core/SystemInfo.h"

using namespace engine;

namespace {

TEST(ApplicationTest, FoldersAreSettableAndDefaultUnderTheUserDataFolder) {
  // The default is read before any setter is called here, both to check it and to put it back at
  // the end.
  const std::string before = Application::persistentDataPath();
  EXPECT_NE(before.find("veldrin/persistent"), std::string::npos);
  EXPECT_NE(Application::streamingAssetsPath().find("veldrin/streaming"), std::string::npos);
  Application::set_persistentDataPath("/tmp/p");
  Application::set_streamingAssetsPath("/tmp/s");
  EXPECT_EQ(Application::persistentDataPath(), "/tmp/p");
  EXPECT_EQ(Application::streamingAssetsPath(), "/tmp/s");
  Application::set_persistentDataPath(before);
}

TEST(ApplicationTest, PlatformIdentifiersAndReachability) {
  // Pins the numeric values, which reordering the enumeration would change without a compile
  // error.
  EXPECT_EQ(static_cast<int>(RuntimePlatform::Android), 11);
  EXPECT_EQ(static_cast<int>(RuntimePlatform::IPhonePlayer), 8);
  EXPECT_FALSE(Application::isMobilePlatform());
  Application::set_platform(RuntimePlatform::Android);
  EXPECT_TRUE(Application::isMobilePlatform());
  Application::set_platform(RuntimePlatform::LinuxPlayer);

  Application::set_internetReachability(NetworkReachability::NotReachable);
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);
  Application::set_internetReachability(std::nullopt);
}

TEST(SystemInfoTest, DeviceIdentifierIsStableHexAndDeviceModelIsSet) {
  const std::string id = SystemInfo::deviceUniqueIdentifier();
  ASSERT_EQ(id.size(), 40u);
  // The cast matters because isxdigit has undefined behaviour for negative values other than EOF.
  // isupper is reached just for characters already known to be hex digits.
  for (char c : id) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(c)) << id;
  EXPECT_EQ(SystemInfo::deviceUniqueIdentifier(), id);
  EXPECT_FALSE(SystemInfo::deviceModel().empty());
  SystemInfo::set_deviceModel("Pixel 7");
  EXPECT_EQ(SystemInfo::deviceModel(), "Pixel 7");
  SystemInfo::set_deviceModel(std::nullopt);
}

TEST(SystemInfoTest, DeviceIdentifierIsTheSameInAnotherProcess) {
  // A second run of this executable prints the identifier it computes.
  if (const char* child = std::getenv("VELDRIN_PRINT_DEVICE_ID"); child) {
    std::printf("%s\n", SystemInfo::deviceUniqueIdentifier().c_str());
    return;
  }
  // The process number is written out because /proc/self, resolved in the shell that popen starts,
  // would name the shell's program instead of this one.
  const std::string self = std::string("/proc/") + std::to_string(getpid()) + "/exe";
  const std::string cmd = "VELDRIN_PRINT_DEVICE_ID=1 " + self +
                          " --gtest_filter=SystemInfoTest.DeviceIdentifierIsTheSameInAnotherProcess 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[512];
  std::string out;
  while (std::fgets(line, sizeof line, p)) out += line;
  pclose(p);
  // Searches rather than compares, since the child's output also holds the test framework's own
  // lines.
  EXPECT_NE(out.find(SystemInfo::deviceUniqueIdentifier()), std::string::npos) << out;
}

TEST(ScreenTest, SleepTimeoutAndHeapFigure) {
  EXPECT_EQ(Screen::sleepTimeout(), SleepTimeout::SystemSetting);
  Screen::set_sleepTimeout(SleepTimeout::NeverSleep);
  // The timeout reads as a plain number, and the named constant NeverSleep is -1.
  EXPECT_EQ(Screen::sleepTimeout(), -1);
  Screen::set_sleepTimeout(SleepTimeout::SystemSetting);

  Profiler::set_usedHeapSizeOverride(5767168);
  EXPECT_EQ(Profiler::usedHeapSizeLong(), 5767168);
  Profiler::set_usedHeapSizeOverride(std::nullopt);
  // With the override gone the figure is a live measurement, so no more than its sign can be
  // checked.
  EXPECT_GE(Profiler::usedHeapSizeLong(), 0);
}

}  // namespace
