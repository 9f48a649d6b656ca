// The demo's notice window template, read from the source tree, for the notice dialog tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/assets/Prefab.h"
#include "framework/Update/UINoticeTip.h"
#include "tests/common/TempDir.h"

inline std::shared_ptr<engine::Prefab> DemoWindowPrefab() {
  const std::string path = (testing_support::SourceDir() / "demo/Assets/AssetsPackage").string() + "/" +
                           std::string(UINoticeTip::PREFAB_PATH);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  auto prefab = engine::Prefab::Parse("UINoticeTip", text.str(), &error);
  EXPECT_NE(prefab, nullptr) << path << ": " << error;
  return prefab;
}
