/*
 * Passes each line to the registered listeners and then prints it to stderr. Listeners live in an
 * immutable list that is replaced on every change, so a writer takes a snapshot under the lock and
 * calls it unlocked. A per-thread depth counter keeps lines written by a listener from reaching
 * listeners again. Stack traces go to listeners only and are not printed.
 */
#include "engine/core/Console.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/TerminalText.h"

namespace engine {

namespace {
using Listeners = std::vector<std::pair<int, Console::Listener>>;

struct State {
  std::mutex lock;       // guards listeners and nextId
  std::mutex printLock;  // keeps printed lines whole
  std::shared_ptr<const Listeners> listeners = std::make_shared<const Listeners>();
  int nextId = 1;
};
// A function-local static is built on first use, so writing during static initialisation of other
// code works.
State& S() {
  static State s;
  return s;
}
std::atomic<bool> g_printing{true};
// Per thread, so a listener running on one thread does not silence notification for lines written
// on another.
thread_local int t_inListener = 0;

const char* Prefix(LogType type) {
  switch (type) {
    case LogType::Log:
      return "";
    case LogType::Warning:
      return "Warning: ";
    case LogType::Error:
      return "Error: ";
    case LogType::Exception:
      return "Exception: ";
    case LogType::Assert:
      return "Assert: ";
  }
  return "";
}

bool WantsStack(LogType type) {
  return type == LogType::Error || type == LogType::Exception || type == LogType::Assert;
}

// "binary(mangled+0x1f) [0x...]" -> demangled name when there is one.
std::string FrameText(const char* symbol) {
  std::string s(symbol);
  const auto open = s.find('(');
  const auto plus = s.find('+', open == std::string::npos ? 0 : open);
  // "app(_Z3foov+0x1f)" yields "_Z3foov" and then "foo()"; with an empty name, as in "app(+0x1f)",
  // the whole text is returned.
  if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
    std::string mangled = s.substr(open + 1, plus - open - 1);
    int status = 0;
    char* dem = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    if (status == 0 && dem) {
      std::string out(dem);
      // The demangler allocates its result with malloc, so the caller must free it.
      std::free(dem);
      return out;
    }
    return mangled;
  }
  return s;
}
}  // namespace

void Console::Write(LogType type, std::string_view text) {
  // Inside a listener the trace would reach nobody, so the costly capture is left out.
  if (WantsStack(type) && t_inListener == 0) {
    // Skipping one more frame leaves out this Write, so the trace starts at its caller.
    const std::string stack = CaptureStackTrace(1);
    Write(type, text, stack);
  } else {
    Write(type, text, std::string_view{});
  }
}

void Console::Write(LogType type, std::string_view text, std::string_view stackTrace) {
  State& st = S();
  if (t_inListener == 0) {
    std::shared_ptr<const Listeners> listeners;
    {
      std::lock_guard g(st.lock);
      // Copying the pointer keeps this list alive even if a listener adds or removes listeners
      // meanwhile; holding the lock during the calls would deadlock there.
      listeners = st.listeners;
    }
    if (!listeners->empty()) {
      ++t_inListener;
      for (const auto& [id, fn] : *listeners) {
        try {
          fn(text, stackTrace, type);
        } catch (const std::exception& e) {
          // Goes straight to stderr and lets the remaining listeners run.
          std::fprintf(stderr, "Exception: log listener: %s\n", e.what());
        }
      }
      --t_inListener;
    }
  }
  if (!g_printing) return;
  // The line is built in full first, so one write under printLock puts it out unbroken.
  std::string line = std::string(Prefix(type)) + TerminalText(text) + "\n";
  std::lock_guard g(st.printLock);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

int Console::AddLogListener(Listener listener) {
  State& st = S();
  std::lock_guard g(st.lock);
  // Edits a copy, because writers may be iterating over the current list without the lock.
  auto next = std::make_shared<Listeners>(*st.listeners);
  const int id = st.nextId++;
  next->emplace_back(id, std::move(listener));
  st.listeners = std::move(next);
  return id;
}

void Console::RemoveLogListener(int id) {
  State& st = S();
  std::lock_guard g(st.lock);
  auto next = std::make_shared<Listeners>(*st.listeners);
  std::erase_if(*next, [id](const auto& l) { return l.first == id; });
  st.listeners = std::move(next);
}

void Console::set_printing(bool on) { g_printing = on; }
bool Console::printing() { return g_printing; }

std::string Console::CaptureStackTrace(int skip) {
  void* frames[64];
  const int n = backtrace(frames, 64);
  char** symbols = backtrace_symbols(frames, n);
  std::string out;
  if (!symbols) return out;
  // Frame 0 is this function, hence the 1.
  for (int i = 1 + skip; i < n; ++i) {
    out += FrameText(symbols[i]);
    out += '\n';
  }
  std::free(symbols);
  return out;
}

}  // namespace engine
