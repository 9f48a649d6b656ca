/*
 * Holds the screen settings in process-wide atomics: the setters only store numbers for the
 * getters to read back, and no display is touched.
 */
#include "engine/core/Screen.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<int> g_sleep{SleepTimeout::SystemSetting};
std::atomic<int> g_width{1280};
std::atomic<int> g_height{720};
}  // namespace

int Screen::sleepTimeout() { return g_sleep; }
void Screen::set_sleepTimeout(int value) { g_sleep = value; }
int Screen::width() { return g_width; }
int Screen::height() { return g_height; }
void Screen::SetResolution(int width, int height) {
  g_width = width;
  g_height = height;
}

}  // namespace engine
