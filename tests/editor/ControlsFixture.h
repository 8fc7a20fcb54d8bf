/*
 * Gives the control tests a gtest fixture that owns this delegate and an 800 by 600 graphics
 * context at scale 1, driven by a manual clock. A test presses a control through Press, which
 * sends a mouse down and then a mouse up at the centre of its rectangle. It then reads the
 * delegate's message record or a parameter's current value through Param.
 */
#pragma once
// A small editor delegate for the maker's controls: an enumerated, an integer and a double
// parameter, and a record of the messages the controls send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IGEditorDelegate.h"
#include "IGraphics.h"

namespace controlstest {

using namespace iplug;
using namespace iplug::igraphics;

enum { kDivision = 0, kBpm, kGain, kNumParams };

struct Message {
  int msgTag, ctrlTag, dataSize;
  std::vector<unsigned char> data;
};

class Delegate : public IGEditorDelegate {
public:
  Delegate() : IGEditorDelegate(kNumParams) {
    const char* divisions[] = {"1/1", "1/2", "1/4", "1/8", "1/16"};
    GetParam(kDivision)->DefineEnum("Division", 2, 5);
    for (int i = 0; i < 5; ++i) GetParam(kDivision)->AddDisplayText(i, divisions[i]);
    GetParam(kBpm)->DefineInt("Bpm", 120, 10, 400);
    GetParam(kGain)->DefineDouble("Gain", 0.0, -30.0, 30.0, 0.1, "dB");
  }
  bool OnEditorMessage(int msgTag, int ctrlTag, int dataSize, const void* pData) override {
    const auto* p = static_cast<const unsigned char*>(pData);
    // Copies dataSize bytes from pData into the record, so each message stays readable after the
    // sender's buffer is gone.
    messages.push_back({msgTag, ctrlTag, dataSize, std::vector<unsigned char>(p, p + dataSize)});
    return true;
  }
  std::vector<Message> messages;
};

struct Controls : ::testing::Test {
  // dlg is declared before g, so it is built first and g's constructor can take it as its
  // delegate.
  Delegate dlg;
  IGraphics g{dlg, 800, 600, 60, 1.f};
  Controls() { g.UseManualClock(); }
  // The context's scale is 1, so the rectangle's logical centre can be passed as window
  // coordinates without scaling.
  void Press(const IControl* c, IMouseMod mod = IMouseMod::Left()) {
    g.OnMouseDown(c->GetRECT().MW(), c->GetRECT().MH(), mod);
    g.OnMouseUp(c->GetRECT().MW(), c->GetRECT().MH(), mod);
  }
  double Param(int idx) const { return dlg.GetParam(idx)->Value(); }
};

} // namespace controlstest
