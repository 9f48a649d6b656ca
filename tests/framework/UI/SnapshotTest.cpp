// The SVG picture of the UI: the demo's launch screen and notice dialog laid out at two screen sizes,
// read back from the written file.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "engine/assets/Prefab.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/SpriteRenderer.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UISnapshot.h"
#include "framework/UI/UIComponents.h"
#include "framework/UI/UIEffect.h"
#include "tests/common/FrameStepper.h"
#include "tests/common/TempDir.h"

namespace {

// For a rect, x and y are the top left corner; for a text they are its anchor point, and w and h
// stay 0.
struct Box {
  double x, y, w, h;
  std::string extra = {};  // class and sprite attributes, or a text's content
};

// Every rect and text element with a data-path, by path (a slider's fill under "<path>#fill").
std::map<std::string, Box> Parse(const std::string& svg) {
  std::map<std::string, Box> out;
  // Static, so the pattern is compiled once. It fixes the attribute order data-path, class, x, y,
  // width, height; group 7 takes whatever follows. Width and height allow no minus sign, so a rect
  // with a negative size would not match and its path would be absent from the map.
  static const std::regex rect(
      R"re(<rect data-path="([^"]*)"( class="[^"]*")? x="([-\d.]+)" y="([-\d.]+)" width="([\d.]+)" height="([\d.]+)"([^>]*)>)re");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), rect); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    std::string key = m[1];
    // The fill carries the slider's own path. Without the suffix its entry would overwrite the
    // slider's, as a later element with the same key replaces an earlier one.
    if (m[2].str().find("slider-fill") != std::string::npos) key += "#fill";
    out[key] = {std::stod(m[3]), std::stod(m[4]), std::stod(m[5]), std::stod(m[6]), m[2].str() + m[7].str()};
  }
  // The content is taken as written in the SVG, with its entities still escaped, so expected texts
  // need &lt; in place of <.
  static const std::regex text(R"re(<text data-path="([^"]*)" x="([-\d.]+)" y="([-\d.]+)"[^>]*>([^<]*)</text>)re");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it)
    out[(*it)[1].str() + "#text"] = {std::stod((*it)[2]), std::stod((*it)[3]), 0, 0, (*it)[4]};
  return out;
}

struct SnapshotTest : ::testing::Test {
  engine::Player player;
  testing_support::TempDir dir;

  // Runs before the test body, so the framework's components are registered by the time Place
  // parses a prefab that uses them.
  void SetUp() override { RegisterUIComponents(); }
  // Parses a demo prefab and instantiates it. A parse failure is recorded here with its message
  // and gives null, so a test that goes on to use the object asserts on the result first.
  static engine::GameObject* Place(const char* relative) {
    const std::string json =
        testing_support::ReadFile(testing_support::SourceDir() / "demo/Assets/AssetsPackage" / relative);
    std::string error;
    auto prefab = engine::Prefab::Parse(relative, json, &error);
    EXPECT_NE(prefab, nullptr) << error;
    return prefab ? engine::Object::Instantiate(*prefab) : nullptr;
  }
  // Writes the UI at w x h to a file and reads that file back, so the checks cover what was
  // written. The file name holds just the width: a second picture of the same width takes the same
  // name, which works because the first is already parsed.
  std::map<std::string, Box> Picture(int w, int h) {
    const auto path = dir / ("ui-" + std::to_string(w) + ".svg");
    std::string error;
    EXPECT_TRUE(engine::Snapshot(path.string(), w, h, &error)) << error;
    const std::string svg = testing_support::ReadFile(path);
    EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) + "\""),
              std::string::npos);
    return Parse(svg);
  }
};

// The assertion on the path leaves just this helper, so a path that is not in the picture is
// reported and the calling test goes on to its next box.
void ExpectBox(const std::map<std::string, Box>& pic, const std::string& path, Box want) {
  auto it = pic.find(path);
  ASSERT_NE(it, pic.end()) << path;
  EXPECT_NEAR(it->second.x, want.x, 0.01) << path;
  EXPECT_NEAR(it->second.y, want.y, 0.01) << path;
  EXPECT_NEAR(it->second.w, want.w, 0.01) << path;
  EXPECT_NEAR(it->second.h, want.h, 0.01) << path;
}

// Fills in the launch screen once and pictures it at two sizes, then follows the running effect
// and the hiding of the bar on the same instance.
TEST_F(SnapshotTest, LaunchScreenStandsOnTheScreenAtEverySize) {
  engine::GameObject* screen = Place("UI/Prefabs/View/UILaunch.prefab");
  ASSERT_NE(screen, nullptr);
  // The angle brackets are there to show that the text is escaped in the SVG.
  screen->FindChild("ContentRoot/LoadingDesc")->GetComponent<engine::Text>()->text = "正在检查更新 <1/3>";
  engine::GameObject* bar = screen->FindChild("ContentRoot/SliderBar");
  bar->SetActive(true);
  bar->GetComponent<engine::Slider>()->set_value(0.25f);

  struct Case {
    int w, h;
    Box effect, desc, bar, fill;
  };
  // The second size shows which edges the elements follow. The effect stays centred across: 1280 /
  // 2 - 48 = 592 and 800 / 2 - 48 = 352. Text and bar keep 100 at both sides: 1280 - 200 = 1080
  // and 800 - 200 = 600. Heights count from the bottom: the bar is at 720 - 60 = 660 and 600 - 60
  // = 540. The fill is a quarter of the bar, 270 and 150.
  const Case cases[] = {
      {1280, 720, {592, 504, 96, 96}, {100, 618, 1080, 32}, {100, 660, 1080, 20}, {100, 660, 270, 20}},
      {800, 600, {352, 384, 96, 96}, {100, 498, 600, 32}, {100, 540, 600, 20}, {100, 540, 150, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const auto pic = Picture(c.w, c.h);
    ExpectBox(pic, "UILaunch", {0, 0, double(c.w), double(c.h)});
    ExpectBox(pic, "UILaunch/ContentRoot/LoadingEffect", c.effect);
    ExpectBox(pic, "UILaunch/ContentRoot/LoadingDesc", c.desc);
    ExpectBox(pic, "UILaunch/ContentRoot/SliderBar", c.bar);
    ExpectBox(pic, "UILaunch/ContentRoot/SliderBar#fill", c.fill);
    EXPECT_NE(pic.at("UILaunch").extra.find("data-sprite=\"UI/Atlas/common/bg.png\""), std::string::npos);
    // A path that is absent makes at() throw, which ends the test as a failure.
    const Box& label = pic.at("UILaunch/ContentRoot/LoadingDesc#text");
    EXPECT_EQ(label.extra, "正在检查更新 &lt;1/3&gt;");
    // The text is anchored at the middle of its box: 100 + 1080 / 2 = 640, half of 1280.
    EXPECT_NEAR(label.x, c.w / 2.0, 0.01);
  }

  // The frame effect plays on its own: the picture shows its current frame.
  auto* effect = screen->FindChild("ContentRoot/LoadingEffect")->GetComponent<UIEffect>();
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->FrameCount(), 4);
  testing_support::FrameStepper frames(player, 0.1);
  // A step of 0.1 s is shorter than the 0.125 s of one effect frame, so a change takes two steps
  // and four steps give two changes.
  frames.Step(4);  // 8 frames a second: two changes
  EXPECT_EQ(effect->ImageSource()->spriteName(), "UI/Atlas/common/loading_2.png");
  EXPECT_NE(Picture(1280, 720).at("UILaunch/ContentRoot/LoadingEffect").extra.find("loading_2.png"), std::string::npos);

  bar->SetActive(false);
  EXPECT_EQ(Picture(1280, 720).count("UILaunch/ContentRoot/SliderBar"), 0u) << "inactive elements are left out";
}

TEST_F(SnapshotTest, NoticeShowsItsButtonsOverTheLaunchScreen) {
  Place("UI/Prefabs/View/UILaunch.prefab");
  engine::GameObject* notice = Place("UI/Prefabs/Common/UINoticeTip.prefab");
  ASSERT_NE(notice, nullptr);
  notice->SetActive(true);
  // The window and the button's container both have to be switched on, since inactive elements do
  // not appear in the picture.
  notice->FindChild("ContentRoot/ButtonTwo")->SetActive(true);
  notice->FindChild("ContentRoot/ButtonTwo/Button/text")->GetComponent<engine::Text>()->text = "重试";
  const auto pic = Picture(1280, 720);
  // Centred on the screen: (1280 - 640) / 2 = 320 and (720 - 400) / 2 = 160. The button below is
  // centred across as well: 560 + 160 / 2 = 640.
  ExpectBox(pic, "UINoticeTip/BgRoot", {320, 160, 640, 400});
  ExpectBox(pic, "UINoticeTip/ContentRoot/ButtonTwo/Button", {560, 452, 160, 56});
  EXPECT_NE(pic.at("UINoticeTip/ContentRoot/ButtonTwo/Button").extra.find("class=\"button\""), std::string::npos);
  EXPECT_EQ(pic.at("UINoticeTip/ContentRoot/ButtonTwo/Button/text#text").extra, "重试");
  // The first button's container was not switched on here, so its button is left out.
  EXPECT_EQ(pic.count("UINoticeTip/ContentRoot/ButtonOne/Button"), 0u);
}

TEST_F(SnapshotTest, DemoPrefabsBuildWithoutErrors) {
  std::vector<std::string> errors;
  engine::Console::set_printing(false);
  // Gathers errors and exceptions; other log types pass without failing the test. The text comes
  // as a view, so it is copied into a string to be kept.
  const int id = engine::Console::AddLogListener([&](std::string_view text, std::string_view, engine::LogType type) {
    if (type == engine::LogType::Error || type == engine::LogType::Exception) errors.emplace_back(text);
  });
  for (const char* rel : {"UI/Prefabs/View/UILaunch.prefab", "UI/Prefabs/Common/UINoticeTip.prefab"}) {
    SCOPED_TRACE(rel);
    // Emptied for each prefab, so that an error is reported under the trace of the prefab that
    // raised it.
    errors.clear();
    engine::GameObject* go = Place(rel);
    ASSERT_NE(go, nullptr);
    // Comparing with an empty list, rather than checking the size, prints the messages when it
    // fails.
    EXPECT_EQ(errors, std::vector<std::string>{});
    EXPECT_NE(go->GetComponent<engine::RectTransform>(), nullptr);
  }
  engine::Console::RemoveLogListener(id);
  engine::Console::set_printing(true);
}

TEST_F(SnapshotTest, RefusesABadSizeOrAnUnwritablePath) {
  std::string error;
  EXPECT_FALSE(engine::Snapshot((dir / "a.svg").string(), 0, 720, &error));
  EXPECT_EQ(error, "bad screen size 0x720");
  // The directory named missing is not created beforehand, so the file cannot be opened. The error
  // string still holds the size message from the first call, so finding the new text also shows
  // that it was replaced.
  EXPECT_FALSE(engine::Snapshot((dir / "missing/a.svg").string(), 640, 360, &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
}

}  // namespace
