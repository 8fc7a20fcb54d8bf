// The audio path: input gain, sidechain routing, compressor, dry/wet and output gain, and the
// processing reset.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "PluginHarness.h"

using namespace plugtest;

namespace {

void Sine(std::vector<double>& v, double amplitude, double hz, double sampleRate = 48000.0) {
  for (size_t i = 0; i < v.size(); ++i) v[i] = amplitude * std::sin(6.283185307179586 * hz * static_cast<double>(i) / sampleRate);
}

// An "Oversample" setting, in effect from the next block.
void SelectOversample(TarvicOrvantis& p, int setting) { SetParam(p, kOversample, setting); }

} // namespace

TEST(SignalChain, DryOnlyOutputIsTheInputTimesTheInputGainExactly) {
  for (double inputGainDb : {-30.0, 0.0, 7.5}) {
    auto p = MakePlugin();
    SelectOversample(*p, 0);
    SetParam(*p, kDryWet, 0.0);
    SetParam(*p, kInputGain, inputGainDb);
    SetParam(*p, kOutputGain, 12.0); // must not reach the dry signal
    SetParam(*p, kThreshold, -40.0);
    SetParam(*p, kRatio, 8.0);
    SetParam(*p, kAttack, 9);
    SetParam(*p, kRelease, 9);
    Buffers b(4096);
    Sine(b.in[0], 0.8, 440.0);
    Sine(b.in[1], 0.5, 1000.0);
    ProcessAll(*p, b, 512);
    const double g = DbToGain(inputGainDb);
    for (size_t i = 0; i < b.out[0].size(); ++i) {
      ASSERT_EQ(b.out[0][i], b.in[0][i] * g) << "gain " << inputGainDb << " frame " << i;
      ASSERT_EQ(b.out[1][i], b.in[1][i] * g) << "gain " << inputGainDb << " frame " << i;
    }
    // The compressor still ran on the wet path.
    EXPECT_LT(p->Compressor().GainReductionDb(-1), -1.0);
  }
}

TEST(SignalChain, RatioOneWithOutputGainSixDbScalesByTheGainConstant) {
  auto p = MakePlugin();
  SelectOversample(*p, 0);
  SetParam(*p, kOutputGain, 6.0);
  SetParam(*p, kThreshold, -40.0); // ratio 1 must still leave the level alone
  Buffers b(2048);
  Sine(b.in[0], 0.9, 100.0);
  Sine(b.in[1], 0.3, 3000.0);
  ProcessAll(*p, b, 512);
  EXPECT_NEAR(p->OutputGain(), 1.995262315, 1e-9);
  for (size_t i = 0; i < b.out[0].size(); ++i) {
    ASSERT_DOUBLE_EQ(b.out[0][i], b.in[0][i] * p->OutputGain()) << i;
    ASSERT_DOUBLE_EQ(b.out[1][i], b.in[1][i] * p->OutputGain()) << i;
  }
}

TEST(SignalChain, InputGainChangesTheHostBuffersInPlace) {
  auto p = MakePlugin();
  SetParam(*p, kInputGain, -30.0);
  EXPECT_NEAR(p->InputGain(), 0.031623, 1e-6);
  std::vector<double> ch[4];
  for (auto& c : ch) c.assign(256, 0.5);
  std::vector<double> out[2] = {std::vector<double>(256), std::vector<double>(256)};
  double* in[4] = {ch[0].data(), ch[1].data(), ch[2].data(), ch[3].data()};
  double* o[2] = {out[0].data(), out[1].data()};
  p->ProcessBlock(in, o, 256);
  EXPECT_EQ(ch[0][0], 0.5 * p->InputGain());
  EXPECT_EQ(ch[1][255], 0.5 * p->InputGain());
  EXPECT_EQ(ch[2][0], 0.5); // the sidechain gets no input gain
}

// Whole plug-in static curve: threshold -20 dB, knee 0.5, ratio 4, detector on an external
// sidechain alternating +a / -a (which the high-pass passes at full level).
TEST(SignalChain, ExternalSidechainStaticCurveThroughThePlugin) {
  struct { double levelDb; double gain; } cases[] = {
      {-10.0, 0.421696503}, {-20.0, 0.897687132}, {-22.5, 0.973377381}, {-30.0, 1.0}};
  for (const auto& c : cases) {
    auto p = MakePlugin();
    SelectOversample(*p, 0);
    SetParam(*p, kSidechain, 1);
    SetParam(*p, kAttack, 9);
    SetParam(*p, kRelease, 9);
    SetParam(*p, kThreshold, -20.0);
    SetParam(*p, kKnee, 0.5);
    SetParam(*p, kRatio, 4.0);
    Buffers b(48000);
    const double a = DbToGain(c.levelDb);
    for (size_t i = 0; i < b.in[0].size(); ++i) {
      b.in[0][i] = b.in[1][i] = 0.5;
      b.in[2][i] = b.in[3][i] = (i % 2 == 0) ? a : -a;
    }
    ProcessAll(*p, b, 512);
    const double expected = 0.5 * c.gain;
    EXPECT_NEAR(b.out[0].back() / expected, 1.0, 1e-6) << c.levelDb << " dB";
    EXPECT_NEAR(b.out[1].back() / expected, 1.0, 1e-6) << c.levelDb << " dB";
    EXPECT_EQ(b.in[2].back(), -a); // the host's sidechain is read, never changed
  }
}

TEST(SignalChain, UnlinkedExternalSidechainReducesOnlyTheChannelWhoseSidechainIsLoud) {
  // The sidechain arrives as a real pair outside AAX: the silent right one reduces nothing.
  auto p = MakePlugin();
  SelectOversample(*p, 0);
  SetParam(*p, kSidechain, 1);
  SetParam(*p, kUnlinkLR, 1);
  SetParam(*p, kThreshold, -30.0);
  SetParam(*p, kRatio, 10.0);
  Buffers b(9600);
  for (auto* c : {&b.in[0], &b.in[1]}) std::fill(c->begin(), c->end(), 0.5);
  Sine(b.in[2], 0.9, 1000.0);
  ProcessAll(*p, b, 512);
  EXPECT_LT(b.out[0].back(), 0.25);
  EXPECT_EQ(b.out[1].back(), 0.5);
}

// A block longer than the announced maximum goes through in pieces; the signal is the same
// as when the host had sent it in blocks within the maximum.
TEST(SignalChain, BlockLongerThanTheMaximumGivesTheSameOutput) {
  struct { int setting; int longBlock; double tempoMode; } cases[] = {
      {0, 20000, kTempoModeSync}, {2, 1636, kTempoModeDetect}, {4, 3 * 512 + 100, kTempoModeSync}, {4, 1100, kTempoModeDetect}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    auto whole = MakePlugin();
    auto pieces = MakePlugin();
    for (auto* p : {whole.get(), pieces.get()}) {
      SelectOversample(*p, c.setting);
      SetParam(*p, kTempoMode, c.tempoMode);
      SetParam(*p, kThreshold, -30.0);
      SetParam(*p, kRatio, 6.0);
      SetParam(*p, kAttack, 8);
    }
    Buffers a(2 * c.longBlock), b(2 * c.longBlock);
    for (Buffers* x : {&a, &b}) {
      Sine(x->in[0], 0.9, 200.0);
      Sine(x->in[1], 0.6, 3100.0);
    }
    // The same audio: twice one long block directly, against host-sized blocks of varied length.
    for (int start = 0; start < a.Frames(); start += c.longBlock) {
      double* in[4] = {a.in[0].data() + start, a.in[1].data() + start, a.in[2].data() + start, a.in[3].data() + start};
      double* out[2] = {a.out[0].data() + start, a.out[1].data() + start};
      whole->ProcessBlock(in, out, c.longBlock);
    }
    const int sizes[] = {512, 100, 1, 333, 256, 77};
    for (int start = 0, k = 0; start < b.Frames(); ++k) {
      const int n = std::min(sizes[k % 6], b.Frames() - start);
      Process(*pieces, b, start, n);
      start += n;
    }
    for (size_t i = 0; i < a.out[0].size(); ++i) {
      ASSERT_EQ(a.out[0][i], b.out[0][i]) << "frame " << i;
      ASSERT_EQ(a.out[1][i], b.out[1][i]) << "frame " << i;
    }
  }
}

TEST(SignalChain, EmptyBlockTouchesNothing) {
  auto p = MakePlugin();
  Buffers b(16);
  Sine(b.in[0], 0.9, 1000.0);
  ProcessAll(*p, b, 16);
  const double peak = p->InputPeak(0);
  double* in[4] = {b.in[0].data(), b.in[1].data(), b.in[2].data(), b.in[3].data()};
  double* out[2] = {b.out[0].data(), b.out[1].data()};
  b.out[0][0] = 42.0;
  p->ProcessBlock(in, out, 0);
  p->ProcessBlock(in, out, -5);
  EXPECT_EQ(b.out[0][0], 42.0);
  EXPECT_EQ(p->InputPeak(0), peak);
}

TEST(SignalChain, PeaksDescribeTheLastSlice) {
  // Every 512-frame block is loud in its first half and quiet in its second. At 1x the one slice
  // is the whole block and sees the loud half; at 16x the slice function runs 16 times and the
  // last run covers only the block's last 32 frames, long after the step has passed the
  // half-band stages.
  struct { int setting; double left, right; } cases[] = {{0, 0.8, 0.4}, {4, 0.1, 0.05}};
  for (const auto& c : cases) {
    auto p = MakePlugin();
    SelectOversample(*p, c.setting);
    SetParam(*p, kInputGain, -6.0);
    Buffers b(48 * 512);
    for (size_t i = 0; i < b.in[0].size(); ++i) {
      const bool loud = i % 512 < 256;
      b.in[0][i] = loud ? 0.8 : 0.1;
      b.in[1][i] = loud ? -0.4 : -0.05;
    }
    ProcessAll(*p, b, 512);
    const double g = DbToGain(-6.0);
    EXPECT_NEAR(p->InputPeak(0), c.left * g, 1e-3) << c.setting;
    EXPECT_NEAR(p->InputPeak(1), c.right * g, 1e-3) << c.setting;
    EXPECT_NEAR(p->OutputPeak(0), c.left * g, 1e-3) << c.setting;
  }
}

// The meters take the largest magnitude of the block wherever it falls (the chain works on
// several samples at a time, with the block's last few one by one), and a dry/wet mix of 0.7
// weighs the two signals sample by sample.
TEST(SignalChain, PeaksAndMixAreExactAtEveryPositionOfAnOddBlock) {
  constexpr int kFrames = 11;
  for (int spike = 0; spike < kFrames; ++spike) {
    auto p = MakePlugin();
    SelectOversample(*p, 0);
    SetParam(*p, kOutputGain, -6.0);
    SetParam(*p, kDryWet, 70.0);
    Buffers b(kFrames);
    for (int i = 0; i < kFrames; ++i) {
      b.in[0][static_cast<size_t>(i)] = i == spike ? -0.9 : 0.01 * i;
      b.in[1][static_cast<size_t>(i)] = i == spike ? 0.3 : -0.02 * i;
    }
    const Buffers input = b;
    Process(*p, b, 0, kFrames);
    const double mix = p->GetParam(kDryWet)->NormalizedValue();
    const double outputGain = DbToGain(-6.0);
    for (int c = 0; c < 2; ++c) {
      double peak = 0.0;
      for (int i = 0; i < kFrames; ++i) {
        const double x = input.in[static_cast<size_t>(c)][static_cast<size_t>(i)];
        // Ratio 1 leaves the wet signal as it is.
        const double expected = x * (1.0 - mix) + (x * outputGain) * mix;
        ASSERT_EQ(b.out[static_cast<size_t>(c)][static_cast<size_t>(i)], expected) << "spike " << spike << " frame " << i;
        peak = std::max(peak, std::fabs(expected));
      }
      EXPECT_EQ(p->InputPeak(c), c == 0 ? 0.9 : std::max(0.3, 0.02 * (kFrames - 1))) << "spike " << spike;
      EXPECT_EQ(p->OutputPeak(c), peak) << "spike " << spike;
    }
  }
}

TEST(SignalChain, ResetGivesTheEngineTheHostRateTimesTheFactor) {
  struct { double sampleRate; int setting; int engineRate; } cases[] = {
      {48000.0, 0, 48000}, {44100.9, 2, 176400}, {96000.0, 4, 1536000}};
  for (const auto& c : cases) {
    auto p = MakePlugin(c.sampleRate, 256);
    SelectOversample(*p, c.setting);
    p->SetupProcessing(c.sampleRate, 256);
    Buffers b(64);
    ProcessAll(*p, b, 64);
    EXPECT_EQ(p->Compressor().LevelFollower(0).mSampleRate, c.engineRate) << c.sampleRate;
    EXPECT_EQ(p->mOversampler.Rate(), 1 << c.setting);
  }
}

TEST(SignalChain, HostRatesOutOfRangeNeverReachTheEngine) {
  // Below 1 Hz or not a number: the reset is skipped and the last good rate stays.
  for (double bad : {std::nan(""), 0.0, 0.5, -48000.0, -HUGE_VAL, HUGE_VAL}) {
    auto p = MakePlugin(48000.0, 512);
    p->SetupProcessing(bad, 512);
    Buffers b(512);
    Sine(b.in[0], 0.5, 1000.0);
    ProcessAll(*p, b, 512);
    EXPECT_EQ(p->Compressor().LevelFollower(0).mSampleRate, 4 * 48000) << bad;
    EXPECT_TRUE(std::isfinite(b.out[0][100])) << bad;
  }
  // Absurdly high: limited, so the engine's integer rate stays meaningful.
  auto p = MakePlugin(48000.0, 512);
  p->SetupProcessing(1e12, 512);
  Buffers b(512);
  ProcessAll(*p, b, 512);
  EXPECT_EQ(p->Compressor().LevelFollower(0).mSampleRate, 4 * 10000000);
}

// A signal followed by silence: the sidechain filter and the level followers decay towards 0
// and, unless flushed, settle on subnormal values for good, which cost x86 processors a
// hundred cycles per operation on every later sample (a CPU spike whenever the track is
// silent). Twelve seconds of silence take the 20 Hz high-pass far below the smallest normal
// double; at any factor the followers hold 0 or a normal value.
TEST(SignalChain, SilenceAfterASignalLeavesNoSubnormalInTheFollowers) {
  for (int setting : {0, 2}) {
    auto p = MakePlugin();
    SelectOversample(*p, setting);
    SetParam(*p, kTempoMode, kTempoModeManual);
    SetParam(*p, kTempo, 400.0);
    SetParam(*p, kRelease, 9); // 1.17 ms: the followers track the filter's decay closely
    SetParam(*p, kThreshold, -20.0);
    SetParam(*p, kRatio, 4.0);
    Buffers burst(24000);
    Sine(burst.in[0], 0.9, 50.0);
    Sine(burst.in[1], 0.7, 80.0);
    ProcessAll(*p, burst, 512);
    Buffers silence(48000);
    for (int second = 0; second < 12; ++second) ProcessAll(*p, silence, 512);
    for (int ch : {0, 1}) {
      const double envelope = p->Compressor().LevelFollower(ch).mEnvelope;
      EXPECT_TRUE(envelope == 0.0 || envelope >= DBL_MIN)
          << "setting " << setting << " channel " << ch << " envelope " << envelope;
    }
    for (int ch : {0, 1}) EXPECT_NE(std::fpclassify(silence.out[ch].back()), FP_SUBNORMAL) << setting;
  }
}

#if defined(__SSE2__)
// The flush is the plug-in's affair while a block runs; the host's thread gets its own
// floating-point mode back.
TEST(SignalChain, ProcessingLeavesTheHostsFloatingPointModeAsItFoundIt) {
  auto p = MakePlugin();
  Buffers b(512);
  Sine(b.in[0], 0.5, 440.0);
  const unsigned before = _mm_getcsr();
  ProcessAll(*p, b, 512);
  EXPECT_EQ(_mm_getcsr(), before);
  volatile double tiny = DBL_MIN;
  EXPECT_GT(tiny * 0.5, 0.0); // subnormal results still exist outside the block
}
#endif

TEST(SignalChain, LogicGetsAnEndlessTail) {
  for (const char* host : {"Logic Pro X", "Reaper"}) {
    iplug::InstanceInfo info;
    info.mManualTimer = true;
    TarvicOrvantis p(info);
    p.SetHost(host, 0);
    p.SetupProcessing(48000, 512);
    EXPECT_EQ(p.TailSize(), std::string(host) == "Reaper" ? 0 : 0xFFFFFF) << host;
  }
}
