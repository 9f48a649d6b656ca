// UINoticeTip: the modal notice of the launch and update phase: a window with a title, a text and one,
// two or three buttons, and a wait for the press.
//
// The notice does not make its window: the launch instantiates it from its template and hands it over
// through set_UIObject, which finds the elements at the paths below and hides the window at once. From
// then on the notice shows and hides the window, and Dispose (DestroySelf) destroys it. The button
// containers are shown per kind of notice and report these indices through LastClickIndex:
//   one button    ButtonTwo (middle)               -> 0
//   two buttons   ButtonOne, ButtonThree           -> 0, 1
//   three buttons ButtonOne, ButtonTwo, ButtonThree -> 0, 1, 2
// LastClickIndex is -1 while a notice waits for its press, then the pressed index; 0 before any notice.
// A press runs the button's callback first, then answers the notice and hides the window; when the
// callback itself shows a new notice, that notice stays open and the press answers nothing (the wait
// goes on for the new one). A callback that throws is logged and the press still answers.
// Showing without a window logs "You should set UIObject first!" and changes nothing, so a following
// wait ends at once unless a notice is already waiting. HideTip hides the window but leaves the notice
// unanswered. Waiting: co_await WaitForResponse() in a routine, or co_await an engine::Handle to the
// notice (its isDone, which is false while no window is bound; a destroyed notice counts as done; a raw
// pointer would dangle once DestroySelf took effect). Scripts yield the notice, or the engine.Coroutine
// its WaitForResponse answers them, through CoroutineRunner.
// Main thread only; presses arrive through the buttons' onClick between frames.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "engine/core/Routine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "framework/Common/MonoSingleton.h"

class UINoticeTip : public MonoSingleton<UINoticeTip> {
 public:
  using Action = std::function<void()>;

  // Where the launch finds the window's template.
  static constexpr std::string_view PREFAB_PATH = "UI/Prefabs/Common/UINoticeTip.prefab";
  // Element paths below the window's root.
  static constexpr std::string_view TITLE_PATH = "BgRoot/BgParent/WinTitle";
  static constexpr std::string_view NOTICE_PATH = "ContentRoot/NoticeInfo";
  static constexpr std::array<std::string_view, 3> BUTTON_GO_PATHS = {"ContentRoot/ButtonOne", "ContentRoot/ButtonTwo",
                                                                      "ContentRoot/ButtonThree"};
  static constexpr std::array<std::string_view, 3> BUTTON_PATHS = {
      "ContentRoot/ButtonOne/Button", "ContentRoot/ButtonTwo/Button", "ContentRoot/ButtonThree/Button"};
  static constexpr std::array<std::string_view, 3> BUTTON_TEXT_PATHS = {
      "ContentRoot/ButtonOne/Button/text", "ContentRoot/ButtonTwo/Button/text", "ContentRoot/ButtonThree/Button/text"};

  // The error a notice shown without a window logs.
  static constexpr std::string_view NO_WINDOW_ERROR = "You should set UIObject first!";

  // The notices the launch and update phase shows (one button each, no callback).
  static constexpr std::string_view APP_UPDATE_TITLE = "游戏下载";
  static constexpr std::string_view APP_UPDATE_TEXT = "版本大更新，请前往TapTap下载最新的游戏版本！";
  static constexpr std::string_view NETWORK_ERROR_TITLE = "网络错误";
  static constexpr std::string_view CHECK_UPDATE_FAILED_TEXT = "检测更新失败，请确认网络已经连接！";
  static constexpr std::string_view UPDATE_FAILED_TEXT = "游戏更新失败，请确认网络已经连接！";
  // A download or a switch-over that could not be written (full disk, read-only, file-size limit).
  static constexpr std::string_view STORAGE_FULL_TITLE = "存储空间不足";
  static constexpr std::string_view STORAGE_FULL_TEXT = "设备存储空间不足或不可写，请清理空间后重试！";
  static constexpr std::string_view UPDATE_PROMPT_TITLE = "更新提示";
  // "{0}" is the download size.
  static constexpr std::string_view UPDATE_PROMPT_FORMAT = "本次更新需要消耗{0}流量！";
  static constexpr std::string_view CONFIRM_BUTTON = "确定";
  static constexpr std::string_view RETRY_BUTTON = "重试";
  static constexpr std::string_view QUIT_BUTTON = "退出";

  // The bound window; null when none is bound or it was destroyed.
  engine::GameObject* UIObject() const { return go.get(); }
  // Binds a window (null unbinds; the element fields then keep what they held) and hides it unless a
  // notice is open. Binding the window already bound does nothing. Missing elements are logged.
  void set_UIObject(engine::GameObject* window);

  void ShowOneButtonTip(std::string_view title, std::string_view content, std::string_view btnText,
                        Action callback = {});
  void ShowTwoButtonTip(std::string_view title, std::string_view content, std::string_view btnText1,
                        std::string_view btnText2, Action callback1 = {}, Action callback2 = {});
  void ShowThreeButtonTip(std::string_view title, std::string_view content, std::string_view btnText1,
                          std::string_view btnText2, std::string_view btnText3, Action callback1 = {},
                          Action callback2 = {}, Action callback3 = {});
  // Hides the window without answering the notice: a waiting routine keeps waiting.
  void HideTip();
  // A routine that ends once LastClickIndex is not -1 (checked once per frame). It holds nothing of
  // the notice, so it may outlive it.
  engine::Routine WaitForResponse() const;

  static int LastClickIndex() { return lastClickIndex_; }
  bool IsShowing() const { return isShowing_; }
  // False while no window is bound, else whether the notice has been answered.
  bool isDone() const { return go.get() != nullptr && lastClickIndex_ != -1; }
  float progress() const { return 0; }

  // Destroys the window (end of frame), then runs the base tear-down.
  void Dispose() override;

  // The window's elements, found when the window is bound.
  engine::Handle<engine::GameObject> go;
  engine::Handle<engine::Text> titleText, noticeText;
  engine::Handle<engine::Text> buttonOneText, buttonTwoText, buttonThreeText;
  engine::Handle<engine::Button> buttonOne, buttonTwo, buttonThree;
  engine::Handle<engine::GameObject> buttonOneGo, buttonTwoGo, buttonThreeGo;

 private:
  struct Slot {
    int button;  // 0 ButtonOne, 1 ButtonTwo, 2 ButtonThree
    std::string_view label;
    Action callback;
  };
  void Show(std::string_view title, std::string_view content, std::initializer_list<Slot> slots);
  void ResetView(bool show);
  engine::Handle<engine::Text>& LabelOf(int button);
  engine::Handle<engine::Button>& ButtonOf(int button);
  engine::Handle<engine::GameObject>& ContainerOf(int button);

  static inline int lastClickIndex_ = 0;
  bool isShowing_ = false;
  // Counts the notices shown, so a press can tell whether its callback showed a new one.
  unsigned showSerial_ = 0;
};
