// Behaviour of the AAX build's signal path, on a plug-in library compiled with the AAX
// side-chain switch: the host delivers its side-chain as one channel on the left input.
#include <gtest/gtest.h>

#include <cmath>

#include "BeatTracker.h"
#include "PluginHarness.h"

using namespace plugtest;

TEST(AaxBehaviour, MonoSidechainReachesBothDetectorChannels) {
  // "External" and unlinked: with the copy, a side-chain on the left input alone reduces both
  // channels alike (elsewhere the right channel would stay untouched).
  auto p = MakePlugin();
  SetParam(*p, kOversample, 0);
  SetParam(*p, kSidechain, 1);
  SetParam(*p, kUnlinkLR, 1);
  SetParam(*p, kThreshold, -30.0);
  SetParam(*p, kRatio, 10.0);
  Buffers b(9600);
  for (size_t i = 0; i < b.in[0].size(); ++i) {
    b.in[0][i] = b.in[1][i] = 0.5;
    b.in[2][i] = 0.9 * std::sin(6.283185307179586 * 1000.0 * static_cast<double>(i) / 48000.0);
  }
  ProcessAll(*p, b, 512);
  EXPECT_LT(b.out[0].back(), 0.25);
  EXPECT_EQ(b.out[0].back(), b.out[1].back());
  EXPECT_EQ(p->Compressor().GainReductionDb(0), p->Compressor().GainReductionDb(1));
}

TEST(AaxBehaviour, TheCopyIsMadeWhateverTheSidechainSetting) {
  auto p = MakePlugin();
  std::vector<double> ch[4];
  for (auto& c : ch) c.assign(128, 0.0);
  for (size_t i = 0; i < 128; ++i) ch[2][i] = 0.25 * static_cast<double>(i % 5);
  std::vector<double> out[2] = {std::vector<double>(128), std::vector<double>(128)};
  double* in[4] = {ch[0].data(), ch[1].data(), ch[2].data(), ch[3].data()};
  double* o[2] = {out[0].data(), out[1].data()};
  p->ProcessBlock(in, o, 128);
  EXPECT_EQ(ch[3], ch[2]);
}

// A processing reset for a larger maximum block size between two blocks of a running stream:
// the processor carries on at the new size with the same tracker.
TEST(AaxBehaviour, ResetBetweenBlocksForALargerMaximum) {
  for (int setting : {0, 4}) {
    auto p = MakePlugin(48000, 256);
    SetParam(*p, kOversample, setting);
    SetParam(*p, kTempoMode, kTempoModeDetect);
    SetParam(*p, kThreshold, -20.0);
    Buffers b(256 + 1500);
    for (size_t i = 0; i < b.in[0].size(); ++i)
      b.in[0][i] = b.in[1][i] = 0.7 * std::sin(6.283185307179586 * 300.0 * static_cast<double>(i) / 48000.0);
    Process(*p, b, 0, 256);
    const BeatTracker* tracker = p->mBeatTracker.get();

    p->SetBlockSize(1500);
    p->OnProcessingReset();
    Process(*p, b, 256, 1500);

    EXPECT_EQ(p->mOversampler.Rate(), 1 << setting);
    EXPECT_GE(p->mOversampler.Capacity(), 1500);
    // The same tracker, cleared in place: its hop does not follow the block size.
    EXPECT_EQ(p->mBeatTracker.get(), tracker);
    ASSERT_NE(tracker, nullptr);
    EXPECT_EQ(tracker->HopLength(), BeatTracker::kAnalysisHop);
    EXPECT_EQ(p->CurrentTempo(), 120);
    for (size_t i = 256; i < b.out[0].size(); ++i) ASSERT_TRUE(std::isfinite(b.out[0][i])) << i;
    EXPECT_GT(p->OutputPeak(0), 0.1);
  }
}
