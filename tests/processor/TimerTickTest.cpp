// The timer's part in an "Oversample" change: it picks the new factor up and reports the
// latency; the audio thread switches the stages at the start of its next block.
#include <gtest/gtest.h>

#include "PluginHarness.h"

using namespace plugtest;

namespace {
void RunBlock(TarvicOrvantis& p) {
  Buffers b(512);
  Process(p, b, 0, 512);
}
} // namespace

TEST(TimerTick, OversampleChangeWaitsForTheTickThenTheNextBlock) {
  struct { int setting; int factor; int latency; } cases[] = {
      {0, 1, 0}, {1, 2, 4}, {2, 4, 5}, {3, 8, 5}, {4, 16, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    auto p = MakePlugin();
    SetParam(*p, kOversample, c.setting == 0 ? 1 : 0); // start elsewhere
    p->HandleUITimer();
    RunBlock(*p);
    const int oldFactor = p->OversamplingFactor();
    const int oldLatency = p->Latency();

    SetParam(*p, kOversample, c.setting);
    RunBlock(*p); // no tick yet: nothing changes
    EXPECT_EQ(p->OversamplingFactor(), oldFactor);
    EXPECT_EQ(p->Latency(), oldLatency);
    EXPECT_EQ(p->mOversampler.Rate(), oldFactor);

    p->HandleUITimer(); // no editor open: the change is applied all the same
    ASSERT_EQ(p->Editor(), nullptr);
    EXPECT_EQ(p->OversamplingFactor(), c.factor);
    EXPECT_EQ(p->Latency(), c.latency);
    EXPECT_EQ(p->mOversampler.Rate(), oldFactor); // the stages belong to the audio thread

    RunBlock(*p);
    EXPECT_EQ(p->mOversampler.Rate(), c.factor);
    EXPECT_EQ(p->mOversampler.Exponent(), c.setting);
    EXPECT_EQ(p->mOversampler.Capacity(), 512);
    EXPECT_EQ(p->Compressor().LevelFollower(0).mSampleRate, 48000 * c.factor);
  }
}

TEST(TimerTick, LatencyStaysZeroUntilTheFirstSettingIsApplied) {
  iplug::InstanceInfo info;
  info.mManualTimer = true;
  TarvicOrvantis p(info);
  p.SetupProcessing(48000, 512);
  EXPECT_EQ(p.Latency(), 0);
  EXPECT_EQ(p.OversamplingFactor(), 4);
  p.InitialiseParams(); // announces "Oversample" among all others
  p.HandleUITimer();
  EXPECT_EQ(p.Latency(), 5);
}

TEST(TimerTick, OnlyTheLastOfSeveralChangesBetweenTicksIsApplied) {
  auto p = MakePlugin(48000, 256);
  SetParam(*p, kOversample, 1);
  SetParam(*p, kOversample, 3);
  p->HandleUITimer();
  EXPECT_EQ(p->OversamplingFactor(), 8);
  EXPECT_EQ(p->Latency(), 5);
  RunBlock(*p);
  EXPECT_EQ(p->mOversampler.Rate(), 8);
  EXPECT_EQ(p->mOversampler.Capacity(), 256);

  // Nothing pending: a further tick changes nothing, also when the latency was altered.
  p->SetLatency(99);
  p->HandleUITimer();
  EXPECT_EQ(p->Latency(), 99);
}

TEST(TimerTick, FactorHandedOverBeforeAResetIsAppliedByTheReset) {
  auto p = MakePlugin(48000, 512);
  SetParam(*p, kOversample, 4);
  p->HandleUITimer();
  p->SetupProcessing(44100, 1024);
  EXPECT_EQ(p->mOversampler.Rate(), 16);
  EXPECT_EQ(p->mOversampler.Capacity(), 1024);
  RunBlock(*p);
  EXPECT_EQ(p->Compressor().LevelFollower(0).mSampleRate, 44100 * 16);
}
