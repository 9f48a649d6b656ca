/*
 * Turns the launch part of the scene into terminal output and turns keys, or a timer, into button
 * presses. Each Present call looks the objects up afresh, prints status and progress first and
 * then deals with an open notice, so no scene pointer is kept between frames. What was last
 * printed is remembered, and output follows only when something changed or a redraw is due.
 * Nothing here blocks: waiting for a key or for a retry means returning and looking again on the
 * next call. Whatever prints a whole line first ends a bar drawn in place.
 */
#include "tools/veldrin/TerminalView.h"

#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <random>

#include "engine/core/Backoff.h"
#include "engine/core/GameObject.h"
#include "engine/core/TerminalText.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace veldrin_tool {

namespace {

// These paths must match the object names in the scene letter for letter. An object that is not
// found counts as not shown, without an error.
constexpr const char* kLayerPath = "UIRoot/LuanchLayer";
constexpr const char* kStatusPath = "ContentRoot/LoadingDesc";
constexpr const char* kSliderPath = "ContentRoot/SliderBar";
constexpr const char* kTitlePath = "BgRoot/BgParent/WinTitle";
constexpr const char* kNoticeTextPath = "ContentRoot/NoticeInfo";
// The order here sets the numbers shown to the player. Each path is a container whose child
// "Button" holds the component that is pressed.
constexpr const char* kButtonPaths[] = {"ContentRoot/ButtonOne", "ContentRoot/ButtonTwo", "ContentRoot/ButtonThree"};
constexpr int kBarWidth = 24;
constexpr double kInPlaceInterval = 0.1;  // seconds between redraws of an unchanged percentage
constexpr double kLineInterval = 1.0;     // seconds between plain progress lines
// The rate (and the time left) is the one of the last kRateWindow seconds the download ran. A look at
// the screen more than kPauseGap after the last one, with nothing downloaded in between, follows a
// pause (the process was stopped or the machine slept): that time is not counted.
constexpr double kRateWindow = 5.0;
constexpr double kPauseGap = 2.0;

// A missing object or Text component reads as an empty string, so callers need no null checks.
std::string TextAt(const engine::GameObject* root, const std::string& path) {
  engine::GameObject* object = root->FindChild(path);
  engine::Text* text = object ? object->GetComponent<engine::Text>() : nullptr;
  return text ? text->text : std::string();
}

// The last child of the layer that has the given element: the one drawn in front.
engine::GameObject* ScreenWith(engine::GameObject* layer, const char* path) {
  // Walks from the last child back, passing over objects already being destroyed, so a closing
  // window does not hide its replacement.
  const auto& children = layer->children();
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (!(*it)->IsDestroying() && (*it)->FindChild(path) != nullptr) return *it;
  return nullptr;
}

// Rounds to whole seconds before choosing the unit: 59.6 gives "1m00s", not "60s"; 125 gives
// "2m05s"; 3725 gives "1h02m", its seconds dropped.
std::string Duration(double seconds) {
  const long long s = std::llround(seconds);
  if (s < 60) return std::to_string(s) + "s";
  if (s < 3600) return std::to_string(s / 60) + "m" + (s % 60 < 10 ? "0" : "") + std::to_string(s % 60) + "s";
  return std::to_string(s / 3600) + "h" + (s / 60 % 60 < 10 ? "0" : "") + std::to_string(s / 60 % 60) + "m";
}

}  // namespace

TerminalView::TerminalView(std::FILE* out, ViewOptions options) : out_(out), options_(std::move(options)) {
  if (!options_.random) {
    // std::function needs a copyable callable; the shared pointer lets copies go on drawing from
    // one generator.
    options_.random = [gen = std::make_shared<std::mt19937_64>(std::random_device{}())] {
      return std::uniform_real_distribution<double>(0, 1)(*gen);
    };
  }
}

// Below 1024 the fraction is cut off, so 1023.9 gives "1023K"; a negative size gives "0K"; 1536
// gives "1.5M".
std::string TerminalView::SizeText(double kb) {
  if (kb < 1024) return std::to_string(static_cast<long long>(kb < 0 ? 0 : kb)) + "K";
  char buf[32];
  if (kb < 1024.0 * 1024) {
    std::snprintf(buf, sizeof buf, "%.1fM", kb / 1024);
  } else {
    std::snprintf(buf, sizeof buf, "%.1fG", kb / (1024.0 * 1024));
  }
  return buf;
}

void TerminalView::Present(double now) {
  engine::GameObject* layer = engine::GameObject::Find(kLayerPath);
  if (layer == nullptr) return;

  engine::GameObject* launch = ScreenWith(layer, kStatusPath);
  if (launch != nullptr && launch->activeInHierarchy()) {
    const std::string status = TextAt(launch, kStatusPath);
    if (!status.empty() && status != lastStatus_) ShowStatus(status);
    // An empty status is remembered too, so the same text coming back after a blank is printed
    // again.
    lastStatus_ = status;
    engine::GameObject* bar = launch->FindChild(kSliderPath);
    engine::Slider* slider = bar ? bar->GetComponent<engine::Slider>() : nullptr;
    if (slider != nullptr && bar->activeInHierarchy()) {
      ShowProgress(slider->normalizedValue(), now);
    } else if (barShown_) {
      EndBarLine();
      // Makes the next bar start with fresh rate samples.
      barShown_ = false;
    }
  }

  engine::GameObject* window = ScreenWith(layer, kTitlePath);
  if (window == nullptr || !window->activeInHierarchy()) {
    // Forgetting the signature makes a notice that closes and reopens with the same words print
    // again.
    noticeShown_.clear();
    return;
  }
  std::vector<NoticeButton> buttons;
  for (const char* path : kButtonPaths) {
    engine::GameObject* container = window->FindChild(path);
    // Hidden buttons are left out before numbering: with ButtonOne hidden, key 1 presses
    // ButtonTwo.
    if (container == nullptr || !container->activeSelf()) continue;
    engine::GameObject* object = container->FindChild("Button");
    engine::Button* button = object ? object->GetComponent<engine::Button>() : nullptr;
    if (button != nullptr) buttons.push_back({TextAt(object, "text"), button});
  }
  const std::string title = TextAt(window, kTitlePath);
  const std::string text = TextAt(window, kNoticeTextPath);
  // Title, text and labels together identify a notice, so it is printed once, though Answer runs
  // on every look while it is open.
  std::string signature = title + '\n' + text;
  for (const NoticeButton& b : buttons) signature += '\n' + b.label;
  if (signature != noticeShown_) {
    noticeShown_ = signature;
    noticeTitle_ = title;
    ShowNotice(title, text, buttons);
  }
  if (!buttons.empty()) Answer(buttons, now);
}

void TerminalView::Finish() { EndBarLine(); }

void TerminalView::ShowStatus(const std::string& text) {
  EndBarLine();
  std::fprintf(out_, "status: %s\n", engine::TerminalText(text).c_str());
  std::fflush(out_);
}

std::string TerminalView::BarLine(float fraction) {
  // Written as a negated test so that NaN also becomes 0; a plain fraction < 0 would let it
  // through to lround.
  if (!(fraction >= 0)) fraction = 0;
  if (fraction > 1) fraction = 1;
  const int filled = static_cast<int>(std::lround(fraction * kBarWidth));
  std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                     std::string(static_cast<std::size_t>(kBarWidth - filled), '-') + "] ";
  char percent[16];
  // The percentage is cut while the bar is rounded: 0.999 fills all 24 cells but still reads 99%,
  // so 100% appears only at the end.
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(fraction * 100));
  line += percent;
  const std::optional<DownloadFigures> f = figures_ ? figures_() : std::nullopt;
  if (!f) return line;
  line += "  " + std::to_string(f->filesDone) + "/" + std::to_string(f->filesTotal) + " files";
  if (f->kbTotal > 0) {
    line += "  " + SizeText(f->kbDone) + "/" + SizeText(f->kbTotal);
    // front() needs a sample; ShowProgress adds one under the same kbTotal > 0 test before it
    // calls BarLine.
    const RateSample& first = rateSamples_.front();
    const double span = rateSamples_.back().runTime - first.runTime;
    // Going from 1000 to 3500 KB over 5 s of run time gives 500K/s, and with 2000 KB to go "4s
    // left". Up to 0.2 s of run time no rate is shown, as so short a span says little.
    const double rate = span > 0 ? (f->kbDone - first.kbDone) / span : 0;
    if (rateTime_ > 0.2 && rate > 0) {
      line += "  " + SizeText(rate) + "/s";
      if (f->kbDone < f->kbTotal) line += "  " + Duration((f->kbTotal - f->kbDone) / rate) + " left";
    }
  }
  return line;
}

void TerminalView::SampleRate(double now, double kbDone) {
  // The first sample only starts the clock. Looks at 0, 1 and 31 s with the same kbDone leave
  // rateTime_ at 1, because the gap of 30 s counts as a pause; had kbDone changed, it would be 31.
  if (lastSampleAt_ >= 0) {
    const double gap = now - lastSampleAt_;
    if (gap > 0 && (gap <= kPauseGap || kbDone != lastSampleKb_)) rateTime_ += gap;
  }
  lastSampleAt_ = now;
  lastSampleKb_ = kbDone;
  // Trimming keeps the newest sample at or before the start of the window, so the span does not
  // fall short of it: with samples at 0 to 7 s, those at 0 and 1 go and 2 stays in front.
  rateSamples_.push_back({rateTime_, kbDone});
  while (rateSamples_.size() > 2 && rateSamples_[1].runTime <= rateTime_ - kRateWindow) rateSamples_.pop_front();
}

void TerminalView::ShowProgress(float fraction, double now) {
  if (!barShown_) {
    barShown_ = true;
    rateSamples_.clear();
    rateTime_ = 0;
    lastSampleAt_ = -1;
    lastBarDraw_ = -1;
    lastBarPercent_ = -1;
    lastBarFiles_ = -1;
    lastBarComplete_ = false;
  }
  const int percent = static_cast<int>(fraction * 100);
  const std::optional<DownloadFigures> f = figures_ ? figures_() : std::nullopt;
  if (f && f->kbTotal > 0) SampleRate(now, f->kbDone);
  // Without figures the percentage stands in for the file count, so plain lines still advance.
  const int files = f ? f->filesDone : percent;
  // Bytes may all be in before the last files are written: the bar is complete with its files.
  const bool complete = fraction >= 1 && (!f || f->filesDone >= f->filesTotal);
  if (complete && lastBarComplete_) return;  // the finished bar keeps its last figures
  if (options_.inPlace) {
    const bool changed = percent != lastBarPercent_ || files != lastBarFiles_;
    if (!changed && now - lastBarDraw_ < kInPlaceInterval) return;
    // The carriage return goes back to the start of the line and the escape clears what a longer
    // earlier text left behind.
    std::fprintf(out_, "\r%s\x1b[K", BarLine(fraction).c_str());
    barOnLine_ = true;
    // The finished bar changes no more: its line is ended, so whatever prints next starts afresh.
    if (complete) EndBarLine();
  } else {
    // Plain lines: a new line when the finished count moved, at most one per second, and the last one.
    if (!complete && (files == lastBarFiles_ || now - lastBarDraw_ < kLineInterval)) return;
    std::fprintf(out_, "%s\n", BarLine(fraction).c_str());
  }
  std::fflush(out_);
  // Set only after drawing, so a change held back stays pending: a file finished 0.4 s after the
  // last plain line is printed once the full second has passed.
  lastBarDraw_ = now;
  lastBarPercent_ = percent;
  lastBarFiles_ = files;
  lastBarComplete_ = complete;
}

void TerminalView::EndBarLine() {
  // Only in-place drawing sets the flag, so plain output gets no blank lines and repeated calls do
  // nothing.
  if (!barOnLine_) return;
  std::fputc('\n', out_);
  barOnLine_ = false;
}

void TerminalView::ShowNotice(const std::string& title, const std::string& text,
                              const std::vector<NoticeButton>& buttons) {
  EndBarLine();
  std::fprintf(out_, "notice: %s\n  %s\n ", engine::TerminalText(title).c_str(), engine::TerminalText(text).c_str());
  for (std::size_t i = 0; i < buttons.size(); ++i)
    std::fprintf(out_, " [%zu] %s", i + 1, engine::TerminalText(buttons[i].label).c_str());
  if (options_.interactive) {
    // The one-button text has no conversion in it; printf ignores the surplus argument.
    std::fprintf(out_, buttons.size() == 1 ? "   (press 1 or Enter)" : "   (press 1-%zu)", buttons.size());
  }
  std::fputc('\n', out_);
  std::fflush(out_);
}

void TerminalView::Answer(const std::vector<NoticeButton>& buttons, double now) {
  if (!options_.interactive) {
    const NoticeButton& first = buttons.front();
    if (first.label == kRetryButton) {
      // Tested before pressing: with a limit of 2, two presses go through and the third retry
      // notice ends the run. The total counts here, not the streak.
      if (options_.maxRetries >= 0 && outcome_.retries >= options_.maxRetries) {
        outcome_.retriesExhausted = true;
        std::fprintf(out_, "  retries exhausted after %d\n", outcome_.retries);
        std::fflush(out_);
        return;
      }
      // The delay is drawn once per notice; drawing it on each look would keep moving the
      // deadline.
      if (retryAt_ < 0) {
        const double delay =
            engine::BackoffSeconds(retryStreak_, kFirstRetrySeconds, kLongestRetrySeconds, options_.random());
        retryAt_ = now + delay;
        std::fprintf(out_, "  retry in %.1f s\n", delay);
        std::fflush(out_);
      }
      if (now < retryAt_) return;
    }
    std::fprintf(out_, "  answered: %s\n", engine::TerminalText(first.label).c_str());
    Press(first);
    return;
  }
  if (options_.inputFd < 0) {
    outcome_.inputClosed = true;
    return;
  }
  // Enter counts only from a terminal. With "1\n" in a pipe, the newline left after the 1 would
  // otherwise answer the next one-button notice.
  const bool enterPresses = buttons.size() == 1 && ::isatty(options_.inputFd) == 1;
  for (;;) {
    pollfd p{options_.inputFd, POLLIN, 0};
    // A timeout of 0 returns at once when no key is waiting, so the frames go on.
    if (::poll(&p, 1, 0) <= 0) return;
    char key = 0;
    const ssize_t n = ::read(options_.inputFd, &key, 1);
    if (n <= 0) {
      outcome_.inputClosed = true;
      std::fprintf(out_, "  input closed: no answer to the notice (use --non-interactive)\n");
      std::fflush(out_);
      return;
    }
    // The size stands for "no button". With two buttons, key 3 gives index 2 and is dropped, and
    // the loop reads on.
    std::size_t index = buttons.size();
    if (key >= '1' && key <= '3') index = static_cast<std::size_t>(key - '1');
    if ((key == '\r' || key == '\n') && enterPresses) index = 0;
    if (index < buttons.size()) {
      std::fprintf(out_, "  answered: %s\n", engine::TerminalText(buttons[index].label).c_str());
      Press(buttons[index]);
      return;
    }
  }
}

void TerminalView::Press(const NoticeButton& b) {
  std::fflush(out_);
  if (b.label == kRetryButton) ++outcome_.retries;
  // Only automatic retries in a row lengthen the wait; another answer starts the back-off again
  // from its first step.
  retryStreak_ = b.label == kRetryButton && !options_.interactive ? retryStreak_ + 1 : 0;
  retryAt_ = -1;
  if (noticeTitle_ == kAppDownloadTitle) outcome_.appUpdateAcknowledged = true;
  outcome_.lastButton = b.label;
  noticeShown_.clear();  // the same notice shown again later is a new question
  // Comes last, so the view's own state is settled before the button's handlers run.
  b.button->Press();
}

}  // namespace veldrin_tool
