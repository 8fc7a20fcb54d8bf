// Attack and release as note divisions of the host's, the typed or the detected tempo.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AnalysisResampler.h"
#include "BeatTracker.h"
#include "PluginHarness.h"
#include "TempoSignals.h"

using namespace plugtest;

namespace {

void RunBlock(TarvicOrvantis& p, int frames = 512) {
  Buffers b(frames);
  Process(p, b, 0, frames);
}

// A tracker of the plug-in's kind fed `mono` at `sampleRate` in one go.
std::unique_ptr<BeatTracker> TrackerHearing(const std::vector<double>& mono, int sampleRate) {
  AnalysisResampler input(BeatTracker::kAnalysisRate);
  input.Configure(sampleRate);
  auto tracker = BeatTracker::CreateForAnalysis();
  std::vector<double> analysis(static_cast<size_t>(AnalysisResampler::MaxOutput(static_cast<int>(mono.size()), BeatTracker::kAnalysisRate)));
  tracker->PushAudio(analysis.data(), input.Process(mono.data(), static_cast<int>(mono.size()), analysis.data()));
  return tracker;
}

} // namespace

TEST(TempoSync, NoteDivisionsAtOneHundredTwentyBpm) {
  struct { int division; int modifier; double ms; } cases[] = {
      {0, kTimeModNone, 2000.0},   {2, kTimeModNone, 500.0},    {4, kTimeModNone, 125.0},
      {9, kTimeModNone, 3.90625},  {2, kTimeModDotted, 750.0},  {2, kTimeModTriplet, 333.3},
      {4, kTimeModTriplet, 83.325}, {9, kTimeModDotted, 5.859375},
  };
  auto p = MakePlugin();
  for (const auto& c : cases) {
    SetParam(*p, kAttack, c.division);
    SetParam(*p, kAttackMod, c.modifier);
    SetParam(*p, kRelease, c.division);
    SetParam(*p, kReleaseMod, c.modifier);
    EXPECT_NEAR(p->AttackMs(), c.ms, 1e-9) << c.division << "/" << c.modifier;
    EXPECT_NEAR(p->ReleaseMs(), c.ms, 1e-9) << c.division << "/" << c.modifier;
  }
  EXPECT_EQ(p->NoteDivisionToMs(10), 0.0);
  EXPECT_EQ(p->NoteDivisionToMs(-1), 0.0);
}

TEST(TempoSync, MultiplierScalesEveryTimeAtOnce) {
  struct { int multiplier; double effectiveTempo; double quarterMs; } cases[] = {
      {0, 240.0, 250.0}, {1, 120.0, 500.0}, {2, 60.0, 1000.0}};
  for (const auto& c : cases) {
    auto p = MakePlugin();
    SetParam(*p, kTempoMultiplier, c.multiplier);
    EXPECT_EQ(p->EffectiveTempo(), c.effectiveTempo);
    EXPECT_EQ(p->AttackMs(), c.quarterMs);
    EXPECT_EQ(p->ReleaseMs(), c.quarterMs);
    RunBlock(*p); // the same effective tempo: the times stay
    EXPECT_EQ(p->AttackMs(), c.quarterMs);
  }
}

// A block on the audio thread that read "Attack" and "Release" just before the host changed
// them stores its times after the change's own: the stale values must not outlive the next
// block, although the tempo stays the same. The stores below stand for that interleaving.
TEST(TempoSync, TimesStoredByARacingBlockAreRecomputedByTheNextBlock) {
  auto p = MakePlugin();
  RunBlock(*p, 64);
  SetParam(*p, kAttack, 4);  // "1/16": 125 ms
  SetParam(*p, kRelease, 0); // "1/1": 2000 ms
  p->mAttackMs.store(500.0);
  p->mCompressor.SetAttackMs(500.0);
  p->mReleaseMs.store(500.0);
  p->mCompressor.SetReleaseMs(500.0);
  RunBlock(*p, 64);
  EXPECT_EQ(p->AttackMs(), 125.0);
  EXPECT_EQ(p->ReleaseMs(), 2000.0);
  // The compressor works with them too (48 kHz at 4x).
  EXPECT_EQ(p->Compressor().LevelFollower(0).mAttackCoef, pmath::Exp(-1.0 / (192000.0 * 0.125)));
  EXPECT_EQ(p->Compressor().LevelFollower(0).mReleaseCoef, pmath::Exp(-1.0 / (192000.0 * 2.0)));
}

// "Sync to DAW": the host's tempo, truncated, written back into "Tempo" within its range.
TEST(TempoSync, HostTempoDrivesTheTimesAndIsWrittenBack) {
  struct { double hostTempo; int multiplier; int tempo; double writtenBack; double quarterMs; double dottedMs; } cases[] = {
      {128.9, 1, 128, 128.0, 468.75, 703.125},
      {1.5, 2, 1, 10.0, 1.0, 1.5},       // effective tempo 0.5: every division is 1 ms
      {500.0, 1, 500, 400.0, 120.0, 180.0}, // used unclamped, written back clamped
      {0.0, 1, 0, 10.0, 1.0, 1.5},
  };
  for (const auto& c : cases) {
    auto p = MakePlugin();
    SetParam(*p, kTempoMultiplier, c.multiplier);
    SetParam(*p, kReleaseMod, kTimeModDotted);
    p->SetHostTempo(c.hostTempo);
    RunBlock(*p);
    EXPECT_EQ(p->CurrentTempo(), c.tempo) << c.hostTempo;
    EXPECT_EQ(p->GetParam(kTempo)->Value(), c.writtenBack) << c.hostTempo;
    EXPECT_DOUBLE_EQ(p->AttackMs(), c.quarterMs) << c.hostTempo;
    EXPECT_DOUBLE_EQ(p->ReleaseMs(), c.dottedMs) << c.hostTempo;
  }
}

TEST(TempoSync, HostTempoOutOfRangeNeverReachesAnIntConversion) {
  const double inf = std::numeric_limits<double>::infinity();
  struct { double hostTempo; int tempo; double writtenBack; } cases[] = {
      {std::nan(""), 120, 120.0}, {inf, 120, 120.0}, {-inf, 120, 120.0}, // kept
      {1e300, 1000000, 400.0},    {3e9, 1000000, 400.0},                  // limited
      {-50.0, 0, 10.0},
  };
  for (const auto& c : cases) {
    auto p = MakePlugin();
    RunBlock(*p); // 120 from the host first
    p->SetHostTempo(c.hostTempo);
    RunBlock(*p);
    EXPECT_EQ(p->CurrentTempo(), c.tempo) << c.hostTempo;
    EXPECT_EQ(p->GetParam(kTempo)->Value(), c.writtenBack) << c.hostTempo;
    EXPECT_TRUE(std::isfinite(p->AttackMs()) && p->AttackMs() > 0.0) << c.hostTempo;
  }
}

TEST(TempoSync, ManualModeUsesTheTempoParameterAndNeverWritesItBack) {
  auto p = MakePlugin();
  SetParam(*p, kTempoMode, kTempoModeManual);
  SetParam(*p, kTempo, 10);
  SetParam(*p, kTempoMultiplier, 2);
  SetParam(*p, kAttack, 0);
  EXPECT_EQ(p->EffectiveTempo(), 5.0);
  EXPECT_EQ(p->AttackMs(), 48000.0);

  p->SetHostTempo(133.0);
  p->GetParam(kTempo)->Set(77.0); // a value no block may overwrite
  for (int i = 0; i < 4; ++i) RunBlock(*p);
  EXPECT_EQ(p->GetParam(kTempo)->Value(), 77.0);
  EXPECT_EQ(p->CurrentTempo(), 10);

  // A reset reads the parameter; out-of-table modes behave as "Manual".
  p->GetParam(kTempoMode)->Set(1.5);
  p->SetupProcessing(48000, 512);
  EXPECT_EQ(p->CurrentTempo(), 77);
  RunBlock(*p);
  EXPECT_EQ(p->GetParam(kTempo)->Value(), 77.0);
}

TEST(TempoSync, DetectStartsAtOneHundredTwentyAfterAReset) {
  auto p = MakePlugin();
  SetParam(*p, kTempoMode, kTempoModeManual);
  SetParam(*p, kTempo, 90);
  SetParam(*p, kTempoMode, kTempoModeDetect);
  p->SetupProcessing(48000, 512);
  EXPECT_EQ(p->CurrentTempo(), 120);
  EXPECT_EQ(p->GetParam(kTempo)->Value(), 120.0);
  EXPECT_EQ(p->AttackMs(), 500.0);
  ASSERT_NE(p->mBeatTracker, nullptr);
  EXPECT_EQ(p->mBeatTracker->HopLength(), BeatTracker::kAnalysisHop);
}

TEST(TempoSync, DetectHoldsOneHundredTwentyAtRatesTheConverterCannotTake) {
  struct { double sampleRate; int block; } cases[] = {{1000000.0, 512}, {3999.0, 64}};
  for (const auto& c : cases) {
    auto p = MakePlugin(c.sampleRate, c.block);
    SetParam(*p, kTempoMode, kTempoModeDetect);
    p->SetupProcessing(c.sampleRate, c.block);
    Buffers b(4096);
    tempotest::Noise noise(7u);
    for (auto& x : b.in[0]) x = noise.Next();
    ProcessAll(*p, b, c.block);
    EXPECT_EQ(p->CurrentTempo(), 120) << c.block;
    EXPECT_EQ(p->GetParam(kTempo)->Value(), 120.0);
  }
}

// The tracker hears every hop of the mono mix in order, whatever the host's block sizes: its
// state matches a tracker fed the whole mix in one go.
TEST(TempoSync, BeatTrackerHearsEveryHopWhateverTheBlockSizes) {
  const int sampleRate = 48000;
  const std::vector<double> drums = tempotest::DrumPattern(132.0, sampleRate, 8.0);
  std::vector<double> mix(drums.size());
  for (size_t i = 0; i < drums.size(); ++i) mix[i] = (drums[i] + 0.5 * drums[i]) / 2.0;
  const auto reference = TrackerHearing(mix, sampleRate);

  const int sizes[][6] = {{512, 512, 512, 512, 512, 512}, {512, 100, 1, 333, 256, 77}, {2, 1, 32, 4096, 64, 3}};
  for (const auto& pattern : sizes) {
    auto p = MakePlugin(sampleRate, 4096);
    SetParam(*p, kTempoMode, kTempoModeDetect);
    SetParam(*p, kOversample, 0);
    SetParam(*p, kInputGain, -20.0); // the mix is taken before the input gain
    p->SetupProcessing(sampleRate, 4096);
    Buffers b(static_cast<int>(drums.size()));
    for (size_t i = 0; i < drums.size(); ++i) {
      b.in[0][i] = drums[i];
      b.in[1][i] = 0.5 * drums[i];
    }
    for (int start = 0, k = 0; start < b.Frames(); ++k) {
      const int n = std::min(pattern[k % 6], b.Frames() - start);
      Process(*p, b, start, n);
      start += n;
    }
    ASSERT_NE(p->mBeatTracker, nullptr);
    const BeatTracker& t = *p->mBeatTracker;
    EXPECT_EQ(t.CurrentTempo(), reference->CurrentTempo());
    EXPECT_EQ(t.BeatPeriod(), reference->BeatPeriod());
    EXPECT_EQ(t.LastScore(), reference->LastScore());
    EXPECT_EQ(t.BeatCountdown(), reference->BeatCountdown());
    for (int k = 0; k < t.OnsetBufferLength(); k += 7) ASSERT_EQ(t.OnsetAt(k), reference->OnsetAt(k)) << k;
    EXPECT_EQ(p->CurrentTempo(), static_cast<int>(std::round(reference->CurrentTempo())));
    EXPECT_EQ(p->GetParam(kTempo)->Value(), static_cast<double>(p->CurrentTempo()));
  }
  // The drums are at 132 BPM; a working tracker has moved off its starting 120.
  EXPECT_NEAR(reference->CurrentTempo(), 132.0, 1.0);
}

TEST(TempoSync, NoConnectedOutputMeansASilentMix) {
  auto p = MakePlugin();
  SetParam(*p, kTempoMode, kTempoModeDetect);
  p->SetupProcessing(48000, 512);
  p->SetChannelConnections(iplug::kOutput, 0, 2, false);
  const std::vector<double> drums = tempotest::DrumPattern(100.0, 48000, 4.0);
  Buffers b(static_cast<int>(drums.size()));
  b.in[0] = drums;
  ProcessAll(*p, b, 512);
  // The tracker heard silence, hop after hop.
  const auto silent = TrackerHearing(std::vector<double>(drums.size(), 0.0), 48000);
  ASSERT_NE(p->mBeatTracker, nullptr);
  for (int k = 0; k < silent->OnsetBufferLength(); ++k) ASSERT_EQ(p->mBeatTracker->OnsetAt(k), silent->OnsetAt(k)) << k;
  EXPECT_EQ(p->CurrentTempo(), static_cast<int>(std::round(silent->CurrentTempo())));
}

// "Detect" depends only on the audio: two renders of the same file are bit-identical, outputs
// and tempo alike, whatever the machine's load.
TEST(TempoSync, TwoDetectRendersAreBitIdentical) {
  const std::vector<double> drums = tempotest::DrumPattern(117.0, 48000, 6.0);
  auto render = [&](std::vector<int>& tempos) {
    auto p = MakePlugin(48000, 512);
    SetParam(*p, kTempoMode, kTempoModeDetect);
    SetParam(*p, kThreshold, -30.0);
    SetParam(*p, kRatio, 4.0);
    SetParam(*p, kAttack, 5);
    Buffers b(static_cast<int>(drums.size()));
    b.in[0] = drums;
    b.in[1] = drums;
    const int sizes[] = {512, 100, 1, 333, 64};
    for (int start = 0, k = 0; start < b.Frames(); ++k) {
      const int n = std::min(sizes[k % 5], b.Frames() - start);
      Process(*p, b, start, n);
      tempos.push_back(p->CurrentTempo());
      start += n;
    }
    return b;
  };
  std::vector<int> firstTempos, secondTempos;
  const Buffers first = render(firstTempos);
  const Buffers second = render(secondTempos);
  EXPECT_EQ(firstTempos, secondTempos);
  EXPECT_TRUE(first.out[0] == second.out[0] && first.out[1] == second.out[1]);
  EXPECT_EQ(firstTempos.back(), 117);
}
