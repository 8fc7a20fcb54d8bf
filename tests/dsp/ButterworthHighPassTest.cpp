/*
 * Checks the stereo high-pass filter against its design: half power at the cutoff, unity gain at
 * Nyquist and far above, constant input blocked, and a linear 512-sample glide of cutoff and
 * sample rate toward each new setting. It also checks that unusable parameter values leave the
 * filter as it was, and that one non-finite sample dies out instead of sticking. MeasureGainDb
 * drives the filter frame by frame through ProcessFrame. The glide test instead calls Process on
 * blocks and compares Param, the target, with CurrentParam, the value reached so far.
 */
#include "ButterworthHighPass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Feeds a cosine to both channels; after `settle` samples, measures the amplitude of the left
// output over `periods` whole periods of `period` samples (a least-squares fit at the tone).
double MeasureGainDb(ButterworthHighPass& filter, double rate, double frequency, int period,
                     int settle, int periods = 20)
{
  // The settle samples let the start-up transient die out. The measured part spans whole periods
  // so that the sine and cosine cross terms cancel; for example, 48 samples per period times 20
  // periods gives 960 measured samples.
  const int total = settle + period * periods;
  double sinSum = 0, cosSum = 0;
  for (int i = 0; i < total; ++i)
  {
    const double phase = 2 * kPi * frequency * i / rate;
    double left = std::cos(phase), right = left;
    filter.ProcessFrame(left, right);
    if (i >= settle)
    {
      sinSum += left * std::sin(phase);
      cosSum += left * std::cos(phase);
    }
  }
  const int n = period * periods;
  // At Nyquist the tone is +1, -1, ...: its projection needs no factor 2.
  const double scale = period == 2 ? 1.0 / n : 2.0 / n;
  // For example, an amplitude of √0.5 comes out as about -3.0103 dB, the expected value at the
  // cutoff.
  return 20 * std::log10(scale * std::hypot(sinSum, cosSum));
}
} // namespace

TEST(ButterworthHighPass, MagnitudeIsMinus3dBAtCutoffAndUnityAtNyquist)
{
  struct Case
  {
    double rate, cutoff, frequency;
    int period; // samples per period of the test tone
    double expectedDb;
  };
  // The half-power point, about -3.0103 dB.
  const double minus3 = 10 * std::log10(0.5);
  // Each period is rate / frequency, for example 44100 / 20 = 2205. At Nyquist the period is 2,
  // which selects the 1/n scale.
  const Case cases[] = {
    {44100, 20, 20, 2205, minus3},
    {48000, 1000, 1000, 48, minus3},
    {192000, 500, 500, 384, minus3},
    {48000, 1000, 24000, 2, 0.0},   // Nyquist
    {768000, 20, 384000, 2, 0.0},
    {48000, 100, 8000, 6, 0.0},     // far above the cutoff
  };
  for (const Case& c : cases)
  {
    ButterworthHighPass filter(c.rate, c.cutoff);
    // One second of settling, which is 50 periods even at the lowest 20 Hz cutoff.
    const int settle = static_cast<int>(c.rate); // one second
    EXPECT_NEAR(MeasureGainDb(filter, c.rate, c.frequency, c.period, settle), c.expectedDb, 1e-6)
        << c.rate << " Hz, cutoff " << c.cutoff << ", tone " << c.frequency;
  }
}

TEST(ButterworthHighPass, BlocksConstantInput)
{
  ButterworthHighPass filter(48000, 20);
  double left = 0, right = 0;
  for (int i = 0; i < 48000; ++i)
  {
    // ProcessFrame overwrites its arguments in place, so the constant input has to be written
    // again on every frame.
    left = 1.0;
    right = -0.5;
    filter.ProcessFrame(left, right);
  }
  // After one second at a 20 Hz cutoff, both the +1.0 input and the -0.5 input are filtered to
  // within 1e-9 of zero.
  EXPECT_NEAR(left, 0.0, 1e-9);
  EXPECT_NEAR(right, 0.0, 1e-9);
}

TEST(ButterworthHighPass, ChangesGlideLinearlyOver512Samples)
{
  ButterworthHighPass filter(48000, 20);
  EXPECT_FALSE(filter.IsGliding()); // the first setting applies at once
  EXPECT_EQ(filter.CurrentParam(ButterworthHighPass::kParamCutoff), 20.0);

  // SetParam moves only the target (Param). CurrentParam stays where it was until samples are
  // processed.
  filter.SetParam(ButterworthHighPass::kParamCutoff, 1000);
  filter.SetParam(ButterworthHighPass::kParamSampleRate, 96000);
  EXPECT_EQ(filter.Param(ButterworthHighPass::kParamCutoff), 1000.0);
  EXPECT_EQ(filter.CurrentParam(ButterworthHighPass::kParamCutoff), 20.0);

  std::vector<double> silence(512, 0.0);
  // Both channel pointers share one silent buffer; with zeros in and zeros out, the aliasing is
  // harmless.
  double* channels[2] = {silence.data(), silence.data()};
  filter.Process(256, channels);
  // Halfway through the 512-sample glide: 20 + (1000 - 20) · 256/512 = 510, and 48000 + 48000 ·
  // 0.5 = 72000.
  EXPECT_DOUBLE_EQ(filter.CurrentParam(ButterworthHighPass::kParamCutoff), 510.0);
  EXPECT_DOUBLE_EQ(filter.CurrentParam(ButterworthHighPass::kParamSampleRate), 72000.0);
  EXPECT_TRUE(filter.IsGliding());

  filter.Process(255, channels);
  EXPECT_TRUE(filter.IsGliding());
  // The glide ends exactly on the 512th sample, after 256 + 255 + 1 samples.
  filter.Process(1, channels);
  EXPECT_FALSE(filter.IsGliding());
  EXPECT_EQ(filter.CurrentParam(ButterworthHighPass::kParamCutoff), 1000.0);
  EXPECT_EQ(filter.CurrentParam(ButterworthHighPass::kParamSampleRate), 96000.0);

  // A change during a glide starts from where the glide is.
  filter.SetParam(ButterworthHighPass::kParamCutoff, 100);
  filter.Process(256, channels);
  filter.SetParam(ButterworthHighPass::kParamCutoff, 1000);
  // After 256 samples of the glide from 1000 down to 100, the cutoff is at 1000 - 900/2 = 550. The
  // new target of 1000 then glides from 550, not from 100.
  EXPECT_DOUBLE_EQ(filter.CurrentParam(ButterworthHighPass::kParamCutoff), 550.0);
  filter.Process(512, channels);
  EXPECT_EQ(filter.CurrentParam(ButterworthHighPass::kParamCutoff), 1000.0);

  // After the glide the filter is the one designed for the target.
  EXPECT_NEAR(MeasureGainDb(filter, 96000, 1000, 96, 96000), 10 * std::log10(0.5), 1e-6);
}

TEST(ButterworthHighPass, IgnoresParametersWithoutAFilter)
{
  ButterworthHighPass filter(48000, 100);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Zero, negative, NaN and infinite values for either parameter are rejected, so the target stays
  // at 100 Hz and 48 kHz and no glide starts.
  for (double value : {0.0, -5.0, nan, inf})
  {
    filter.SetParam(ButterworthHighPass::kParamCutoff, value);
    filter.SetParam(ButterworthHighPass::kParamSampleRate, value);
  }
  // Indices outside the filter's two parameters are also ignored.
  filter.SetParam(7, 1000);
  filter.SetParam(-1, 1000);
  EXPECT_FALSE(filter.IsGliding());
  EXPECT_EQ(filter.Param(ButterworthHighPass::kParamCutoff), 100.0);
  EXPECT_EQ(filter.Param(ButterworthHighPass::kParamSampleRate), 48000.0);

  // A cutoff at or above Nyquist still gives a stable filter.
  ButterworthHighPass high(48000, 30000);
  double left = 0, right = 0;
  for (int i = 0; i < 4800; ++i)
  {
    left = right = std::sin(0.1 * i);
    high.ProcessFrame(left, right);
    ASSERT_TRUE(std::isfinite(left));
  }
}

TEST(ButterworthHighPass, RecoversFromOneNonFiniteSample)
{
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  for (double value : bad)
  {
    // Two filters with the same settings; only `hit` receives the bad sample, at frame 100 of its
    // left channel.
    ButterworthHighPass hit(48000, 50), clean(48000, 50);
    double worst = 0;
    for (int i = 0; i < 48000; ++i)
    {
      const double x = std::sin(2 * kPi * 440 * i / 48000.0);
      double l1 = (i == 100) ? value : x, r1 = x;
      double l2 = x, r2 = x;
      hit.ProcessFrame(l1, r1);
      clean.ProcessFrame(l2, r2);
      if (i > 100)
      {
        ASSERT_TRUE(std::isfinite(l1)) << "sample " << i << " after " << value;
      }
      // From half a second onward, the disturbed output must match the undisturbed one to within
      // 1e-9, so the bad value has to decay rather than stay in the filter state.
      if (i > 24000)
        worst = std::max(worst, std::fabs(l1 - l2));
      // The right channel must match exactly, so a fault on the left never leaks into the right.
      EXPECT_EQ(r1, r2); // the other channel is unaffected
    }
    EXPECT_LT(worst, 1e-9) << value;
  }
}
