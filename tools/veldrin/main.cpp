// veldrin: the client runner.
#include <CLI/CLI.hpp>

#include <iostream>

#include "luabind/LuaVersion.h"

int main(int argc, char** argv) {
  CLI::App app{"Veldrin client"};
  int frames = 60;
  app.add_option("--frames", frames, "Number of frames to step");
  CLI11_PARSE(app, argc, argv);
  std::cout << "veldrin: " << frames << " frames (" << luabind::LuaRelease() << ")\n";
  return 0;
}
