// The conversion of the host's mono mix to the tracker's analysis rate.
#include "AnalysisResampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "BeatTracker.h"
#include "TempoSignals.h"

namespace
{
constexpr int kOut = BeatTracker::kAnalysisRate;

std::vector<double> Convert(AnalysisResampler& r, const std::vector<double>& in, int chunk)
{
  std::vector<double> out(static_cast<size_t>(AnalysisResampler::MaxOutput(static_cast<int>(in.size()), kOut)));
  int written = 0;
  for (size_t i = 0; i < in.size(); i += static_cast<size_t>(chunk))
  {
    const int n = std::min<int>(chunk, static_cast<int>(in.size() - i));
    written += r.Process(in.data() + i, n, out.data() + written);
  }
  out.resize(static_cast<size_t>(written));
  return out;
}

std::vector<double> Tone(double hz, int rate, double seconds)
{
  std::vector<double> x(static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = std::sin(tempotest::kTwoPi * hz * static_cast<double>(i) / rate);
  return x;
}

// Largest absolute value after the filter has settled.
double SettledPeak(const std::vector<double>& x)
{
  double peak = 0.0;
  for (size_t i = x.size() / 4; i < x.size(); ++i)
    peak = std::max(peak, std::fabs(x[i]));
  return peak;
}

// One second in gives one second out at 11025 Hz, a 1 kHz tone passes at its level, and a
// tone above the analysis band (which would fold down to 2.5 kHz) is held off, at every rate.
TEST(AnalysisResampler, ExactRateFlatPassBandAndNoFoldingAtEveryRate)
{
  for (int rate : {8000, 22050, 44100, 48000, 88200, 96000, 176400, 192000, 384000, 768000})
  {
    AnalysisResampler r(kOut);
    ASSERT_TRUE(r.Configure(rate)) << rate;
    const auto pass = Convert(r, Tone(1000.0, rate, 1.0), 333);
    // Less the filters' delay, about a millisecond.
    EXPECT_LE(static_cast<int>(pass.size()), kOut) << rate;
    EXPECT_GE(static_cast<int>(pass.size()), kOut - 12) << rate;
    EXPECT_NEAR(SettledPeak(pass), 1.0, 0.02) << rate;
    if (rate >= 2 * 8525 + 1000)
    {
      r.Reset();
      EXPECT_LT(SettledPeak(Convert(r, Tone(8525.0, rate, 0.5), 512)), 0.01) << rate;
    }
  }
}

// The output depends only on the samples, not on how a host splits them into blocks.
TEST(AnalysisResampler, AnySplitOfTheStreamGivesTheSameOutput)
{
  const auto drums = tempotest::DrumPattern(128.0, 96000, 1.0);
  AnalysisResampler whole(kOut), pieces(kOut);
  whole.Configure(96000);
  pieces.Configure(96000);
  const auto expected = Convert(whole, drums, static_cast<int>(drums.size()));
  for (int chunk : {1, 7, 32, 4096})
  {
    pieces.Reset();
    EXPECT_EQ(Convert(pieces, drums, chunk), expected) << chunk;
  }
}

TEST(AnalysisResampler, RatesOutsideItsRangeProduceNothing)
{
  AnalysisResampler r(kOut);
  const std::vector<double> x(1000, 0.5);
  std::vector<double> out(static_cast<size_t>(AnalysisResampler::MaxOutput(1000, kOut)));
  for (int rate : {0, -48000, 3999, 768001})
  {
    EXPECT_FALSE(r.Configure(rate)) << rate;
    EXPECT_FALSE(r.IsReady());
    EXPECT_EQ(r.Process(x.data(), 1000, out.data()), 0) << rate;
  }
  EXPECT_TRUE(r.Configure(48000));
  EXPECT_EQ(r.Process(nullptr, 1000, out.data()), 0);
  EXPECT_EQ(r.Process(x.data(), 0, out.data()), 0);
}
} // namespace
