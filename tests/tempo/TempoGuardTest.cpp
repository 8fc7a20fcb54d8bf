// Guards of the beat tracker: configurations it must refuse, sample rates at which lags and
// windows reach past its tables, values that must not hang or poison it. Runs under
// AddressSanitizer and UBSan, so the audio per case is kept short.

#include "BeatTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "TempoSignals.h"

namespace
{
TEST(BeatTrackerGuard, FactoryRefusesConfigurationsOutsideTheOperatingRange)
{
  struct Case
  {
    int hop, rate;
    bool valid;
  };
  const std::vector<Case> cases = {
    {0, 44100, false},       {1, 44100, false},      {-256, 44100, false},
    {256, 0, false},         {256, -44100, false},   {2, 2, false},
    {33076, 44100, false},   {33075, 44100, true},   {2, 44100, true},
    {2, 3, true},            {131072, 192000, true}, {131073, 192000, false},
    {512, BeatTracker::kMaxSampleRate, true},        {512, BeatTracker::kMaxSampleRate + 1, false},
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(BeatTracker::IsValidConfig(c.hop, c.rate), c.valid) << c.hop << " @ " << c.rate;
    EXPECT_EQ(BeatTracker::Create(c.hop, c.rate) != nullptr, c.valid) << c.hop << " @ " << c.rate;
  }
}

TEST(BeatTrackerGuard, ForceAndLockIgnoreTempoThatIsNotFiniteAndPositive)
{
  BeatTracker tracker(512, 44100);
  const auto before = tracker.PrevTempoState();
  const double onsetBefore = tracker.OnsetAt(0);
  for (double bad : {0.0, -0.0, -120.0, std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
  {
    tracker.ForceTempo(bad);
    tracker.LockTempo(bad);
  }
  EXPECT_EQ(tracker.PrevTempoState(), before);
  EXPECT_EQ(tracker.OnsetAt(0), onsetBefore);
  EXPECT_EQ(tracker.BeatCountdown(), -1);
  EXPECT_FALSE(tracker.IsTempoLocked());
  // Tiny and huge finite tempos fold in a bounded number of steps.
  tracker.ForceTempo(std::numeric_limits<double>::denorm_min());
  tracker.LockTempo(std::numeric_limits<double>::max());
  EXPECT_TRUE(tracker.IsTempoLocked());
}

TEST(BeatTrackerGuard, NonFiniteAudioDoesNotPoisonTheHistory)
{
  BeatTracker tracker(256, 44100);
  auto audio = tempotest::ClickTrack(120.0, 44100, 3.0);
  audio[1000] = std::numeric_limits<double>::quiet_NaN();
  audio[5000] = std::numeric_limits<double>::infinity();
  audio[9000] = 1e300;
  for (size_t i = 0; i + 256 <= audio.size(); i += 256)
    tracker.PushAudio(audio.data() + i);
  for (int i = 0; i < tracker.OnsetBufferLength(); ++i)
  {
    ASSERT_TRUE(std::isfinite(tracker.OnsetAt(i))) << i;
    ASSERT_TRUE(std::isfinite(tracker.ScoreAt(i))) << i;
  }
  EXPECT_TRUE(std::isfinite(tracker.CurrentTempo()));
}

struct RateHop
{
  int rate;
  int hop;
};

class BeatTrackerAtRate : public ::testing::TestWithParam<RateHop>
{
};

// Every push, every prediction and every estimate at this rate and hop, including the
// slowest beat period, whose window reaches past the history at 176.4 kHz and above, and
// tempo lags beyond the comb bank from 88.2 kHz on.
TEST_P(BeatTrackerAtRate, PushPredictAndEstimateStayInsideTheirTables)
{
  const auto [rate, hop] = GetParam();
  auto tracker = BeatTracker::Create(hop, rate);
  ASSERT_TRUE(tracker);
  const int L = tracker->OnsetBufferLength();
  const double slowest = BeatTracker::BeatPeriodOfState(0, hop, rate);

  // A prediction costs about 1.5 x P^2 products, which small hops at high rates make too dear
  // for a sanitized test; such cases stop short of the first prediction and call the
  // estimate directly.
  const bool predict = 1.5 * slowest * slowest <= 3e8;
  const double perPush = 1.5 * tracker->BeatPeriod() + 8.0 * hop;
  const int pushes = predict ? std::clamp(static_cast<int>(5e6 / perPush), 12, L + 16) : 9;
  const auto audio = tempotest::ClickTrack(120.0, rate, static_cast<double>(pushes) * hop / rate + 0.01);
  for (int i = 0; i < pushes; ++i)
    tracker->PushAudio(audio.data() + static_cast<size_t>(i) * hop, hop);
  EXPECT_TRUE(std::isfinite(tracker->CurrentTempo()));

  ASSERT_TRUE(tracker->ResampleOnsetBuffer());
  tracker->EstimateTempo();
  EXPECT_GE(tracker->CurrentTempo(), 75.0);
  EXPECT_LE(tracker->CurrentTempo(), 170.0);

  // No observation at all selects the slowest state: the longest window of all.
  const std::vector<double> zeros(BeatTracker::kResampledLength, 0.0);
  tracker->LoadResampledOnsets(zeros.data());
  tracker->EstimateTempo();
  ASSERT_EQ(tracker->BeatPeriod(), slowest);
  // A forced grid puts the next prediction half a beat away, so the pushes below only score.
  tracker->ForceTempo(140.0);
  for (int i = 0; i < 4; ++i)
    tracker->PushAudio(audio.data() + static_cast<size_t>(i) * hop);
  EXPECT_TRUE(std::isfinite(tracker->LastScore()));
  EXPECT_GT(tracker->LastScore(), 0.0);
  if (predict)
  {
    tracker->ForecastNextBeat();
    EXPECT_GE(tracker->BeatCountdown(), 0);
    EXPECT_GE(tracker->ForecastCountdown(), 1);
  }
}

std::vector<RateHop> AllRatesAndHops()
{
  std::vector<RateHop> cases;
  for (int rate : {44100, 48000, 88200, 96000, 192000})
    for (int hop : {2, 32, 256, 2048})
      cases.push_back({rate, hop});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(RatesAndHops, BeatTrackerAtRate, ::testing::ValuesIn(AllRatesAndHops()),
                         [](const ::testing::TestParamInfo<RateHop>& info) {
                           return std::to_string(info.param.rate) + "Hz_hop" + std::to_string(info.param.hop);
                         });

// The extremes of the range: a two-entry history (hop 131072) and a rate where half a beat
// period is longer than the whole history, so windows are empty.
TEST(BeatTrackerGuard, ExtremeConfigurationsKeepRunning)
{
  for (const RateHop c : {RateHop{192000, 131072}, RateHop{BeatTracker::kMaxSampleRate, 2}})
  {
    auto tracker = BeatTracker::Create(c.hop, c.rate);
    ASSERT_TRUE(tracker);
    const int pushes = c.hop > 1000 ? 11 : 9;
    const std::vector<double> audio(static_cast<size_t>(c.hop), 0.1);
    for (int i = 0; i < pushes; ++i)
      tracker->PushAudio(audio.data());
    ASSERT_TRUE(tracker->ResampleOnsetBuffer());
    tracker->EstimateTempo();
    EXPECT_TRUE(std::isfinite(tracker->CurrentTempo()));
    EXPECT_GE(tracker->ForecastCountdown(), 1);
  }
}
} // namespace
