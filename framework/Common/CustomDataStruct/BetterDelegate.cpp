/*
 * Holds what the action templates share: a locked list of cleanup functions, one for each action
 * kind, and the console report for callbacks that do not fit.
 */
#include "framework/Common/CustomDataStruct/BetterDelegate.h"

#include <algorithm>

#include "engine/core/Console.h"
#include "framework/Common/CompositeFormat.h"
#include "framework/Common/CustomDataStruct/Helper.h"

namespace CustomDataStruct {

namespace {
struct Registry {
  std::mutex lock;
  std::vector<void (*)()> kinds;
};
Registry& R() {
  static Registry* r = new Registry;  // lives for the process
  return *r;
}
}  // namespace

void BetterDelegate::Register(void (*cleanupKind)()) {
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.lock);
  // Register runs for each newly allocated action, so repeats are normal and must not add a second
  // entry.
  if (std::find(r.kinds.begin(), r.kinds.end(), cleanupKind) == r.kinds.end()) r.kinds.push_back(cleanupKind);
}

void BetterDelegate::Cleanup() {
  Registry& r = R();
  std::lock_guard<std::mutex> lock(r.lock);
  // Each kind takes its pool's lock while the registry lock is held, so Register must not be
  // called under a pool lock, or the two could deadlock.
  for (auto kind : r.kinds) kind();
  r.kinds.clear();
}

void BetterDelegate::ReportMismatch(const Callback& callback) {
  const std::string typeName =
      callback.fn.has_value() ? Helper::HandleTypeFullName(DemangledName(*callback.type)) : std::string("null");
  engine::Console::Write(engine::LogType::Error, veldrin::FormatWith("{0} signature not match!", typeName));
  if (callback.paramsKnown) {
    std::string line = veldrin::FormatWith("{0} params are : ", callback.params.size());
    for (std::size_t i = 0; i < callback.params.size(); ++i) {
      if (i > 0) line += ", ";
      line += Helper::HandleTypeFullName(callback.params[i]);
    }
    engine::Console::Write(engine::LogType::Error, line);
  }
}

}  // namespace CustomDataStruct
