// The terminal front end of `veldrin run` reading a launch layer built from engine objects, the way
// the launch places its screens, and pressing the notice's buttons.
#include "tools/veldrin/TerminalView.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace {

using veldrin_tool::DownloadFigures;
using veldrin_tool::TerminalView;
using veldrin_tool::ViewOptions;

// Walks the path one name at a time and creates the objects that do not exist yet, so repeated
// calls with the same path return the same object. For "a/b" the first round takes "a" and the
// second "b"; then begin is 4, past the length of 3, and the loop ends.
engine::GameObject* Child(engine::GameObject* parent, const std::string& path) {
  engine::GameObject* at = parent;
  std::size_t begin = 0;
  while (begin <= path.size()) {
    // find returns npos for the last name; taking the smaller value turns that into the end of the
    // string.
    const std::size_t end = std::min(path.find('/', begin), path.size());
    const std::string name = path.substr(begin, end - begin);
    engine::GameObject* next = at->FindChild(name);
    if (next == nullptr) {
      next = engine::GameObject::Create(name);
      // The new object is attached at once, so the next lookup of this path finds it instead of
      // creating a twin.
      next->SetParent(at);
    }
    at = next;
    begin = end + 1;
  }
  return at;
}

// Reuses a Text that is already there, which lets the tests change a label by calling this again
// with the same path.
engine::Text* TextAt(engine::GameObject* parent, const std::string& path) {
  engine::GameObject* object = Child(parent, path);
  auto* text = object->GetComponent<engine::Text>();
  return text ? text : object->AddComponent<engine::Text>();
}

// The layer with a launch screen and a notice window; presses hide the window like the notice does.
struct LaunchLayer : testing::Test {
  // As the first member it is constructed before SetUp creates any engine object and destroyed
  // only after TearDown.
  engine::Player player;
  engine::GameObject* launch = nullptr;
  engine::GameObject* window = nullptr;
  engine::Slider* slider = nullptr;
  // Container indexes in the order of the presses: 0, 1 and 2 stand for ButtonOne, ButtonTwo and
  // ButtonThree, whatever number the view printed for the button.
  std::vector<int> pressed;
  char* buffer = nullptr;
  std::size_t size = 0;
  // Has to stay below `buffer` and `size`: members are initialised in order of declaration, and
  // their own initialisers would otherwise overwrite what the stream has stored there.
  std::FILE* out = open_memstream(&buffer, &size);

  void SetUp() override {
    engine::GameObject* layer = Child(engine::GameObject::Create("UIRoot"), "LuanchLayer");
    launch = Child(layer, "UILaunch");
    TextAt(launch, "ContentRoot/LoadingDesc");
    slider = Child(launch, "ContentRoot/SliderBar")->AddComponent<engine::Slider>();
    slider->gameObject()->SetActive(false);
    window = Child(layer, "UINoticeTip");
    window->SetActive(false);
    TextAt(window, "BgRoot/BgParent/WinTitle");
    TextAt(window, "ContentRoot/NoticeInfo");
    const char* containers[] = {"ContentRoot/ButtonOne", "ContentRoot/ButtonTwo", "ContentRoot/ButtonThree"};
    for (int i = 0; i < 3; ++i) {
      auto* button = Child(window, std::string(containers[i]) + "/Button")->AddComponent<engine::Button>();
      TextAt(button->gameObject(), "text");
      button->onClick.AddListener([this, i] {
        pressed.push_back(i);
        window->SetActive(false);
      });
    }
  }
  void TearDown() override {
    std::fclose(out);
    std::free(buffer);
  }
  std::string Output() {
    std::fflush(out);
    return std::string(buffer, size);
  }
  void Status(const std::string& text) { TextAt(launch, "ContentRoot/LoadingDesc")->text = text; }
  // Opens a notice with the labels on the first containers (a one-button notice uses the middle one).
  void Notice(const std::string& title, const std::string& text, std::vector<std::string> labels) {
    TextAt(window, "BgRoot/BgParent/WinTitle")->text = title;
    TextAt(window, "ContentRoot/NoticeInfo")->text = text;
    const char* containers[] = {"ContentRoot/ButtonOne", "ContentRoot/ButtonTwo", "ContentRoot/ButtonThree"};
    std::vector<int> shown = labels.size() == 1   ? std::vector<int>{1}
                             : labels.size() == 2 ? std::vector<int>{0, 2}
                                                  : std::vector<int>{0, 1, 2};
    for (int i = 0; i < 3; ++i) window->FindChild(containers[i])->SetActive(false);
    for (std::size_t k = 0; k < shown.size(); ++k) {
      engine::GameObject* container = window->FindChild(containers[shown[k]]);
      container->SetActive(true);
      TextAt(container, "Button/text")->text = labels[k];
    }
    window->SetActive(true);
  }
};

TEST_F(LaunchLayer, StatusAndPlainProgressLinesWithFigures) {
  TerminalView view(out, ViewOptions{.inPlace = false, .interactive = false});
  // The figures are files done, files in total, kilobytes done and kilobytes in total, as the
  // expected "0/12 files  0K/2.0M" shows.
  DownloadFigures figures{0, 12, 0, 2048};
  // The lambda reads the local variable by reference, so later assignments to `figures` reach the
  // view at its next Present.
  view.set_figures([&]() -> std::optional<DownloadFigures> { return figures; });
  Status("检测更新...");
  view.Present(0);
  view.Present(0.5);  // unchanged: nothing new
  slider->gameObject()->SetActive(true);
  Status("");
  view.Present(1);
  // The bar first appears at time 1 with 0K. At time 3 it has 1024K, which gives 1024 / 2 = 512K/s
  // and 2s for the remaining 1024K. Half of the 24 cells are filled.
  figures = {6, 12, 1024, 2048};
  slider->set_normalizedValue(0.5f);
  view.Present(1.5);  // too soon after the last line
  view.Present(3);
  figures = {11, 12, 2048, 2048};
  slider->set_normalizedValue(1);
  view.Present(3.05);  // every byte in, one file still being written: not the last line yet
  figures = {12, 12, 2048, 2048};
  // 2048K in the 2.1 seconds since the first bar gives 975K/s. The Present at 5 must add nothing
  // after this finished line.
  view.Present(3.1);  // the last line comes at once
  view.Present(5);
  EXPECT_EQ(Output(),
            "status: 检测更新...\n"
            "[------------------------]   0%  0/12 files  0K/2.0M\n"
            "[############------------]  50%  6/12 files  1.0M/2.0M  512K/s  2s left\n"
            "[########################] 100%  12/12 files  2.0M/2.0M  975K/s\n");
}

TEST_F(LaunchLayer, TimeLeftFollowsTheRecentRateAndNotAPause) {
  TerminalView view(out, ViewOptions{.inPlace = false, .interactive = false});
  DownloadFigures figures{0, 100, 0, 10240};
  view.set_figures([&]() -> std::optional<DownloadFigures> { return figures; });
  slider->gameObject()->SetActive(true);
  Status("");
  // 10 s at 100K/s, then 10 s at 400K/s, looked at every tenth of a second.
  double t = 0;
  for (int i = 0; i <= 200; ++i, t = i * 0.1) {
    figures.kbDone = i <= 100 ? i * 10.0 : 1000 + (i - 100) * 40.0;
    figures.filesDone = static_cast<int>(figures.kbDone / 1024 * 10);
    slider->set_normalizedValue(static_cast<float>(figures.kbDone / figures.kbTotal));
    view.Present(t);
  }
  // Stopped in the background for a minute, nothing downloaded meanwhile.
  figures.filesDone = 99;  // a new line is due
  view.Present(t + 60);
  const std::string all = Output();
  const std::string last = all.substr(all.rfind('[', all.size() - 2));
  EXPECT_NE(last.find("  400K/s  13s left"), std::string::npos) << "(10240K - 5000K) / 400K/s: " << last;
}

TEST_F(LaunchLayer, InPlaceBarIsRedrawnOnOneLineAndEndedBeforeOtherOutput) {
  // In place, a redraw starts with a carriage return and ends with the escape sequence that erases
  // the rest of the line, so a shorter bar leaves no old characters behind.
  TerminalView view(out, ViewOptions{.inPlace = true, .interactive = false});
  slider->gameObject()->SetActive(true);
  view.Present(0);
  slider->set_normalizedValue(0.25f);
  view.Present(0.05);
  view.Present(0.06);  // unchanged and too soon: not redrawn
  // A status line must not be glued to the open bar: the view first ends the bar with a newline,
  // prints the status and then draws the bar again, still at 25% (6 of 24 cells).
  Status("正在进入游戏");
  view.Present(1);
  slider->set_normalizedValue(1);
  view.Present(2);
  view.Present(3);  // finished: neither redrawn nor left open for other output
  EXPECT_EQ(Output(),
            "\r[------------------------]   0%\x1b[K"
            "\r[######------------------]  25%\x1b[K\n"
            "status: 正在进入游戏\n"
            "\r[######------------------]  25%\x1b[K"
            "\r[########################] 100%\x1b[K\n");
}

// Non-interactively the retry button is pressed after a back-off (jitter fixed at its middle here),
// and only up to --max-retries times.
TEST_F(LaunchLayer, NonInteractiveRetriesBackOffUntilRetriesRunOut) {
  TerminalView view(out,
                    ViewOptions{.inPlace = false, .interactive = false, .maxRetries = 3, .random = [] { return 0.5; }});
  const std::pair<double, double> rounds[] = {{0, 1}, {1.5, 3.5}, {4, 8}};  // shown at, pressed at
  for (const auto& [shown, due] : rounds) {
    Notice("网络错误", "检测更新失败，请确认网络已经连接！", {"重试"});
    const std::size_t before = pressed.size();
    view.Present(shown);
    view.Present(due - 0.01);
    EXPECT_EQ(pressed.size(), before) << "pressed before " << due;
    view.Present(due);
    EXPECT_EQ(pressed.size(), before + 1) << "not pressed at " << due;
  }
  Notice("网络错误", "检测更新失败，请确认网络已经连接！", {"重试"});
  view.Present(9);
  EXPECT_EQ(pressed, (std::vector<int>{1, 1, 1}));  // the one button sits in the middle container
  EXPECT_EQ(view.outcome().retries, 3);
  EXPECT_TRUE(view.outcome().retriesExhausted);
  EXPECT_TRUE(view.outcome().ended());
  const std::string shown = "notice: 网络错误\n  检测更新失败，请确认网络已经连接！\n  [1] 重试\n";
  EXPECT_EQ(Output(), shown + "  retry in 1.0 s\n  answered: 重试\n" + shown + "  retry in 2.0 s\n  answered: 重试\n" +
                          shown + "  retry in 4.0 s\n  answered: 重试\n" + shown + "  retries exhausted after 3\n");
}

// Another answer in between starts the back-off afresh; a person's press never waits.
TEST_F(LaunchLayer, BackOffRestartsAfterOtherAnswersAndKeysPressAtOnce) {
  TerminalView automatic(out, ViewOptions{.inPlace = false, .interactive = false, .random = [] { return 0.5; }});
  Notice("网络错误", "t", {"重试"});
  automatic.Present(0);
  automatic.Present(1);
  Notice("网络错误", "t", {"重试"});
  automatic.Present(1);
  automatic.Present(3);
  Notice("更新提示", "t", {"确定"});
  automatic.Present(3);
  Notice("网络错误", "t", {"重试"});
  automatic.Present(3);
  automatic.Present(4);
  EXPECT_EQ(pressed.size(), 4u);

  int keys[2];
  ASSERT_EQ(::pipe(keys), 0);
  TerminalView person(out, ViewOptions{.inPlace = false, .interactive = true, .inputFd = keys[0]});
  Notice("网络错误", "t", {"重试"});
  ASSERT_EQ(::write(keys[1], "1", 1), 1);
  person.Present(10);
  EXPECT_EQ(pressed.size(), 5u);
  ::close(keys[1]);
  ::close(keys[0]);
}

TEST_F(LaunchLayer, TextsFromTheSceneCannotSteerTheTerminal) {
  TerminalView view(out, ViewOptions{.inPlace = false, .interactive = false});
  Status("\x1b[2J检测更新...\r");
  Notice("\x1b]0;owned\x07停服维护", "十点\x1b[8m开服", {"退\x7f出"});
  view.Present(0);
  EXPECT_EQ(Output(), "status: ?检测更新...?\nnotice: ?停服维护\n  十点?开服\n  [1] 退?出\n  answered: 退?出\n");
}

TEST_F(LaunchLayer, NoticeOutcomesFollowThePressedButton) {
  struct Case {
    std::string title;
    std::vector<std::string> labels;
    int pressedContainer;
    bool appUpdate;
  } cases[] = {
      {"游戏下载", {"确定"}, 1, true},
      {"更新提示", {"确定"}, 1, false},
      {"停服公告", {"退出"}, 1, false},
      {"选择", {"甲", "乙"}, 0, false},
  };
  for (const Case& c : cases) {
    pressed.clear();
    // A fresh view for each case keeps the outcome of one notice from leaking into the next.
    TerminalView view(out, ViewOptions{.inPlace = false, .interactive = false});
    Notice(c.title, "text", c.labels);
    view.Present(0);
    view.Present(1);  // answered once: the window is hidden
    EXPECT_EQ(pressed, std::vector<int>{c.pressedContainer}) << c.title;
    EXPECT_EQ(view.outcome().appUpdateAcknowledged, c.appUpdate) << c.title;
    EXPECT_EQ(view.outcome().lastButton, c.labels.front()) << c.title;
  }
}

TEST_F(LaunchLayer, InteractiveKeysChooseAmongShownButtonsAndClosedInputEndsTheWait) {
  int keys[2];
  ASSERT_EQ(::pipe(keys), 0);
  TerminalView view(out, ViewOptions{.inPlace = false, .interactive = true, .inputFd = keys[0]});
  Notice("选择", "三个按钮", {"甲", "乙", "丙"});
  view.Present(0);
  EXPECT_TRUE(pressed.empty());               // no key yet: the notice waits
  ASSERT_EQ(::write(keys[1], "x\n3", 3), 3);  // keys that name no shown button are skipped
  view.Present(1);
  EXPECT_EQ(pressed, std::vector<int>{2});
  EXPECT_NE(Output().find("notice: 选择\n  三个按钮\n  [1] 甲 [2] 乙 [3] 丙   (press 1-3)\n  answered: 丙\n"),
            std::string::npos)
      << Output();

  Notice("选择", "两个按钮", {"甲", "乙"});
  ASSERT_EQ(::write(keys[1], "3", 1), 1);  // the two-button notice has no third button
  ::close(keys[1]);
  view.Present(2);
  EXPECT_EQ(pressed, std::vector<int>{2});
  EXPECT_TRUE(view.outcome().inputClosed);
  ::close(keys[0]);
}

TEST(TerminalViewSizes, SizeTextSwitchesUnitsAt1024) {
  const std::pair<double, const char*> cases[] = {
      {0, "0K"}, {1023, "1023K"}, {1024, "1.0M"}, {1536, "1.5M"}, {1024.0 * 1024 * 3, "3.0G"}};
  for (const auto& [kb, text] : cases) EXPECT_EQ(TerminalView::SizeText(kb), text) << kb;
}

}  // namespace
