// Test behaviours that write every lifecycle call into a shared journal.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/core/Behaviour.h"

namespace enginetest {

using Journal = std::vector<std::string>;

// Awake takes the journal and tag from the statics, and later calls write through the members. The
// journal is not owned and must outlive the object, because OnDestroy writes to it too.
class Recorder : public engine::Behaviour {
 public:
  Journal* journal = nullptr;
  std::string tag;
  static inline Journal* nextJournal = nullptr;  // lets Awake be recorded too
  static inline std::string nextTag;

  // With tag "a" an Update is noted as "a.Update", without a tag as "Update". A null journal makes
  // this do nothing.
  void Note(const std::string& what) {
    if (journal) journal->push_back(tag.empty() ? what : tag + "." + what);
  }

 protected:
  void Awake() override {
    journal = nextJournal;
    // The tag is used up by one recorder, while nextJournal stays set for those that follow.
    tag = std::exchange(nextTag, std::string());
    Note("Awake");
  }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnSceneLoaded(const engine::Scene& s) override { Note("OnSceneLoaded:" + s.name); }
  void OnApplicationFocus(bool f) override { Note(f ? "Focus:1" : "Focus:0"); }
  void OnApplicationPause(bool p) override { Note(p ? "Pause:1" : "Pause:0"); }
  void OnApplicationQuit() override { Note("Quit"); }
};

}  // namespace enginetest
