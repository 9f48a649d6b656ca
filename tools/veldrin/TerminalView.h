// TerminalView: the launch screen of `veldrin run` drawn in a terminal.
//
// Present() reads the scene under "UIRoot/LuanchLayer" once per frame, as a player would look at it:
// - the launch screen (the child with "ContentRoot/LoadingDesc"): its status text, printed as a line
//   whenever it changes to a non-empty text; its progress bar "ContentRoot/SliderBar" while shown, with
//   the download figures (files, sizes, rate, time left) when a figures source gives them. On a terminal
//   the bar is redrawn in place on one line; otherwise it is printed as plain lines (a line per
//   finished-files change, at most one per second, and the last one).
// - the notice window (the child with "BgRoot/BgParent/WinTitle"), while shown: its title, text and the
//   shown buttons, numbered 1..3 in screen order. The answer is a key read from the input (the number,
//   or Enter when there is one button) or, non-interactively, the first button. A press goes through
//   engine::Button::Press, exactly as a pointer press would. Non-interactively a retry button is
//   pressed only after a back-off (1 s doubling to 60 s, with jitter, counted over the retries since
//   the last other answer), so a server that is down is not asked again and again; a person's key
//   press is taken at once.
// Every text taken from the scene is printed through engine::TerminalText. The view only reads the
// scene and presses buttons; what the answers mean for the run (an application update acknowledged,
// retries used up, input closed) is kept in outcome(). Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Button;
}

namespace veldrin_tool {

// Download figures shown beside the bar; sizes in kilobytes.
struct DownloadFigures {
  int filesDone = 0;
  int filesTotal = 0;
  double kbDone = 0;
  double kbTotal = 0;
};

struct ViewOptions {
  bool inPlace = false;     // redraw the bar on its line (a terminal)
  bool interactive = true;  // read answers from the input; false: press the first button
  int maxRetries = -1;      // non-interactive: retry presses allowed; negative: no limit
  int inputFd = -1;         // keys; -1: none
  // Uniform in [0, 1): the jitter of the retry back-off. Empty: a generator seeded from the system.
  std::function<double()> random = nullptr;
};

class TerminalView {
 public:
  // Texts of the system's notices the outcome depends on.
  static constexpr const char* kRetryButton = "重试";
  static constexpr const char* kQuitButton = "退出";
  static constexpr const char* kAppDownloadTitle = "游戏下载";

  struct Outcome {
    bool appUpdateAcknowledged = false;  // the newer-application notice was answered
    bool retriesExhausted = false;       // a retry notice came after maxRetries presses
    bool inputClosed = false;            // a notice waited while the input had ended
    int retries = 0;                     // presses of a retry button
    std::string lastButton;              // label of the last pressed button
    // True when the run should end now (the view has nothing more to wait for).
    bool ended() const { return appUpdateAcknowledged || retriesExhausted || inputClosed; }
  };

  TerminalView(std::FILE* out, ViewOptions options);

  // Figures for the bar; answers nothing while no download runs.
  void set_figures(std::function<std::optional<DownloadFigures>()> source) { figures_ = std::move(source); }

  // One look at the screen; nowSeconds is a monotonic wall clock (rates and throttling).
  void Present(double nowSeconds);
  // Ends a bar drawn in place, so that later output starts on a line of its own.
  void Finish();

  const Outcome& outcome() const { return outcome_; }
  // A retry button waits for its automatic press (non-interactive back-off).
  bool retryWaiting() const { return retryAt_ >= 0; }

  // "0K" .. "1023K", then "1.0M" (one decimal place).
  static std::string SizeText(double kb);

  // The automatic retry press waits engine::BackoffSeconds over the presses in a row before it.
  static constexpr double kFirstRetrySeconds = 1;
  static constexpr double kLongestRetrySeconds = 60;

 private:
  struct NoticeButton {
    std::string label;
    engine::Button* button;
  };
  void ShowStatus(const std::string& text);
  void ShowProgress(float fraction, double now);
  void ShowNotice(const std::string& title, const std::string& text, const std::vector<NoticeButton>& buttons);
  void Answer(const std::vector<NoticeButton>& buttons, double now);
  void Press(const NoticeButton& b);
  void EndBarLine();
  std::string BarLine(float fraction);

  std::FILE* out_;
  ViewOptions options_;
  std::function<std::optional<DownloadFigures>()> figures_;
  Outcome outcome_;

  std::string lastStatus_;
  bool barShown_ = false;   // a bar is being drawn (in place: the cursor sits on its line)
  bool barOnLine_ = false;  // in place: the current line holds the bar
  // The rate of the bar: samples of what was downloaded against the time the download ran (pauses
  // not counted), the last few seconds of them.
  struct RateSample {
    double runTime;
    double kbDone;
  };
  void SampleRate(double now, double kbDone);
  std::deque<RateSample> rateSamples_;
  double rateTime_ = 0;
  double lastSampleAt_ = -1;
  double lastSampleKb_ = 0;
  double lastBarDraw_ = -1;
  int lastBarPercent_ = -1;
  int lastBarFiles_ = -1;
  bool lastBarComplete_ = false;
  std::string noticeShown_;  // signature of the notice on screen; empty while none is open
  int retryStreak_ = 0;      // automatic retry presses since the last other answer
  double retryAt_ = -1;      // when the waiting retry button is pressed; negative: none waits
  std::string noticeTitle_;
};

}  // namespace veldrin_tool
