#include "OnsetDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TempoSignals.h"

namespace
{
constexpr double kPi15 = 3.14159265358979;

struct WindowCase
{
  int type;
  std::vector<double> expected; // N = 8, six places
};

TEST(OnsetDetectorWindow, TablesForEightPointFrameMatchTheWindowFormulas)
{
  const std::vector<WindowCase> cases = {
    {OnsetDetector::kRectangular, {1, 1, 1, 1, 1, 1, 1, 1}},
    {OnsetDetector::kHanning, {0, 0.188255, 0.611260, 0.950484, 0.950484, 0.611260, 0.188255, 0}},
    {OnsetDetector::kHamming, {0.08, 0.253195, 0.64236, 0.954446, 0.954446, 0.64236, 0.253195, 0.08}},
    {OnsetDetector::kBlackman, {0, 0.090453, 0.459183, 0.920364, 0.920364, 0.459183, 0.090453, 0}},
    // Not mirror-symmetric: the flat part is shifted by one sample towards the end.
    {OnsetDetector::kTukey, {0.188255, 0.950484, 1, 1, 1, 0.950484, 0.188255, 0.188255}},
    // Unknown shapes fall back to Hanning.
    {7, {0, 0.188255, 0.611260, 0.950484, 0.950484, 0.611260, 0.188255, 0}},
    {-1, {0, 0.188255, 0.611260, 0.950484, 0.950484, 0.611260, 0.188255, 0}},
  };
  for (const auto& c : cases)
  {
    OnsetDetector detector(4, 8, OnsetDetector::kComplexSpectralDifferenceHwr, c.type);
    ASSERT_EQ(detector.Window().size(), 8u);
    for (int n = 0; n < 8; ++n)
      EXPECT_NEAR(detector.Window()[n], c.expected[n], 5e-7) << "window " << c.type << " n " << n;
  }
}

TEST(OnsetDetectorFrame, FirstCallSeesHopZerosThenTheNewSamplesAndTypeSwitchKeepsTheFrame)
{
  OnsetDetector detector(4, 8);
  const double a[4] = {1, 2, 3, 4};
  const double b[4] = {5, 6, 7, 8};
  detector.ComputeOnsetSample(a);
  EXPECT_EQ(detector.Frame(), (std::vector<double>{0, 0, 0, 0, 1, 2, 3, 4}));
  detector.SetDetectionType(OnsetDetector::kEnergyEnvelope);
  // Energy of the frame after the switch covers both blocks: nothing was cleared.
  EXPECT_DOUBLE_EQ(detector.ComputeOnsetSample(b), 1 + 4 + 9 + 16 + 25 + 36 + 49 + 64);
  EXPECT_EQ(detector.Frame(), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(OnsetDetectorFunctions, SilenceGivesZeroForEveryTypeAndOneForUnknownTypes)
{
  const std::vector<double> silence(32, 0.0);
  for (int type = -1; type <= 10; ++type)
  {
    OnsetDetector detector(32, 64, type, OnsetDetector::kHanning);
    const double expected = (type >= 0 && type <= 9) ? 0.0 : 1.0;
    for (int call = 0; call < 3; ++call)
      EXPECT_EQ(detector.ComputeOnsetSample(silence.data()), expected) << "type " << type;
  }
}

// The same block over and over: once the previous-frame state holds the repeated frame the
// difference-based functions see no change. Phase-based ones need two previous frames.
TEST(OnsetDetectorFunctions, RepeatedBlockGivesZeroOnceNothingChanges)
{
  struct Case
  {
    int type;
    int zeroFromCall; // 1-based; 0 = never zero (level functions)
  };
  const std::vector<Case> cases = {
    {OnsetDetector::kEnergyEnvelope, 0},
    {OnsetDetector::kEnergyDifference, 3},
    {OnsetDetector::kSpectralDifference, 3},
    {OnsetDetector::kSpectralDifferenceHwr, 3},
    {OnsetDetector::kPhaseDeviation, 4},
    {OnsetDetector::kComplexSpectralDifference, 4},
    {OnsetDetector::kComplexSpectralDifferenceHwr, 3},
    {OnsetDetector::kHighFrequencyContent, 0},
    {OnsetDetector::kHighFrequencySpectralDifference, 3},
    {OnsetDetector::kHighFrequencySpectralDifferenceHwr, 3},
  };
  tempotest::Noise noise(7u);
  std::vector<double> block(32);
  for (double& x : block)
    x = noise.Next();

  for (const auto& c : cases)
  {
    OnsetDetector detector(32, 64, c.type, OnsetDetector::kHanning);
    std::vector<double> values;
    for (int call = 1; call <= 6; ++call)
      values.push_back(detector.ComputeOnsetSample(block.data()));
    EXPECT_GT(values[0], 0.0) << "type " << c.type;
    if (c.zeroFromCall == 0)
    {
      // A level, not a change: constant and positive once the frame is full.
      for (int call = 3; call <= 6; ++call)
        EXPECT_DOUBLE_EQ(values[call - 1], values[1]) << "type " << c.type;
      EXPECT_GT(values[1], 0.0);
    }
    else
    {
      EXPECT_GT(values[c.zeroFromCall - 2], 0.0) << "type " << c.type;
      for (int call = c.zeroFromCall; call <= 6; ++call)
        EXPECT_EQ(values[call - 1], 0.0) << "type " << c.type << " call " << call;
    }
  }
}

// A unit impulse has a flat magnitude spectrum equal to the window value where it sits, so
// every spectral function has a closed form. Hop 4, frame 8: the impulse at block position 1
// sits at frame position 5 on the first call, 1 on the second, and is gone on the third.
TEST(OnsetDetectorFunctions, ImpulseFixtureGivesClosedFormValues)
{
  const double wA = 0.5 * (1 - std::cos(2 * kPi15 * 5 / 7.0)); // 0.611260
  const double wB = 0.5 * (1 - std::cos(2 * kPi15 * 1 / 7.0)); // 0.188255
  const double bins = 8.0;
  const double weights = 36.0; // sum of 1-based bin weights 1..8
  // On the first call the impulse is the second transform input (half swap), so bin k has
  // phase -2 pi k / 8; the wrapped absolute phases add up to 4 pi.
  const double firstPhaseSum = 4 * kPi15;

  struct Case
  {
    int type;
    double calls[3];
  };
  const std::vector<Case> cases = {
    {OnsetDetector::kEnergyEnvelope, {1, 1, 0}},
    {OnsetDetector::kEnergyDifference, {1, 0, 0}},
    {OnsetDetector::kSpectralDifference, {bins * wA, bins * (wA - wB), bins * wB}},
    {OnsetDetector::kSpectralDifferenceHwr, {bins * wA, 0, 0}},
    {OnsetDetector::kComplexSpectralDifferenceHwr, {bins * wA, 0, 0}},
    {OnsetDetector::kHighFrequencyContent, {weights * wA, weights * wB, 0}},
    {OnsetDetector::kHighFrequencySpectralDifference, {weights * wA, weights * (wA - wB), weights * wB}},
    {OnsetDetector::kHighFrequencySpectralDifferenceHwr, {weights * wA, 0, 0}},
  };
  const double impulse[4] = {0, 1, 0, 0};
  const double zeros[4] = {0, 0, 0, 0};
  for (const auto& c : cases)
  {
    OnsetDetector detector(4, 8, c.type, OnsetDetector::kHanning);
    EXPECT_NEAR(detector.ComputeOnsetSample(impulse), c.calls[0], 1e-12) << "type " << c.type;
    EXPECT_NEAR(detector.ComputeOnsetSample(zeros), c.calls[1], 1e-12) << "type " << c.type;
    EXPECT_NEAR(detector.ComputeOnsetSample(zeros), c.calls[2], 1e-12) << "type " << c.type;
  }

  OnsetDetector phase(4, 8, OnsetDetector::kPhaseDeviation, OnsetDetector::kHanning);
  EXPECT_NEAR(phase.ComputeOnsetSample(impulse), firstPhaseSum, 1e-9);
  OnsetDetector complex(4, 8, OnsetDetector::kComplexSpectralDifference, OnsetDetector::kHanning);
  EXPECT_NEAR(complex.ComputeOnsetSample(impulse), bins * wA, 1e-12); // against a zero frame
}

// A steady bin-centred tone advances every bin's phase by the same amount per hop, which the
// phase-based functions predict; a polarity flip or a level change breaks the prediction.
TEST(OnsetDetectorFunctions, PhaseFunctionsIgnoreSteadyToneAndReactToPhaseFlipAndLevelChange)
{
  const int hop = 16;
  const int n = 32;
  auto tone = [&](int start, double gain) {
    std::vector<double> block(hop);
    for (int i = 0; i < hop; ++i)
      block[i] = gain * std::cos(2 * M_PI * 3.0 * (start + i) / n);
    return block;
  };
  struct Case
  {
    int type;
    double flipGain; // polarity after the change
  };
  const std::vector<Case> cases = {
    {OnsetDetector::kPhaseDeviation, -1.0},
    {OnsetDetector::kComplexSpectralDifference, -1.0},
    {OnsetDetector::kComplexSpectralDifference, 0.5},
    {OnsetDetector::kComplexSpectralDifferenceHwr, 2.0},
  };
  for (const auto& c : cases)
  {
    OnsetDetector detector(hop, n, c.type, OnsetDetector::kRectangular);
    int t = 0;
    double steady = 0.0;
    for (int call = 0; call < 8; ++call, t += hop)
    {
      const double v = detector.ComputeOnsetSample(tone(t, 1.0).data());
      if (call >= 4)
        steady = std::max(steady, v);
    }
    double change = 0.0;
    for (int call = 0; call < 3; ++call, t += hop)
      change = std::max(change, detector.ComputeOnsetSample(tone(t, c.flipGain).data()));
    EXPECT_LT(steady, 1e-9) << "type " << c.type;
    EXPECT_GT(change, 1.0) << "type " << c.type << " gain " << c.flipGain;
  }
}

TEST(OnsetDetectorPhase, PrincipalArgumentWrapsIntoHalfOpenInterval)
{
  OnsetDetector detector(4, 8);
  struct Case
  {
    double in;
    double out;
  };
  const std::vector<Case> cases = {
    {-kPi15, kPi15}, // exactly -pi goes to +pi
    {kPi15, kPi15},  // exactly +pi stays
    {0.0, 0.0},
    {kPi15 + 0.5, 0.5 - kPi15},
    {-3 * kPi15, kPi15},
    {5 * kPi15 + 0.25, -kPi15 + 0.25},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(detector.PrincipalArgument(c.in), c.out, 1e-12) << c.in;
  // Values that would never leave a step-by-step wrap.
  EXPECT_EQ(detector.PrincipalArgument(INFINITY), 0.0);
  EXPECT_EQ(detector.PrincipalArgument(NAN), 0.0);
  EXPECT_LE(std::fabs(detector.PrincipalArgument(1e300)), kPi15);
}

TEST(OnsetDetectorConfig, InvalidSizesAreRejectedAndLeaveTheDetectorUsable)
{
  EXPECT_TRUE(OnsetDetector::IsValidConfig(1, 2));
  EXPECT_TRUE(OnsetDetector::IsValidConfig(8, 8));
  EXPECT_FALSE(OnsetDetector::IsValidConfig(0, 8));
  EXPECT_FALSE(OnsetDetector::IsValidConfig(9, 8));
  EXPECT_FALSE(OnsetDetector::IsValidConfig(1, 1));
  EXPECT_FALSE(OnsetDetector::IsValidConfig(-4, 8));

  OnsetDetector detector(16, 32);
  EXPECT_FALSE(detector.Init(0, 32));
  EXPECT_FALSE(detector.Init(64, 32));
  EXPECT_EQ(detector.HopSize(), 16);
  EXPECT_EQ(detector.FrameSize(), 32);

  // Odd frames and frames whose transform needs a generic radix still work.
  for (int frame : {7, 22, 26})
  {
    ASSERT_TRUE(detector.Init(frame / 2, frame));
    std::vector<double> block(frame / 2, 0.25);
    EXPECT_TRUE(std::isfinite(detector.ComputeOnsetSample(block.data())));
  }

  // Without transform state the spectral functions read an empty spectrum.
  detector.ReleaseFft();
  std::vector<double> block(detector.HopSize(), 0.5);
  EXPECT_EQ(detector.ComputeOnsetSample(block.data()), 0.0);
}
} // namespace
