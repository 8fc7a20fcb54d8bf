// Writes the default editor, after a second of audio and timer ticks, as a PNG into the build
// directory (editor-default.png) for a person to look at; checks a few pixels that only a fully
// drawn editor has.
#include <cmath>
#include <string>
#include <vector>

#include "EditorFixture.h"

using namespace editortest;

namespace {
// One second of a 440 Hz sine at -6 dBFS in 512-frame blocks, with timer ticks between blocks.
void PlaySine(TarvicOrvantis& p, IGraphics& g) {
  std::vector<double> in(4 * 512, 0.0), out(2 * 512, 0.0);
  double* ins[4] = {in.data(), in.data() + 512, in.data() + 1024, in.data() + 1536};
  double* outs[2] = {out.data(), out.data() + 512};
  long n = 0;
  for (int b = 0; b < 94; ++b) {
    for (int i = 0; i < 512; ++i, ++n) ins[0][i] = ins[1][i] = 0.5 * std::sin(2.0 * M_PI * 440.0 * n / 48000.0);
    p.ProcessBlock(ins, outs, 512);
    if (b % 2 == 0) {
      p.HandleUITimer();
      g.OnFrame(); // the meters advance once per drawn frame
    }
  }
}
} // namespace

TEST_F(EditorTest, DefaultEditorPngShowsPanelMetersKnobsAndButtons) {
  plug->GetParam(kThreshold)->Set(-20.0);
  plug->GetParam(kRatio)->Set(4.0);
  plug->OnParamChange(kThreshold);
  plug->OnParamChange(kRatio);
  plug->PushAllParamValuesToEditor();
  plug->SetHostTempo(128.0);
  PlaySine(*plug, *g);
  for (int i = 0; i < 30; ++i) g->OnFrame();

  const std::string path = std::string(TO_EDITOR_PNG_DIR) + "/editor-default.png";
  ASSERT_TRUE(g->WritePNG(path.c_str()));
  EXPECT_EQ(g->WindowWidth(), 800);
  EXPECT_EQ(g->WindowHeight(), 600);
  // The background, the purple panel and the LOAD button's grey.
  EXPECT_EQ(g->GetPixel(5, 300), IColor(255, 48, 48, 48));
  const IColor panel = g->GetPixel(200, 500);
  EXPECT_GT(panel.B, panel.G + 20);
  const IColor load = g->GetPixel(430, 545);
  EXPECT_NEAR(load.R, 127, 3);
  // The input meters show about -6 dB: covered above the level, lit below it.
  EXPECT_NEAR(plug->mInputMeterL->DisplayDb(), -6.0, 1.0);
  EXPECT_LT(g->GetPixel(28, 40).R, 60);
  EXPECT_GT(g->GetPixel(28, 200).B, 100);
}
