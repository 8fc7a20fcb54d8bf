// An "Oversample" change takes effect at a block boundary set by the order of the host's calls:
// a processing reset or the next block takes it, never the timer; a setting re-applied as it
// was leaves the audio path alone.
#include <gtest/gtest.h>

#include "PluginHarness.h"

using namespace plugtest;

namespace {

struct Setting {
  int value;  // "None" .. "16x"
  int factor;
  int latency;
};
constexpr Setting kSettings[] = {{0, 1, 0}, {1, 2, 4}, {2, 4, 5}, {3, 8, 5}, {4, 16, 5}};

void RunBlock(TarvicOrvantis& p) {
  Buffers b(512);
  Process(p, b, 0, 512);
}

void ExpectInEffect(TarvicOrvantis& p, const Setting& s, int sampleRate) {
  EXPECT_EQ(p.OversamplingFactor(), s.factor);
  EXPECT_EQ(p.mOversampler.Rate(), s.factor);
  EXPECT_EQ(p.Latency(), s.latency);
  RunBlock(p); // the engine takes its rate at the start of its next run
  EXPECT_EQ(p.Compressor().LevelFollower(0).mSampleRate, sampleRate * s.factor);
}

} // namespace

// What a host reads right after the reset, before any block: the latency of the setting it
// gave before (a state it loaded, a value it set).
TEST(OversampleChange, ResetPutsTheSettingInEffectAndReportsItsLatency) {
  for (const Setting& s : kSettings) {
    SCOPED_TRACE(s.value);
    iplug::InstanceInfo info;
    info.mManualTimer = true;
    TarvicOrvantis p(info);
    EXPECT_EQ(p.Latency(), 0) << "the configured latency until processing is set up";
    p.InitialiseParams();
    SetParam(p, kOversample, s.value);
    p.SetupProcessing(48000, 256);
    EXPECT_EQ(p.mOversampler.Capacity(), 256);
    ExpectInEffect(p, s, 48000);
  }
}

// The engine's rate is the whole host rate times the factor, whether a block or a reset set it.
TEST(OversampleChange, NextBlockTakesTheChangeWithoutATick) {
  for (const Setting& s : kSettings) {
    SCOPED_TRACE(s.value);
    auto p = MakePlugin(44100.9, 256);
    const Setting& before = kSettings[s.value == 0 ? 1 : 0];
    SetParam(*p, kOversample, before.value);
    RunBlock(*p);
    ASSERT_EQ(p->mOversampler.Rate(), before.factor);

    SetParam(*p, kOversample, s.value);
    p->HandleUITimer(); // the timer leaves the audio path and the latency alone
    EXPECT_EQ(p->mOversampler.Rate(), before.factor);
    EXPECT_EQ(p->Latency(), before.latency);

    RunBlock(*p);
    EXPECT_EQ(p->mOversampler.Exponent(), s.value);
    EXPECT_EQ(p->mOversampler.Capacity(), 256);
    ExpectInEffect(*p, s, 44100);
  }
}

TEST(OversampleChange, OnlyTheLastOfSeveralChangesBeforeABlockIsTaken) {
  auto p = MakePlugin(48000, 256);
  SetParam(*p, kOversample, 1);
  SetParam(*p, kOversample, 3);
  EXPECT_EQ(p->mOversampler.Rate(), 4) << "nothing before the block";
  RunBlock(*p);
  ExpectInEffect(*p, kSettings[3], 48000);

  // Nothing pending: a block reports nothing, also when the latency was altered meanwhile.
  p->SetLatency(99);
  RunBlock(*p);
  EXPECT_EQ(p->Latency(), 99);
}

TEST(OversampleChange, ChangeBeforeAResetIsTakenByTheReset) {
  auto p = MakePlugin(48000, 512);
  SetParam(*p, kOversample, 4);
  p->SetupProcessing(44100, 1024);
  EXPECT_EQ(p->mOversampler.Capacity(), 1024);
  ExpectInEffect(*p, kSettings[4], 44100);
}

// A state load, preset recall, start-up pass or host call that leaves "Oversample" as it was
// clears no filter and resets no rate: the output goes on as if nothing had happened, whenever
// the timer ticks (here after every block, as it may in a real-time host).
TEST(OversampleChange, ReapplyingTheSettingInEffectLeavesTheOutputAsItWas) {
  struct Reapply {
    const char* what;
    void (*apply)(TarvicOrvantis&);
  };
  const Reapply reapplies[] = {
      {"state reload",
       [](TarvicOrvantis& p) {
         iplug::IByteChunk state;
         ASSERT_TRUE(p.SerializeState(state));
         ASSERT_GT(p.UnserializeState(state, 0), 0);
       }},
      {"preset recall",
       [](TarvicOrvantis& p) {
         p.ModifyCurrentPreset();
         ASSERT_TRUE(p.RecallPreset(p.GetCurrentPresetIdx()));
       }},
      {"start-up pass", [](TarvicOrvantis& p) { p.InitialiseParams(); }},
      {"host sets the same value",
       [](TarvicOrvantis& p) { SetParam(p, kOversample, p.GetParam(kOversample)->Value()); }},
  };
  constexpr int kBlock = 256, kBlocks = 40;
  for (int setting : {0, 2, 4}) {
    for (const Reapply& r : reapplies) {
      SCOPED_TRACE(testing::Message() << "setting " << setting << ", " << r.what);
      Buffers out[2] = {Buffers(kBlock * kBlocks), Buffers(kBlock * kBlocks)};
      for (int run = 0; run < 2; ++run) {
        auto p = MakePlugin(48000, kBlock);
        SetParam(*p, kOversample, setting);
        SetParam(*p, kThreshold, -30.0);
        SetParam(*p, kRatio, 6.0);
        SetParam(*p, kAttack, 8);
        Buffers& b = out[run];
        for (int i = 0; i < b.Frames(); ++i)
          b.in[0][static_cast<size_t>(i)] = b.in[1][static_cast<size_t>(i)] = 0.9 * std::sin(0.05 * i) * ((i / 700) % 2);
        for (int k = 0; k < kBlocks; ++k) {
          if (run == 1 && k == kBlocks / 2) r.apply(*p);
          Process(*p, b, k * kBlock, kBlock);
          p->HandleUITimer();
        }
      }
      EXPECT_TRUE(out[1].out[0] == out[0].out[0] && out[1].out[1] == out[0].out[1]) << "the output changed";
    }
  }
}
