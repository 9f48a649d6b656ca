/*
 * Builds UI controls from prefab JSON, or directly on the stack, and checks the values they end up
 * with. Console errors written during a test are collected through a log listener, so the tests
 * can compare the exact messages as well as the resulting state. The later tests drive the
 * controls themselves: presses that run listeners, slider changes that clamp and report, and
 * rectangle corners that move separately.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/assets/Prefab.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

using namespace engine;

namespace {

// A player to build into, and every console error written meanwhile.
struct UIControlsTest : ::testing::Test {
  Player player;
  std::vector<std::string> errors;
  int id = 0;
  void SetUp() override {
    // Printing and the listener are process-wide, so TearDown has to undo both. The listener
    // captures this and would otherwise outlive the fixture it writes to.
    Console::set_printing(false);
    id = Console::AddLogListener([this](std::string_view text, std::string_view, LogType type) {
      if (type == LogType::Error || type == LogType::Exception) errors.emplace_back(text);
    });
  }
  void TearDown() override {
    Console::RemoveLogListener(id);
    Console::set_printing(true);
  }
  // A parse failure is recorded with its message and gives null. Callers therefore assert on the
  // result before they use it.
  GameObject* Build(const std::string& json) {
    std::string error;
    auto prefab = Prefab::Parse("test.prefab", json, &error);
    EXPECT_NE(prefab, nullptr) << error;
    return prefab ? Object::Instantiate(*prefab) : nullptr;
  }
};

TEST_F(UIControlsTest, InstantiateAppliesEachControlsProperties) {
  GameObject* go = Build(R"({"name": "Panel", "components": [
      {"type": "RectTransform", "properties": {"anchoredPosition": [10, -20], "sizeDelta": {"x": 300, "y": 40},
        "anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0, 1], "localEulerAngles": [0, 0, 90],
        "localScale": {"x": 2, "z": 0.5}}},
      {"type": "Image", "properties": {"sprite": "UI/Atlas/common/bg.png", "color": [1, 0, 0.5, 0.25]}},
      {"type": "Text", "properties": {"text": "正在加载", "fontSize": 24, "color": {"g": 0.5}, "font": "Arial"}},
      {"type": "Slider", "properties": {"minValue": 10, "maxValue": 20, "value": 15, "fill": "UI/Atlas/common/progress.png"}},
      {"type": "Button", "properties": {"interactable": false}}]})");
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(errors, std::vector<std::string>{}) << "an unknown property (font) is ignored quietly";

  auto* rect = go->GetComponent<RectTransform>();
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->anchoredPosition, (Vector2{10, -20}));
  EXPECT_EQ(rect->sizeDelta, (Vector2{300, 40}));
  EXPECT_EQ(rect->anchorMin, (Vector2{0, 0}));
  EXPECT_EQ(rect->anchorMax, (Vector2{1, 1}));
  EXPECT_EQ(rect->pivot, (Vector2{0, 1}));
  EXPECT_NEAR(rect->localEulerAngles().z, 90, 1e-3);
  EXPECT_EQ(rect->localScale(), (Vector3{2, 1, 0.5f})) << "a missing member keeps its value";

  auto* image = go->GetComponent<Image>();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->sprite, "UI/Atlas/common/bg.png");
  EXPECT_EQ(image->color, (Color{1, 0, 0.5f, 0.25f}));

  auto* text = go->GetComponent<Text>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "正在加载");
  EXPECT_EQ(text->fontSize, 24);
  // Members that the JSON leaves out come from the text's default colour, which is opaque black:
  // {"g": 0.5} gives (0, 0.5, 0, 1).
  EXPECT_EQ(text->color, (Color{0, 0.5f, 0, 1}));

  auto* slider = go->GetComponent<Slider>();
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->minValue(), 10);
  EXPECT_EQ(slider->maxValue(), 20);
  // 15 lies outside the default range of 0 to 1, so the bounds must be applied before the value.
  // In the other order it would be clamped to 1. Normalised, it is (15 - 10) / (20 - 10) = 0.5.
  EXPECT_EQ(slider->value(), 15);
  EXPECT_FLOAT_EQ(slider->normalizedValue(), 0.5f);
  EXPECT_EQ(slider->fill, "UI/Atlas/common/progress.png");

  auto* button = go->GetComponent<Button>();
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->interactable);
}

TEST_F(UIControlsTest, BadValuesKeepDefaultsWithOneErrorPerComponent) {
  struct Case {
    const char* type;
    const char* properties;
    const char* error;  // "" for none
  };
  // The names in a message follow the component's own order, not the order in the JSON: a slider
  // lists value last although the row gives it first. The values fail for different reasons: wrong
  // type, wrong number of elements, a fractional or zero font size, or a number too large for the
  // field, such as 1e39 for a float.
  const Case cases[] = {
      {"RectTransform", R"({"sizeDelta": [1], "localScale": [1, 2, "3"], "pivot": [0, 0, 0]})",
       "RectTransform: bad properties, defaults kept: sizeDelta, pivot, localScale"},
      {"RectTransform", R"({"anchoredPosition": {"x": 5, "y": null}})",
       "RectTransform: bad properties, defaults kept: anchoredPosition"},
      {"Image", R"({"sprite": 7, "color": [1, 1]})", "Image: bad properties, defaults kept: sprite, color"},
      {"Text", R"({"text": ["a"], "fontSize": 12.5})", "Text: bad properties, defaults kept: text, fontSize"},
      {"Text", R"({"fontSize": 0})", "Text: bad properties, defaults kept: fontSize"},
      {"Text", R"({"fontSize": 1e300})", "Text: bad properties, defaults kept: fontSize"},
      {"Slider", R"({"value": "half", "maxValue": 1e39, "wholeNumbers": 1})",
       "Slider: bad properties, defaults kept: maxValue, wholeNumbers, value"},
      {"Button", R"({"interactable": "no"})", "Button: bad properties, defaults kept: interactable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.properties);
    // The listener appends, so errors of the previous row must go before the comparison below,
    // which demands exactly one message for the component however many properties are bad.
    errors.clear();
    GameObject* go = Build(std::string(R"({"name": "X", "components": [{"type": ")") + c.type + R"(", "properties": )" +
                           c.properties + "}]}");
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(errors, std::vector<std::string>{c.error});
    // These blocks check the defaults of all listed fields, whichever of them the row sets. A new
    // row that gives one of these fields a good value would fail here.
    if (auto* r = go->GetComponent<RectTransform>()) {
      EXPECT_EQ(r->sizeDelta, (Vector2{100, 100}));
      EXPECT_EQ(r->anchoredPosition, (Vector2{0, 0})) << "a half-bad value is not taken in part";
      EXPECT_EQ(r->localScale(), Vector3::one());
      EXPECT_EQ(r->pivot, (Vector2{0.5f, 0.5f}));
    }
    if (auto* i = go->GetComponent<Image>()) {
      EXPECT_EQ(i->sprite, "");
      EXPECT_EQ(i->color, Color::white());
    }
    if (auto* t = go->GetComponent<Text>()) {
      EXPECT_EQ(t->text, "");
      EXPECT_EQ(t->fontSize, 14);
    }
    if (auto* s = go->GetComponent<Slider>()) {
      EXPECT_EQ(s->value(), 0);
      EXPECT_EQ(s->maxValue(), 1);
      EXPECT_FALSE(s->wholeNumbers());
    }
    if (auto* b = go->GetComponent<Button>()) {
      EXPECT_TRUE(b->interactable);
    }
  }
  // Text that is not a JSON object reaches a component only through a direct call.
  for (const char* json : {R"({"text": "x")", R"(["x"])", ""}) {
    SCOPED_TRACE(json);
    errors.clear();
    Text direct;
    direct.ApplyProperties(json);
    EXPECT_EQ(direct.text, "");
    EXPECT_EQ(errors,
              std::vector<std::string>{"Text: bad properties, defaults kept: the properties are not a JSON object"});
  }
}

TEST_F(UIControlsTest, ButtonPressRunsListenersInOrderOnlyWhenPressable) {
  GameObject* parent =
      Build(R"({"name": "Dialog", "children": [{"name": "Button", "components": [{"type": "Button"}]}]})");
  ASSERT_NE(parent, nullptr);
  auto* button = parent->FindChild("Button")->GetComponent<Button>();
  ASSERT_NE(button, nullptr);
  std::vector<std::string> calls;
  button->onClick.AddListener([&] { calls.push_back("first"); });
  button->onClick.AddListener([&] {
    calls.push_back("throws");
    // The exception must not leave Press: it becomes one console error, and the listeners after it
    // still run.
    throw std::runtime_error("boom");
  });
  button->onClick.AddListener([&] {
    calls.push_back("third");
    button->onClick.RemoveAllListeners();  // as a dialog does when it closes on a press
  });
  // Runs although the third listener has just removed it, because a press goes through the
  // listeners that were present when it began. The removal shows in the count of 0 afterwards.
  button->onClick.AddListener([&] { calls.push_back("fourth"); });

  EXPECT_TRUE(button->Press());
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "throws", "third", "fourth"}));
  EXPECT_EQ(errors, std::vector<std::string>{"UIEvent: a listener threw: boom"});
  EXPECT_EQ(button->onClick.listenerCount(), 0);

  calls.clear();
  button->onClick.AddListener([&] { calls.push_back("again"); });
  button->interactable = false;
  EXPECT_FALSE(button->Press());
  button->interactable = true;
  // Deactivating the parent is enough to block the press, while the button's own interactable flag
  // stays true.
  parent->SetActive(false);
  EXPECT_FALSE(button->Press()) << "a hidden button cannot be pressed";
  parent->SetActive(true);
  EXPECT_TRUE(button->Press());
  // One entry for three presses shows that the two refused ones ran no listener.
  EXPECT_EQ(calls, std::vector<std::string>{"again"});
}

TEST_F(UIControlsTest, SliderKeepsItsValueInRangeAndReportsChanges) {
  Slider slider;
  std::vector<float> heard;
  slider.onValueChanged.AddListener([&](float v) { heard.push_back(v); });

  struct Step {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything and get the
    // slider as an argument.
    void (*act)(Slider&);
    float value;
  };
  // The steps share one slider and build on each other, so their order matters. After "range
  // shrinks below value" the range is 0 to 4. Setting the minimum to 4.5 then swaps the bounds to
  // 4 and 4.5, and the value 4 remains valid without a call.
  const Step steps[] = {
      {"inside", [](Slider& s) { s.set_value(0.25f); }, 0.25f},
      {"same value: no call", [](Slider& s) { s.set_value(0.25f); }, 0.25f},
      {"above", [](Slider& s) { s.set_value(7); }, 1},
      {"below", [](Slider& s) { s.set_value(-3); }, 0},
      {"not a number: ignored", [](Slider& s) { s.set_value(std::numeric_limits<float>::quiet_NaN()); }, 0},
      {"quiet", [](Slider& s) { s.SetValueWithoutNotify(0.5f); }, 0.5f},
      {"range grows: value stays", [](Slider& s) { s.set_maxValue(10); }, 0.5f},
      {"normalised", [](Slider& s) { s.set_normalizedValue(0.8f); }, 8},
      {"range shrinks below value", [](Slider& s) { s.set_maxValue(4); }, 4},
      {"minimum above maximum: bounds swap", [](Slider& s) { s.set_minValue(4.5f); }, 4},
      {"whole numbers round",
       [](Slider& s) {
         // Lowering the minimum first makes room for 2.6, which rounds to 3. With the range still
         // at 4 to 4.5 it would have been clamped to 4.
         s.set_minValue(0);
         s.set_wholeNumbers(true);
         s.set_value(2.6f);
       },
       3},
      {"whole numbers: nearest inside the range", [](Slider& s) { s.set_minValue(3.4f); }, 4},
      {"whole numbers: none in the range",
       [](Slider& s) {
         // No whole number lies between 3.4 and 3.8, so the range wins over rounding. The value 4
         // is first clamped to 3.8, then 3.7 is taken as given, which makes two reports from this
         // one step.
         s.set_maxValue(3.8f);
         s.set_value(3.7f);
       },
       3.7f},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act(slider);
    EXPECT_FLOAT_EQ(slider.value(), s.value);
  }
  // Compared exactly, unlike the values above. Steps that leave the value as it was add nothing,
  // such as a repeated value, a NaN or a growing range.
  EXPECT_EQ(heard, (std::vector<float>{0.25f, 1, 0, 8, 4, 3, 4, 3.8f, 3.7f})) << "every change but the quiet one, once";
}

TEST_F(UIControlsTest, OffsetsMoveOneCornerEach) {
  RectTransform rect;
  rect.anchoredPosition = {10, 20};
  rect.sizeDelta = {100, 50};
  rect.pivot = {0, 1};
  // The lower corner is position - pivot * size, (10 - 0 * 100, 20 - 1 * 50) = (10, -30). The
  // upper one is position + (1 - pivot) * size = (110, 20).
  EXPECT_EQ(rect.offsetMin(), (Vector2{10, -30}));
  EXPECT_EQ(rect.offsetMax(), (Vector2{110, 20}));
  // Moving one corner has to change both size and position. With the upper corner held at (110,
  // 20) the size becomes (110, 20), and the pivot at the top left puts the position at (0, 20).
  rect.set_offsetMin({0, 0});
  EXPECT_EQ(rect.offsetMin(), (Vector2{0, 0}));
  EXPECT_EQ(rect.offsetMax(), (Vector2{110, 20})) << "the other corner stays";
  rect.set_offsetMax({0, 0});
  EXPECT_EQ(rect.offsetMin(), (Vector2{0, 0}));
  EXPECT_EQ(rect.offsetMax(), (Vector2{0, 0}));
  EXPECT_EQ(rect.sizeDelta, (Vector2{0, 0}));
  EXPECT_EQ(rect.anchoredPosition, (Vector2{0, 0}));
}

}  // namespace
