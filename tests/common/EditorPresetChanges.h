#pragma once
// The editor's two ways of changing every value at once, for the format tests that check what
// the host learns of them: message 100 recalls factory preset 1, message 101 loads a preset file
// that holds factory preset 14 (written by another instance, removed with this object).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "TarvicOrvantis.h"
#include "TestTempFiles.h"

namespace presetchange {

struct Case {
  const char* what;
  int program; // the current program afterwards; -1: the one before (a file load keeps it)
  std::function<void(TarvicOrvantis&)> send;
};

class EditorPresetChanges {
public:
  explicit EditorPresetChanges(const std::string& tag)
      : mFile(testfiles::TempPath(tag + "-preset-change.fxp").string()) {
    iplug::InstanceInfo info;
    info.mManualTimer = true;
    TarvicOrvantis writer(info);
    EXPECT_TRUE(writer.RecallPreset(14));
    EXPECT_TRUE(writer.SavePresetFile(mFile.c_str()));
  }
  ~EditorPresetChanges() { std::remove(mFile.c_str()); }
  EditorPresetChanges(const EditorPresetChanges&) = delete;
  EditorPresetChanges& operator=(const EditorPresetChanges&) = delete;

  std::vector<Case> Cases() const {
    const std::string file = mFile;
    return {
        {"message 100, preset 1", 1,
         [](TarvicOrvantis& p) {
           const int32_t idx = 1;
           p.SendMessageToProcessor(kMsgRestorePreset, 0, sizeof idx, &idx);
         }},
        {"message 101, a preset file", -1,
         [file](TarvicOrvantis& p) {
           p.SendMessageToProcessor(kMsgLoadPresetFile, 0, static_cast<int>(file.size() + 1), file.c_str());
         }},
    };
  }

private:
  std::string mFile;
};

// Every parameter's plain value.
inline std::vector<double> PlainValues(const TarvicOrvantis& p) {
  std::vector<double> v;
  for (int i = 0; i < kParamCount; ++i) v.push_back(p.GetParam(i)->Value());
  return v;
}

} // namespace presetchange
