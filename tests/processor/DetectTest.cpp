// "Detect" through the whole plug-in at the common host rates and block sizes. Seconds of
// audio per case: the normal build only.
#include <gtest/gtest.h>

#include "BeatTracker.h"
#include "PluginHarness.h"
#include "TempoSignals.h"

using namespace plugtest;

// A steady 120 BPM click reads exactly 120 at every common rate and block size.
TEST(Detect, ClickAt120ReadsExactly120AtEveryRateAndBlockSize) {
  for (int rate : {44100, 48000, 88200, 96000, 176400, 192000}) {
    const std::vector<double> clicks = tempotest::ClickTrack(120.0, rate, 5.0);
    for (int block : {32, 64, 512, 4096}) {
      auto p = MakePlugin(rate, block);
      SetParam(*p, kTempoMode, kTempoModeDetect);
      SetParam(*p, kOversample, 0);
      Buffers b(static_cast<int>(clicks.size()));
      b.in[0] = clicks;
      b.in[1] = clicks;
      ProcessAll(*p, b, block);
      EXPECT_EQ(p->CurrentTempo(), 120) << rate << " Hz, blocks of " << block;
      // Read from an estimate, not the 120 a new tracker starts from: the refined estimate is
      // never exactly the state's tempo.
      EXPECT_NE(p->mBeatTracker->CurrentTempo(), 120.0) << rate << " Hz, blocks of " << block;
    }
  }
}
