/*
 * Supplies a plug-in side for headless editor tests with three parameters: a gain from -10 to 10
 * dB in 0.1 steps, a three-way enum mode with display texts, and a boolean switch. Each
 * notification override appends an Event to events, and EventNames reduces that log to its tags so
 * tests can check the order of begin, param, editor and end. OnEditorOpen counts openings, then
 * calls the base class so its own work still runs.
 */
#pragma once
// A small plug-in side for the graphics tests: three parameters and a record of every
// notification the editor sends, so tests can see the parameter round trip.
#include <string>
#include <vector>

#include "IGEditorDelegate.h"
#include "IGraphics.h"

namespace gfxtest {

using namespace iplug;
using namespace iplug::igraphics;

enum { kGain = 0, kMode, kSwitch, kNumTestParams };

struct Event {
  std::string what;
  int paramIdx;
  // Holds the EParamSource as an int for param and editor events, and -1 for begin and end, which
  // have no source.
  int source;
};

class TestDelegate : public IGEditorDelegate {
public:
  TestDelegate() : IGEditorDelegate(kNumTestParams) {
    GetParam(kGain)->DefineDouble("Gain", 0.0, -10.0, 10.0, 0.1, "dB");
    GetParam(kMode)->DefineEnum("Mode", 0, 3);
    GetParam(kMode)->AddDisplayText(0, "Sync.");
    GetParam(kMode)->AddDisplayText(1, "Manual");
    GetParam(kMode)->AddDisplayText(2, "Detect");
    GetParam(kSwitch)->DefineBool("Switch", false);
  }
  void OnParamChange(int paramIdx, EParamSource source, int) override { events.push_back({"param", paramIdx, source}); }
  void OnEditorParamChange(int paramIdx, EParamSource source) override { events.push_back({"editor", paramIdx, source}); }
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override { events.push_back({"begin", paramIdx, -1}); }
  void EndInformHostOfParamChangeFromUI(int paramIdx) override { events.push_back({"end", paramIdx, -1}); }
  void OnEditorOpen() override { ++opened; IGEditorDelegate::OnEditorOpen(); }

  std::vector<std::string> EventNames() const {
    std::vector<std::string> n;
    for (const auto& e : events) n.push_back(e.what);
    return n;
  }
  std::vector<Event> events;
  int opened = 0;
};

} // namespace gfxtest
