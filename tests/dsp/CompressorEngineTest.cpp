/*
 * Tests CompressorEngine: its soft-knee gain curve, follower coefficients, channel linking,
 * feedback, external sidechain, RMS detection, meters and recovery from non-finite samples. Slice
 * holds four channels (main left/right, sidechain left/right) and hands Process an array of
 * channel pointers. Settings take effect at the start of the next Process call, so a zero-frame
 * call applies them. GainReductionDb(channel) reports the lowest gain of the last call in dB, for
 * channel 0 or 1 or, with -1, for both. PlainEngine restates the engine's formulas frame by frame,
 * and the last three tests require the engine to match it to within 1e-9 relative.
 */
#include "CompressorEngine.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

namespace
{
constexpr int kRate = 48000;
constexpr double kPi = 3.14159265358979323846;
// ln(10) / 20: multiplying decibels by this and taking exp gives the linear gain.
constexpr double kDbToLinear = 0.1151292546497;

double DbToLinear(double dB) { return std::exp(dB * kDbToLinear); }

// Four channels of a slice: main left/right, sidechain left/right.
struct Slice
{
  explicit Slice(int frames) : data(4, std::vector<double>(frames, 0.0)) {}

  // An alternating +a/-a signal passes the detector's high-pass unchanged once it settled,
  // so the detector level is exactly a.
  void Alternate(int channel, double amplitude)
  {
    for (size_t i = 0; i < data[channel].size(); ++i)
      data[channel][i] = (i % 2 == 0) ? amplitude : -amplitude;
  }

  // The pointers are refilled on every call, so a copied Slice, whose copied ptrs still point at
  // the original's data, addresses its own vectors.
  double* const* Pointers()
  {
    for (int c = 0; c < 4; ++c)
      ptrs[c] = data[c].data();
    return ptrs;
  }

  int Frames() const { return static_cast<int>(data[0].size()); }

  std::vector<std::vector<double>> data;
  double* ptrs[4] = {};
};

// An engine whose followers track the detector instantly (0 ms gives coefficient 0).
void MakeInstant(CompressorEngine& engine, double thresholdDb, double knee, double ratio)
{
  engine.SetSampleRate(kRate);
  engine.SetAttackMs(0.0);
  engine.SetReleaseMs(0.0);
  engine.SetThreshold(thresholdDb);
  engine.SetKnee(knee);
  engine.SetRatio(ratio);
}

// Runs one second of the steady signal that `fill` writes, then a short block; returns the
// gain reduction of the short block (all its gains are equal by then).
template <class Fill>
double SteadyReductionDb(CompressorEngine& engine, Fill fill, int channel = -1)
{
  // One second of settling lets the detector's high-pass and the followers reach a steady state
  // before the 64-frame block that is metered.
  Slice settle(kRate);
  fill(settle);
  engine.Process(settle.Pointers(), settle.Frames());
  Slice block(64);
  fill(block);
  engine.Process(block.Pointers(), block.Frames());
  return engine.GainReductionDb(channel);
}
} // namespace

TEST(CompressorEngine, GainComputerFollowsSoftKneeCurve)
{
  struct Case
  {
    double thresholdDb, knee, ratio, levelDb, expectedDb;
  };
  // The cases follow the curve that PlainEngine::Gain writes out. For a -20 dB threshold, a knee
  // of 0.5 and a ratio of 4, the width is 10 dB (from -25 to -15) and the slope is 0.75. At -20 dB
  // this gives (5/10 · 0.5) · 0.75 · (-5) = -0.9375. At -10 dB it gives (-20 + 10) · 0.75 = -7.5.
  // For the last case, the width is 40 and (-40 + 6) · 0.95 = -32.3.
  const Case cases[] = {
    {-20, 0.5, 4, -30, 0.0},        // below the knee
    {-20, 0.5, 4, -25, 0.0},        // on the lower edge: straight line, no reduction
    {-20, 0.5, 4, -22.5, -0.234375},
    {-20, 0.5, 4, -20, -0.9375},
    {-20, 0.5, 4, -15, -3.75},      // on the upper edge: line meets the quadratic
    {-20, 0.5, 4, -10, -7.5},
    {-20, 0.0, 4, -10, -7.5},       // hard knee
    {-20, 0.0, 4, -21, 0.0},
    {0, 1.0, 4, -5, 0.0},           // threshold 0: no knee whatever the setting
    {0, 1.0, 4, 6, -4.5},
    {-20, 0.5, 1, -5, 0.0},         // ratio 1 never reduces
    {-40, 1.0, 20, -6, -32.3},
  };
  for (const Case& c : cases)
  {
    CompressorEngine engine;
    MakeInstant(engine, c.thresholdDb, c.knee, c.ratio);
    // An alternating ±level signal makes the detector read exactly this level once settled.
    const double level = DbToLinear(c.levelDb);
    const double reduction = SteadyReductionDb(engine, [&](Slice& s) {
      s.Alternate(0, level);
      s.Alternate(1, level);
    });
    EXPECT_NEAR(reduction, c.expectedDb, 1e-9)
        << "T " << c.thresholdDb << " knee " << c.knee << " ratio " << c.ratio << " level "
        << c.levelDb;
  }
}

TEST(CompressorEngine, OutputIsInputTimesComputedGain)
{
  CompressorEngine engine;
  MakeInstant(engine, -20, 0.5, 4);
  Slice settle(kRate);
  settle.Alternate(0, DbToLinear(-10));
  settle.Alternate(1, DbToLinear(-10));
  engine.Process(settle.Pointers(), settle.Frames());
  Slice block(16);
  block.Alternate(0, DbToLinear(-10));
  block.Alternate(1, DbToLinear(-10));
  engine.Process(block.Pointers(), block.Frames());
  // -10 dB lies above the -15 dB upper edge of the knee, so the gain is -7.5 dB and each output
  // magnitude is the input's -10 dB times that gain.
  for (int i = 0; i < block.Frames(); ++i)
    EXPECT_NEAR(std::fabs(block.data[0][i]), DbToLinear(-10) * DbToLinear(-7.5), 1e-12);
}

TEST(CompressorEngine, CoefficientsComeFromRateAndTimes)
{
  struct Case
  {
    int rate;
    double attackMs, releaseMs;
  };
  const Case cases[] = {{44100, 100, 100}, {48000, 10, 200}, {192000, 0.5, 3000}, {768000, 1, 1}};
  for (const Case& c : cases)
  {
    CompressorEngine engine;
    engine.SetSampleRate(c.rate);
    engine.SetAttackMs(c.attackMs);
    engine.SetReleaseMs(c.releaseMs);
    // With zero frames, this call only applies the new rate and times.
    engine.Process(nullptr, 0); // settings take effect at the start of a call
    // exp(-1 / (rate · seconds)); for example, 48 kHz and 10 ms give exp(-1/480).
    const double attack = std::exp(-1.0 / (c.rate * (c.attackMs / 1000.0)));
    const double release = std::exp(-1.0 / (c.rate * (c.releaseMs / 1000.0)));
    // The RMS followers use a fixed 82.5 ms time constant for both attack and release.
    const double rms = std::exp(-1.0 / (c.rate * 0.0825));
    for (int ch = 0; ch < 2; ++ch)
    {
      EXPECT_EQ(engine.LevelFollower(ch).mSampleRate, c.rate);
      EXPECT_EQ(engine.RmsFollower(ch).mSampleRate, c.rate);
      EXPECT_DOUBLE_EQ(engine.LevelFollower(ch).mAttackCoef, attack) << c.rate;
      EXPECT_DOUBLE_EQ(engine.LevelFollower(ch).mReleaseCoef, release) << c.rate;
      EXPECT_DOUBLE_EQ(engine.RmsFollower(ch).mAttackCoef, rms) << c.rate;
      EXPECT_DOUBLE_EQ(engine.RmsFollower(ch).mReleaseCoef, rms) << c.rate;
    }
    // Param is the filter's target, so the new rate shows here even while the filter glides toward
    // it.
    EXPECT_EQ(engine.SidechainFilter().Param(ButterworthHighPass::kParamSampleRate), c.rate);
  }
}

TEST(CompressorEngine, AttackTimeIsTheFollowersTimeConstant)
{
  // A step to level 1 reaches 1 - 1/e after the attack time.
  CompressorEngine engine;
  engine.SetSampleRate(kRate);
  engine.SetAttackMs(10.0);
  engine.SetReleaseMs(1000.0);
  engine.SetSidechainFrequency(20);
  // 480 frames at 48 kHz is exactly the 10 ms attack time. Only the left channel is fed.
  Slice block(480);
  block.Alternate(0, 1.0);
  engine.Process(block.Pointers(), block.Frames());
  // 1 - 1/e ≈ 0.632. The 0.02 tolerance leaves room for the high-pass start-up and the
  // sample-by-sample alternation.
  EXPECT_NEAR(engine.LevelFollower(0).mEnvelope, 1.0 - std::exp(-1.0), 0.02);
}

TEST(CompressorEngine, FreshEngineHasDefinedCoefficientsAndDoesNotCompress)
{
  CompressorEngine engine;
  for (int ch = 0; ch < 2; ++ch)
  {
    // The default coefficients correspond to 44.1 kHz with 100 ms times, and 82.5 ms for the RMS
    // followers.
    EXPECT_DOUBLE_EQ(engine.LevelFollower(ch).mAttackCoef, std::exp(-1.0 / (44100 * 0.1)));
    EXPECT_DOUBLE_EQ(engine.LevelFollower(ch).mReleaseCoef, std::exp(-1.0 / (44100 * 0.1)));
    EXPECT_DOUBLE_EQ(engine.RmsFollower(ch).mAttackCoef, std::exp(-1.0 / (44100 * 0.0825)));
  }
  Slice block(4096);
  block.Alternate(0, 1.0);
  block.Alternate(1, 0.5);
  const Slice input = block;
  engine.Process(block.Pointers(), block.Frames());
  // The output equals the input exactly, so the default settings apply no gain at all.
  EXPECT_EQ(block.data, input.data);
  EXPECT_EQ(engine.GainReductionDb(-1), 0.0);
}

TEST(CompressorEngine, RateChangeKeepsEnvelopesAndRecomputesFromStoredTimes)
{
  CompressorEngine engine;
  engine.SetSampleRate(kRate);
  engine.SetAttackMs(5.0);
  engine.SetReleaseMs(50.0);
  Slice block(1000);
  block.Alternate(0, 0.3);
  block.Alternate(1, 0.2);
  engine.Process(block.Pointers(), block.Frames());
  const double envelopeL = engine.LevelFollower(0).mEnvelope;
  const double envelopeR = engine.LevelFollower(1).mEnvelope;

  // Quadrupling the rate keeps the followers' envelopes. The coefficients are recomputed from the
  // stored 5 ms and 50 ms, for example exp(-1 / (192000 · 0.005)) = exp(-1/960).
  engine.SetSampleRate(4 * kRate);
  engine.Process(nullptr, 0);
  EXPECT_EQ(engine.LevelFollower(0).mEnvelope, envelopeL);
  EXPECT_EQ(engine.LevelFollower(1).mEnvelope, envelopeR);
  EXPECT_DOUBLE_EQ(engine.LevelFollower(0).mAttackCoef, std::exp(-1.0 / (4 * kRate * 0.005)));
  EXPECT_DOUBLE_EQ(engine.LevelFollower(1).mReleaseCoef, std::exp(-1.0 / (4 * kRate * 0.05)));
  // The sidechain filter glides to the new rate instead of jumping.
  EXPECT_TRUE(engine.SidechainFilter().IsGliding());
}

TEST(CompressorEngine, LinkedChannelsShareTheSmallerGainUnlinkedDoNot)
{
  for (bool unlinked : {false, true})
  {
    CompressorEngine engine;
    MakeInstant(engine, -20, 0.0, 4);
    engine.SetUnlinked(unlinked);
    // With a hard knee at -20 dB and ratio 4, -10 dB needs -7.5 dB of reduction, while -40 dB
    // needs none.
    const double loud = DbToLinear(-10), quiet = DbToLinear(-40);
    const double reductionL = SteadyReductionDb(
        engine,
        [&](Slice& s) {
          s.Alternate(0, loud);
          s.Alternate(1, quiet);
        },
        0);
    const double reductionR = engine.GainReductionDb(1);
    EXPECT_NEAR(reductionL, -7.5, 1e-9);
    // Linked, the quiet right channel takes the loud left channel's smaller gain. Unlinked, it
    // keeps its own 0 dB.
    EXPECT_NEAR(reductionR, unlinked ? 0.0 : -7.5, 1e-9) << "unlinked " << unlinked;
    EXPECT_NEAR(engine.GainReductionDb(-1), -7.5, 1e-9);
  }
}

TEST(CompressorEngine, FeedbackAppliesPreviousGainAndDetectsCompressedSignal)
{
  // Per-frame calls expose each frame's gain through the meter value.
  for (bool feedback : {false, true})
  {
    CompressorEngine engine;
    engine.SetSampleRate(kRate);
    engine.SetAttackMs(1.0);
    engine.SetReleaseMs(30.0);
    engine.SetThreshold(-30);
    engine.SetKnee(0.2);
    engine.SetRatio(6);
    engine.SetFeedback(feedback);
    double previousGain = 1.0;
    for (int i = 0; i < 2000; ++i)
    {
      const double input = 0.9 * std::sin(2 * kPi * 440.0 * i / kRate);
      double frame[4] = {input, input, 0, 0};
      double* channels[4] = {&frame[0], &frame[1], &frame[2], &frame[3]};
      // Calling with one frame at a time makes the meter equal that frame's gain.
      engine.Process(channels, 1);
      // This converts the metered dB back to a linear gain.
      const double gain = std::exp(engine.GainReductionDb(0) / CompressorEngine::kLinearToDb);
      // Feedback multiplies by the gain found on the previous frame; feed-forward multiplies by
      // the current frame's gain.
      const double applied = feedback ? previousGain : gain;
      ASSERT_NEAR(frame[0], input * applied, 1e-12) << "frame " << i << " feedback " << feedback;
      previousGain = gain;
    }
  }

  // Steady state: feedback hears L + g, so g = 0.75 (T - L - g), i.e. -7.5 / 1.75 dB.
  CompressorEngine engine;
  // The steady-state check uses instant followers and a hard knee, so the feedback equation holds
  // exactly.
  MakeInstant(engine, -20, 0.0, 4);
  engine.SetFeedback(true);
  const double reduction = SteadyReductionDb(engine, [](Slice& s) {
    s.Alternate(0, DbToLinear(-10));
    s.Alternate(1, DbToLinear(-10));
  });
  EXPECT_NEAR(reduction, -7.5 / 1.75, 1e-9);
}

TEST(CompressorEngine, ExternalSidechainDrivesMainAndStaysUntouched)
{
  for (bool feedback : {false, true})
  {
    CompressorEngine engine;
    MakeInstant(engine, -20, 0.0, 4);
    engine.SetExternalSidechain(true);
    engine.SetFeedback(feedback);
    const double quiet = DbToLinear(-40), loud = DbToLinear(-10);
    auto fill = [&](Slice& s) {
      s.Alternate(0, quiet);
      s.Alternate(1, quiet);
      s.Alternate(2, loud);
      // The inverted right sidechain channel has the same detected level, because the detector
      // works on magnitudes.
      s.Alternate(3, -loud);
    };
    EXPECT_NEAR(SteadyReductionDb(engine, fill), -7.5, 1e-9) << "feedback " << feedback;

    Slice block(32);
    fill(block);
    const Slice input = block;
    engine.Process(block.Pointers(), block.Frames());
    // The sidechain channels pass through Process untouched.
    EXPECT_EQ(block.data[2], input.data[2]);
    EXPECT_EQ(block.data[3], input.data[3]);
    for (int i = 0; i < block.Frames(); ++i)
      EXPECT_NEAR(block.data[0][i], input.data[0][i] * DbToLinear(-7.5), 1e-15);
  }
}

TEST(CompressorEngine, RmsDetectionReadsSineAtItsRmsLevel)
{
  // A 0 dBFS-peak sine has an RMS level of -3.01 dB: 7.0 dB over a -10 dB threshold.
  CompressorEngine engine;
  engine.SetSampleRate(kRate);
  engine.SetAttackMs(0.0);
  engine.SetReleaseMs(0.0);
  engine.SetThreshold(-10);
  engine.SetKnee(0.0);
  engine.SetRatio(2);
  engine.SetRms(true);
  const double reduction = SteadyReductionDb(engine, [](Slice& s) {
    for (int i = 0; i < s.Frames(); ++i)
      s.data[0][i] = s.data[1][i] = std::sin(2 * kPi * 1000.0 * i / kRate);
  });
  // With ratio 2 the slope is 0.5, so the reduction is 0.5 · (-3.01 + 10) ≈ -3.5 dB. The 0.05 dB
  // tolerance leaves room for the RMS follower not averaging exactly.
  EXPECT_NEAR(reduction, -0.5 * (20 * std::log10(std::sqrt(0.5)) + 10), 0.05);
}

TEST(CompressorEngine, EmptyCallResetsMetersToZero)
{
  CompressorEngine engine;
  MakeInstant(engine, -20, 0.0, 4);
  SteadyReductionDb(engine, [](Slice& s) { s.Alternate(0, 1.0); });
  ASSERT_LT(engine.GainReductionDb(-1), -1.0);
  // The meters restart at unity gain on every call, so a call with no frames leaves them at 0 dB.
  engine.Process(nullptr, 0);
  for (int channel : {-1, 0, 1})
    EXPECT_EQ(engine.GainReductionDb(channel), 0.0);
}

TEST(CompressorEngine, GainReductionOfUnknownChannelIsZero)
{
  CompressorEngine engine;
  MakeInstant(engine, -20, 0.0, 4);
  SteadyReductionDb(engine, [](Slice& s) {
    s.Alternate(0, 1.0);
    s.Alternate(1, 1.0);
  });
  for (int channel : {-1, 0, 1})
    EXPECT_LT(engine.GainReductionDb(channel), -10.0);
  // Only -1, 0 and 1 name meters; every other index, including the int extremes, reads 0 dB.
  for (int channel : {-2, 2, 3, INT_MIN, INT_MAX})
    EXPECT_EQ(engine.GainReductionDb(channel), 0.0) << channel;
}

TEST(CompressorEngine, OneNonFiniteSampleDoesNotStopCompressionForGood)
{
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  for (bool external : {false, true})
  {
    for (bool rms : {false, true})
    {
      for (double value : bad)
      {
        CompressorEngine engine;
        engine.SetSampleRate(kRate);
        engine.SetAttackMs(1.0);
        engine.SetReleaseMs(20.0);
        engine.SetThreshold(-20);
        engine.SetKnee(0.0);
        engine.SetRatio(4);
        engine.SetRms(rms);
        engine.SetExternalSidechain(external);
        // The bad value goes into the signal the detector reads: the sidechain's left channel when
        // external, otherwise the main left channel.
        const int detector = external ? 2 : 0;
        auto fill = [&](Slice& s) {
          s.Alternate(0, DbToLinear(-10));
          s.Alternate(1, DbToLinear(-10));
          s.Alternate(2, DbToLinear(-10));
          s.Alternate(3, DbToLinear(-10));
        };
        // The 1 ms and 20 ms followers are not instant, hence the 1e-3 dB tolerance.
        ASSERT_NEAR(SteadyReductionDb(engine, fill), -7.5, 1e-3);

        Slice hit(100);
        fill(hit);
        hit.data[detector][50] = value;
        engine.Process(hit.Pointers(), hit.Frames());

        // Another second of clean signal has to bring the reduction back to -7.5 dB.
        const double after = SteadyReductionDb(engine, fill);
        EXPECT_NEAR(after, -7.5, 1e-3)
            << "value " << value << " rms " << rms << " external " << external;
        for (int ch = 0; ch < 2; ++ch)
        {
          EXPECT_TRUE(std::isfinite(engine.LevelFollower(ch).mEnvelope));
          EXPECT_TRUE(std::isfinite(engine.RmsFollower(ch).mEnvelope));
        }
      }
    }
  }
}

namespace
{
// The engine written out plainly, frame by frame and channel by channel, with the C library's
// log and exp: the formulas the vectorised engine must keep to.
class PlainEngine
{
public:
  PlainEngine()
  {
    SetRate(44100);
  }

  // SetRate gives all four followers the rate, fixes the RMS coefficients to 82.5 ms, and
  // recomputes the level coefficients from the stored times. It also gives the filter the new rate
  // as a target, so the filter glides there as the engine's does.
  void SetRate(int rate)
  {
    for (EnvelopeFollower* f : {&level[0], &level[1], &rms[0], &rms[1]})
      f->mSampleRate = rate;
    for (EnvelopeFollower& f : rms)
      f.mAttackCoef = f.mReleaseCoef = std::exp(-1.0 / (rate * 0.0825));
    SetTimes(attackMs, releaseMs);
    filter.SetParam(ButterworthHighPass::kParamSampleRate, rate);
  }

  void SetTimes(double attack, double release)
  {
    attackMs = attack;
    releaseMs = release;
    for (EnvelopeFollower& f : level)
    {
      f.mAttackCoef = f.CoefficientForMs(attack);
      f.mReleaseCoef = f.CoefficientForMs(release);
    }
  }

  double Gain(double e) const
  {
    // The knee's width in dB is -threshold · knee. For threshold 0 it is 0, and for a positive
    // threshold it is negative, so in both cases no knee applies.
    const double width = threshold * knee * -1.0;
    const double lower = threshold - 0.5 * width, upper = 0.5 * width + threshold;
    const double slope = 1.0 - 1.0 / ratio;
    // 8.685889638065037 is 20 / ln(10), which turns a natural logarithm into decibels.
    const double levelDb = std::log(std::fabs(e)) * 8.685889638065037;
    double gainDb;
    // Inside the knee the curve is quadratic: zero at the lower edge, meeting the straight line at
    // the upper edge.
    if (width > 0.0 && levelDb > lower && levelDb < upper)
      gainDb = ((levelDb - lower) / width * 0.5) * slope * (lower - levelDb);
    else
    {
      gainDb = (threshold - levelDb) * slope;
      // Written as !(gainDb < 0.0), the test also turns a NaN into 0 dB, meaning no reduction.
      if (!(gainDb < 0.0))
        gainDb = 0.0;
    }
    return std::exp(gainDb * kDbToLinear);
  }

  void Process(double* const* ch, int n)
  {
    // The meters start over at unity gain on each call.
    minGain = minGainL = minGainR = 1.0;
    for (int i = 0; i < n; ++i)
    {
      // Feedback scales the main channels by the previous frame's gains before detection, so
      // without an external sidechain the detector hears the compressed signal.
      if (feedback)
      {
        ch[0][i] *= lastL;
        ch[1][i] *= lastR;
      }
      // The detector works on copies, so the high-pass never alters the output channels.
      double d[2] = {external ? ch[2][i] : ch[0][i], external ? ch[3][i] : ch[1][i]};
      filter.ProcessFrame(d[0], d[1]);
      double g[2];
      for (int c = 0; c < 2; ++c)
      {
        // RMS detection follows the squared signal, then takes the square root before the level
        // follower.
        if (rmsOn)
          d[c] = std::sqrt(rms[c].Step(std::fabs(d[c] * d[c])));
        g[c] = Gain(level[c].Step(std::fabs(d[c])));
      }
      if (!unlinked)
      {
        // When linked, both channels take the smaller of the two gains.
        if (g[0] > g[1])
          g[0] = g[1];
        g[1] = g[0];
      }
      minGain = std::min(minGain, std::min(g[0], g[1]));
      minGainL = std::min(minGainL, g[0]);
      minGainR = std::min(minGainR, g[1]);
      if (!feedback)
      {
        ch[0][i] *= g[0];
        ch[1][i] *= g[1];
      }
      // These gains outlive the call, so the next block's first frame in feedback mode uses the
      // previous block's last gain.
      lastL = g[0];
      lastR = g[1];
    }
  }

  ButterworthHighPass filter{44100, 20};
  EnvelopeFollower level[2], rms[2];
  double attackMs = 100, releaseMs = 100;
  double threshold = 100, knee = 1, ratio = 100;
  bool rmsOn = false, feedback = false, external = false, unlinked = false;
  double lastL = 1, lastR = 1, minGain = 1, minGainL = 1, minGainR = 1;
};

// Equal within 1e-9 of b. The a == b test covers equal infinities, whose difference is NaN, and
// makes the check exact when b is 0.
bool CloseRelative(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::fabs(b) || a == b; }

struct Settings
{
  double attackMs, releaseMs, threshold, knee, ratio;
  bool rms, feedback, external, unlinked;
};

// The same settings in both engines, at kRate.
void Configure(CompressorEngine& e, PlainEngine& p, const Settings& s)
{
  e.SetSampleRate(kRate);
  p.SetRate(kRate);
  e.SetAttackMs(s.attackMs);
  e.SetReleaseMs(s.releaseMs);
  p.SetTimes(s.attackMs, s.releaseMs);
  // Each assignment stores the value in PlainEngine and passes the same value on to the engine.
  e.SetThreshold(p.threshold = s.threshold);
  e.SetKnee(p.knee = s.knee);
  e.SetRatio(p.ratio = s.ratio);
  e.SetRms(p.rmsOn = s.rms);
  e.SetFeedback(p.feedback = s.feedback);
  e.SetExternalSidechain(p.external = s.external);
  e.SetUnlinked(p.unlinked = s.unlinked);
}
} // namespace

// Every detector mode, several curves, blocks of many lengths, and settings that change
// between blocks (times, curve, cutoff and rate, which glide the filter): the engine's output,
// meters and follower states stay within 1e-9 relative of the plain formulas.
TEST(CompressorEngine, MatchesThePlainFormulasInEveryMode)
{
  struct Curve
  {
    double threshold, knee, ratio;
  };
  // The last: a knee of 0.2 dB, narrower than the feedback path's series takes.
  const Curve curves[] = {{-30, 0.5, 4}, {-18, 0.0, 20}, {-6, 1.0, 1.5}, {-40, 1.0, 1}, {-2, 0.1, 8}};
  // A mix of single frames, short odd lengths and lengths on either side of 256.
  const int blocks[] = {512, 1, 255, 256, 257, 700, 3, 64};
  // A fixed seed makes every run produce the same signals.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);

  for (int mode = 0; mode < 16; ++mode)
  {
    // The four bits of mode cover every combination of RMS, feedback, external sidechain and
    // unlinked.
    const bool rms = mode & 1, feedback = mode & 2, external = mode & 4, unlinked = mode & 8;
    for (size_t k = 0; k < std::size(curves); ++k)
    {
      const Curve& curve = curves[k];
      CompressorEngine engine;
      PlainEngine plain;
      // Applies one change to both engines at the same block boundary.
      auto both = [&](auto set) {
        set(engine, plain);
      };
      Configure(engine, plain,
                {3.0, 80.0, curve.threshold, curve.knee, curve.ratio, rms, feedback, external, unlinked});

      int position = 0;
      for (int b = 0; b < 24; ++b)
      {
        // At block 8, the times change and the threshold drops 6 dB.
        if (b == 8)
          both([](CompressorEngine& e, PlainEngine& p) {
            e.SetAttackMs(0.5);
            e.SetReleaseMs(300.0);
            p.SetTimes(0.5, 300.0);
            e.SetThreshold(p.threshold -= 6.0);
          });
        // At block 12, the rate doubles and the cutoff moves to 150 Hz, both of which start a
        // filter glide.
        if (b == 12)
          both([](CompressorEngine& e, PlainEngine& p) {
            e.SetSampleRate(2 * kRate); // the rate first, as the engine applies them
            p.SetRate(2 * kRate);
            e.SetSidechainFrequency(150);
            p.filter.SetParam(ButterworthHighPass::kParamCutoff, 150);
          });
        const int n = blocks[b % std::size(blocks)];
        Slice a(n);
        for (int i = 0; i < n; ++i, ++position)
        {
          // Bursts that decay into near silence, over a tone; the sidechain plays its own.
          const double burst = std::exp(-(position % 3000) / 400.0);
          const double tone = 0.2 * std::sin(2 * kPi * 97.0 * position / kRate);
          a.data[0][i] = tone + burst * noise(rng);
          a.data[1][i] = 0.5 * tone + 0.7 * burst * noise(rng);
          // The sidechain's left channel switches between loud (0.9) and quiet (0.01) noise every
          // 2000 frames.
          a.data[2][i] = (position / 2000 % 2 ? 0.9 : 0.01) * noise(rng);
          a.data[3][i] = 0.3 * noise(rng);
        }
        // The copy's Pointers() call addresses its own data, so both engines process identical,
        // separate input.
        Slice p = a;
        engine.Process(a.Pointers(), n);
        plain.Process(p.Pointers(), n);
        // All four channels are compared, including the sidechain channels, which both engines
        // have to leave unchanged.
        for (int c = 0; c < 4; ++c)
          for (int i = 0; i < n; ++i)
            ASSERT_TRUE(CloseRelative(a.data[c][i], p.data[c][i]))
                << "mode " << mode << " curve " << k << " block " << b << " channel " << c
                << " frame " << i << ": " << a.data[c][i] << " vs " << p.data[c][i];
        const double minima[] = {plain.minGain, plain.minGainL, plain.minGainR};
        // The plain engine's minimum gains are converted to dB to match the engine's meters, with
        // index 0 standing for channel -1.
        for (int channel = -1; channel <= 1; ++channel)
          ASSERT_NEAR(engine.GainReductionDb(channel),
                      std::log(minima[channel + 1]) * CompressorEngine::kLinearToDb, 1e-9)
              << "mode " << mode << " curve " << k << " block " << b;
      }
      // At the end, the follower states have to agree as well.
      for (int c = 0; c < 2; ++c)
      {
        EXPECT_TRUE(CloseRelative(engine.LevelFollower(c).mEnvelope, plain.level[c].mEnvelope));
        EXPECT_TRUE(CloseRelative(engine.RmsFollower(c).mEnvelope, plain.rms[c].mEnvelope));
      }
    }
  }
}

// Feedback far from ordinary levels (subnormal, and some 6000 dB up), with curves that compress
// there: still the plain formulas.
TEST(CompressorEngine, FeedbackMatchesThePlainFormulasAtExtremeLevels)
{
  struct Case
  {
    double amplitude, threshold, ratio;
  };
  // 1e-310 is subnormal, about -6200 dB; 1e300 is about +6000 dB. Each threshold sits where that
  // level gets compressed.
  const Case cases[] = {{1e-310, -6200, 3}, {1e-300, -6010, 3}, {1e300, 5990, 3}};
  std::mt19937 rng(11);
  // Magnitudes between 0.5 and 1 spread the level over about 6 dB.
  std::uniform_real_distribution<double> noise(0.5, 1.0);
  for (const Case& c : cases)
    for (const bool unlinked : {false, true})
    {
      CompressorEngine engine;
      PlainEngine plain;
      Configure(engine, plain, {1.0, 50.0, c.threshold, 0.001, c.ratio, false, true, false, unlinked});
      Slice a(2048);
      for (int i = 0; i < 2048; ++i)
      {
        a.data[0][i] = (i % 2 ? -c.amplitude : c.amplitude) * noise(rng);
        // The right channel is a quarter of the left, about 12 dB lower.
        a.data[1][i] = 0.25 * a.data[0][i];
      }
      Slice p = a;
      engine.Process(a.Pointers(), 2048);
      plain.Process(p.Pointers(), 2048);
      for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2048; ++i)
          ASSERT_TRUE(CloseRelative(a.data[ch][i], p.data[ch][i]))
              << c.amplitude << " unlinked " << unlinked << " channel " << ch << " frame " << i
              << ": " << a.data[ch][i] << " vs " << p.data[ch][i];
    }
}

// Knees from 1 dB down to far below a cell of the feedback path's logarithm table (0.017 to
// 0.034 dB), and none, at ratio 20, in the middle of a cell and on the edge between two: levels
// swept from below the knee through it to above it give the plain formulas' gains, in feedback
// and feed-forward, linked and unlinked. (Peak detection with instant followers puts the levels
// where the sweep says; RMS only changes what reaches the curve.)
TEST(CompressorEngine, MatchesThePlainFormulasAtNarrowKnees)
{
  // -20 dB lies mid-cell; 0.15625 (1.25 x 2^-3) is a cell edge, where the cell is widest.
  const double thresholds[] = {-20.0, std::log(0.15625) * CompressorEngine::kLinearToDb};
  const double widths[] = {1.0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9, 0.0};
  constexpr int kSettle = kRate / 2; // the high-pass's start-up gone to far below the knees
  constexpr int kSweep = 4096;
  constexpr int kBlock = 256;
  for (int mode = 0; mode < 8; ++mode)
  {
    const bool feedback = mode & 1, unlinked = mode & 2, external = mode & 4;
    for (const double threshold : thresholds)
      for (const double width : widths)
      {
        CompressorEngine engine;
        PlainEngine plain;
        // PlainEngine's width is -threshold · knee, so this knee gives the wanted width; for
        // example, -20 dB with a width of 1 dB gives a knee of 0.05.
        const double knee = width / -threshold;
        Configure(engine, plain,
                  {0.0, 0.0, threshold, knee, 20.0, false, feedback, external, unlinked});
        // Three knee widths either side of the threshold; the right channel a little lower.
        const double span = 3.0 * std::max(width, 1e-9);
        auto levelDb = [&](int frame, int channel) {
          // During settling every frame sits at the threshold. After that, the sweep runs linearly
          // from -1 at frame kSettle to +1 at the last frame.
          const double sweep = frame < kSettle ? 0.0 : 2.0 * (frame - kSettle) / (kSweep - 1) - 1.0;
          // Channels 1 and 3 run a third of the span lower.
          return threshold + span * sweep - (channel % 2) * span / 3.0;
        };
        double worst = 0.0;
        bool unreduced = false; // the first block of the sweep, below the knee
        auto compare = [&](double engineValue, double plainValue) {
          const double error = std::fabs(engineValue - plainValue) / std::fabs(plainValue);
          if (std::isnan(error) || error > worst)
            worst = error; // a NaN stays
        };
        // One block of kSettle frames comes first, then 16 blocks of 256 frames make up the
        // 4096-frame sweep.
        for (int start = 0; start < kSettle + kSweep;)
        {
          const int n = start < kSettle ? kSettle : kBlock;
          Slice a(n);
          for (int c = 0; c < 4; ++c)
            for (int i = 0; i < n; ++i)
              a.data[c][i] = ((start + i) % 2 ? -1.0 : 1.0) * DbToLinear(levelDb(start + i, c));
          Slice p = a;
          engine.Process(a.Pointers(), n);
          plain.Process(p.Pointers(), n);
          // The first sweep block lies below the knee, so the plain engine must show no reduction
          // there.
          if (start == kSettle)
            unreduced = plain.minGain == 1.0;
          if (start >= kSettle)
          {
            for (int c = 0; c < 2; ++c)
              for (int i = 0; i < n; ++i)
                compare(a.data[c][i], p.data[c][i]);
            const double minima[] = {plain.minGain, plain.minGainL, plain.minGainR};
            for (int channel = -1; channel <= 1; ++channel)
              compare(std::exp(engine.GainReductionDb(channel) / CompressorEngine::kLinearToDb),
                      minima[channel + 1]);
          }
          start += n;
        }
        EXPECT_LE(worst, 1e-9) << "threshold " << threshold << " dB, knee width " << width
                               << " dB, feedback " << feedback << " unlinked " << unlinked
                               << " external " << external;
        // Together with the check before it, this requires the sweep to start without reduction
        // and to end, in its last block, with some reduction.
        EXPECT_TRUE(unreduced && plain.minGain < 1.0) << "the sweep crosses the knee";
      }
  }
}
