#pragma once
// The plug-in in process with its editor opened headless, ticked by hand.
#include <gtest/gtest.h>

#include <memory>

#include "EditorLayout.h"
#include "IControls.h"
#include "IGraphics.h"
#include "TCaptionControl.h"
#include "TVMeter.h"
#include "TarvicOrvantis.h"

namespace editortest {

using namespace iplug;
using namespace iplug::igraphics;

inline std::unique_ptr<TarvicOrvantis> MakePlugin() {
  InstanceInfo info;
  info.mManualTimer = true;
  auto p = std::make_unique<TarvicOrvantis>(info);
  p->InitialiseParams();
  p->SetupProcessing(48000, 512);
  return p;
}

class EditorTest : public ::testing::Test {
protected:
  void SetUp() override { Open(); }

  IGraphics& Open() {
    g = plug->OpenHeadless();
    EXPECT_NE(g, nullptr);
    g->UseManualClock();
    return *g;
  }
  void Reopen() {
    plug->CloseWindow();
    Open();
  }
  // Window pixels = logical pixels x scale.
  void Click(float x, float y, IMouseMod mod = IMouseMod::Left()) {
    const float s = g->GetDrawScale();
    g->OnMouseDown(x * s, y * s, mod);
    g->OnMouseUp(x * s, y * s, mod);
  }
  void ClickControl(const IControl* c, IMouseMod mod = IMouseMod::Left()) {
    Click(c->GetRECT().MW(), c->GetRECT().MH(), mod);
  }
  IControl* Tagged(int tag) const { return g->FindControlByTag(tag); }
  // Controls in attachment order, the background panel left out (row 1 is index 0).
  IControl* Row(int row) const { return g->GetControl(row); }
  double Param(int idx) const { return plug->GetParam(idx)->Value(); }

  std::unique_ptr<TarvicOrvantis> plug = MakePlugin();
  IGraphics* g = nullptr;
};

} // namespace editortest
