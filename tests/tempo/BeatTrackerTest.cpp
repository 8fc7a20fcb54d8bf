/*
 * Exercises BeatTracker from setup to estimation. It checks the seeded 120 BPM pulse train and
 * beat period, the onset floor and score on silence, and the countdowns that schedule predictions
 * and due beats. It also covers forced and locked tempos folded into the 80 to 160 state range,
 * the tempo model's weights and whole-hop quantisation, and the helper maths. Further tests
 * compare the onset resampling with a one-shot libsamplerate conversion, and check that any split
 * of the audio stream gives the same tracker. The last tests cover reconfiguring, spreading an
 * estimate over later hops with an unchanged result, and resetting to a state identical to a new
 * tracker.
 */
#include "BeatTracker.h"

#include <gtest/gtest.h>

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "TempoSignals.h"

namespace
{
TEST(BeatTrackerSetup, NewTrackerHoldsSeedPulseTrainAndReports120)
{
  // For each setup: hop and rate go in, and out come the expected onset buffer length, seed beat
  // period and number of seed pulses in that buffer.
  struct Case
  {
    int hop, rate, length, period, pulses;
  };
  // The seed period is round(60 / (hop / rate × 120)): 44100 Hz at hop 256 gives 86.13, so 86, and
  // 48000 Hz at hop 512 gives 46.875, so 47.
  for (const Case& c : {Case{256, 44100, 1024, 86, 12}, Case{512, 48000, 512, 47, 11}})
  {
    BeatTracker tracker(c.hop, c.rate);
    ASSERT_EQ(tracker.OnsetBufferLength(), c.length);
    EXPECT_EQ(tracker.BeatPeriod(), c.period);
    EXPECT_EQ(tracker.CurrentTempo(), 120.0);
    int pulses = 0;
    // Pulses sit at every multiple of the period from index 0: 0 to 946 gives 12 in 1024 entries,
    // and 0 to 470 gives 11 in 512.
    for (int i = 0; i < c.length; ++i)
    {
      EXPECT_EQ(tracker.OnsetAt(i), i % c.period == 0 ? 1.0 : 0.0) << i;
      EXPECT_EQ(tracker.ScoreAt(i), 0.0);
      pulses += tracker.OnsetAt(i) == 1.0;
    }
    EXPECT_EQ(pulses, c.pulses);
  }
}

TEST(BeatTrackerSetup, DefaultAndFrameSizeConstructorsUseTheirSizes)
{
  // The default constructor uses hop 512 and frame 1024. The three-argument form takes hop, frame
  // and rate, and its detector runs the complex spectral difference HWR function.
  BeatTracker byDefault;
  EXPECT_EQ(byDefault.HopLength(), 512);
  EXPECT_EQ(byDefault.Detector().FrameSize(), 1024);
  BeatTracker framed(256, 1024, 48000);
  EXPECT_EQ(framed.Detector().FrameSize(), 1024);
  EXPECT_EQ(framed.Detector().GetDetectionType(), OnsetDetector::kComplexSpectralDifferenceHwr);
}

TEST(BeatTrackerScore, SilenceGivesOnsetFloorAndDecayingScore)
{
  BeatTracker tracker(512, 44100);
  const std::vector<double> silence(512, 0.0);
  const int L = tracker.OnsetBufferLength();
  tracker.PushAudio(silence.data());
  // Index L - 1 holds the newest entry, and one silent hop stores the onset floor 0.0001 there,
  // not 0.
  EXPECT_EQ(tracker.OnsetAt(L - 1), 0.0001);
  // Nothing in the score window yet: score = 0.1 x onset.
  EXPECT_DOUBLE_EQ(tracker.LastScore(), 0.1 * 0.0001);
  EXPECT_DOUBLE_EQ(tracker.ScoreAt(L - 1), tracker.LastScore());
}

TEST(BeatTrackerCountdown, FirstPredictionOnTenthPushAndBeatsDueExactlyWhenCountdownHitsZero)
{
  // Checks that the first tempo prediction comes on the tenth push and that IsBeatDue matches a
  // countdown of zero on every push.
  BeatTracker tracker(512, 44100);
  const auto audio = tempotest::ClickTrack(120.0, 44100, 6.0);
  int firstDue = -1;
  int dueCount = 0;
  for (int push = 1; push * 512 <= static_cast<int>(audio.size()); ++push)
  {
    tracker.PushAudio(audio.data() + (push - 1) * 512);
    if (push < 10)
    {
      // Before the tenth push, the forecast counts down from 9 to 1, and a negative beat countdown
      // shows that no beat is scheduled yet.
      EXPECT_EQ(tracker.ForecastCountdown(), 10 - push);
      EXPECT_LT(tracker.BeatCountdown(), 0);
    }
    if (push == 10)
    {
      EXPECT_GE(tracker.BeatCountdown(), 0);
      // At hop 512 and 44100 Hz the seed period is 43, so the first scheduled beat lies within one
      // period.
      EXPECT_LT(tracker.BeatCountdown(), 43);
      EXPECT_EQ(tracker.ForecastCountdown(), 22 + tracker.BeatCountdown()); // round(43 / 2) + beat
    }
    EXPECT_EQ(tracker.IsBeatDue(), tracker.BeatCountdown() == 0) << "push " << push;
    if (tracker.IsBeatDue())
    {
      ++dueCount;
      if (firstDue < 0)
        firstDue = push;
    }
  }
  // No beat can fall due before the first prediction at push 10.
  EXPECT_GE(firstDue, 10);
  // About one beat per half second over six seconds.
  EXPECT_GE(dueCount, 9);
  EXPECT_LE(dueCount, 14);
}

TEST(BeatTrackerForce, FoldsTempoIntoModelRangeAndRestartsTheGrid)
{
  struct Case
  {
    double tempo;
    int state;
    double folded;
  };
  // Tempos above 160 halve and tempos below 80 double, so 1000 halves three times to 125. The
  // state is (folded - 80) / 2 rounded, so 100 gives 10 and 80.5 gives 0.25, which is 0.
  const std::vector<Case> cases = {
    {200, 10, 100}, {60, 20, 120}, {160, 40, 160}, {80, 0, 80}, {161, 0, 80.5}, {1000, 23, 125}, // 22.5 rounds away from zero
  };
  for (const auto& c : cases)
  {
    // Forcing a tempo folds it into the model range, sets a one-hot previous state and rebuilds
    // both buffers as a pulse grid at that tempo.
    BeatTracker tracker(512, 44100);
    tracker.ForceTempo(c.tempo);
    for (int i = 0; i < BeatTracker::kNumTempoStates; ++i)
      EXPECT_EQ(tracker.PrevTempoState()[i], i == c.state ? 1.0 : 0.0) << c.tempo;

    // The grid spacing in hops for the folded tempo: 100 BPM gives 60 / (512 / 44100 × 100) =
    // 51.7, so 52.
    const int b = static_cast<int>(std::round(60.0 / ((512.0 / 44100) * c.folded)));
    const int L = tracker.OnsetBufferLength();
    for (int n = L - 1; n >= 0; --n)
    {
      // Counting back from the newest entry, every b-th entry of both buffers is 150 and every
      // other entry is 10.
      const double expected = (L - 1 - n) % b == 0 ? 150.0 : 10.0;
      ASSERT_EQ(tracker.OnsetAt(n), expected) << c.tempo << " at " << n;
      ASSERT_EQ(tracker.ScoreAt(n), expected);
    }
    // Both countdowns restart, with a beat due now and the forecast half a period ahead. The
    // reported tempo stays at 120 until an estimate runs.
    EXPECT_EQ(tracker.BeatCountdown(), 0);
    EXPECT_EQ(tracker.ForecastCountdown(), static_cast<int>(std::round(b * 0.5)));
    EXPECT_EQ(tracker.CurrentTempo(), 120.0);
  }
}

TEST(BeatTrackerLock, FoldsTempoIntoOneHotStateAndKeepsEstimatesNearIt)
{
  struct Case
  {
    double tempo;
    int state;
  };
  // Locking folds as forcing does: 320 halves to 160, which is state 40, and 79 doubles to 158,
  // which is state 39.
  for (const Case& c : {Case{100, 10}, Case{320, 40}, Case{79, 39}, Case{80, 0}})
  {
    BeatTracker tracker(512, 44100);
    tracker.LockTempo(c.tempo);
    EXPECT_TRUE(tracker.IsTempoLocked());
    for (int i = 0; i < BeatTracker::kNumTempoStates; ++i)
      EXPECT_EQ(tracker.LockedTempoState()[i], i == c.state ? 1.0 : 0.0) << c.tempo;
    tracker.UnlockTempo();
    EXPECT_FALSE(tracker.IsTempoLocked());
  }

  // Locked at 100 BPM while the onsets pulse at 150: the estimate stays within a few states
  // of the lock; unlocked, the same onsets give 150.
  std::vector<double> pulses(512, 0.0);
  // 150 BPM at hop 512 and 44100 Hz is a lag of 44100 × 60 / 512 / 150 ≈ 34.45 points. The modulo
  // keeps a pulse rounded up to 512 inside the buffer.
  const double lag = 44100 * 60.0 / 512 / 150.0;
  for (double t = 0; t < 512; t += lag)
    pulses[static_cast<size_t>(std::lround(t)) % 512] = 1.0;
  BeatTracker tracker(512, 44100);
  tracker.LockTempo(100);
  tracker.LoadResampledOnsets(pulses.data());
  tracker.EstimateTempo();
  // While locked near 100, the estimate cannot follow the onsets to 150 and stays below 120.
  EXPECT_LT(tracker.CurrentTempo(), 120.0);
  tracker.UnlockTempo();
  BeatTracker free(512, 44100);
  free.LoadResampledOnsets(pulses.data());
  free.EstimateTempo();
  EXPECT_NEAR(free.CurrentTempo(), 150.0, 2.0);
}

TEST(BeatTrackerModel, TransitionMatrixAndRayleighWeights)
{
  BeatTracker tracker(512, 44100);
  for (int r = 0; r < BeatTracker::kNumTempoStates; ++r)
  {
    EXPECT_NEAR(tracker.TransitionWeight(r, r), 0.07978845612587232, 1e-16);
    if (r + 1 < BeatTracker::kNumTempoStates)
    {
      EXPECT_NEAR(tracker.TransitionWeight(r, r + 1), 0.0782085388397743, 1e-16);
      // The matrix is symmetric, and its diagonal and first off-diagonal hold the same value in
      // every row.
      EXPECT_EQ(tracker.TransitionWeight(r, r + 1), tracker.TransitionWeight(r + 1, r));
    }
  }
  const auto& w = tracker.RayleighWeights();
  EXPECT_EQ(w[0], 0.0);
  EXPECT_NEAR(w[1], 0.00054069, 1e-8);
  EXPECT_NEAR(w[43], 0.0141054, 1e-7);
  EXPECT_NEAR(w[127], 0.00087634, 1e-8);
  // The loop checks that w[43] is the largest of all kCombLength weights.
  for (int i = 0; i < BeatTracker::kCombLength; ++i)
    EXPECT_LE(w[i], w[43]) << i;
}

TEST(BeatTrackerModel, TempoIsQuantisedToWholeHopsPerBeat)
{
  struct Case
  {
    int state, hop, rate;
    double period, tempo;
  };
  const std::vector<Case> cases = {
    {20, 512, 44100, 43, 120.185}, {40, 512, 44100, 32, 161.499}, {0, 512, 44100, 65, 79.507},
    {0, 256, 44100, 129, 80.124},  {20, 512, 48000, 47, 119.681},
  };
  for (const auto& c : cases)
  {
    // State s stands for 80 + 2s BPM, turned into whole hops: state 20 is 120 BPM, or 43.07 hops,
    // so 43. That reads back as 60 / (43 × 512 / 44100) = 120.185.
    const double period = BeatTracker::BeatPeriodOfState(c.state, c.hop, c.rate);
    EXPECT_EQ(period, c.period) << c.state;
    EXPECT_NEAR(BeatTracker::TempoOfBeatPeriod(period, c.hop, c.rate), c.tempo, 5e-4) << c.state;
  }
  // FrameToSeconds is frame × hop / rate: 100 × 512 / 44100 = 1.1609977 s, checked through both
  // the int and the long overload.
  EXPECT_NEAR(BeatTracker::FrameToSeconds(100, 512, 44100), 1.1609977, 1e-7);
  EXPECT_NEAR(BeatTracker::FrameToSeconds(100L, 512, 44100), 1.1609977, 1e-7);
}

// An onset function pulsing at a tempo's beat lag must select a state that observes that
// lag. Reading the comb bank one lag low turned 120 into 117; windows that only reach upwards
// from each harmonic pulled estimates a state or two fast.
TEST(BeatTrackerModel, PulseTrainSelectsAStateAtItsOwnBeatLag)
{
  for (int rate : {44100, 48000})
  {
    const double tempoToLag = rate * 60.0 / 512;
    for (double bpm : {90.0, 100.0, 110.0, 120.0, 128.0, 135.0, 150.0})
    {
      std::vector<double> pulses(512, 0.0);
      const double lag = tempoToLag / bpm;
      // Pulses start at 3 and stop before 511.5, so lround never leaves the 512-point buffer.
      for (double t = 3; t < 511.5; t += lag)
        pulses[static_cast<size_t>(std::lround(t))] = 1.0;
      BeatTracker tracker(256, rate);
      tracker.LoadResampledOnsets(pulses.data());
      tracker.EstimateTempo();
      const auto& state = tracker.TempoState();
      const int best = static_cast<int>(std::max_element(state.begin(), state.end()) - state.begin());
      // The winning state, turned back into a lag through 80 + 2 × best BPM, must round to the
      // same lag as the pulse spacing.
      EXPECT_EQ(std::round(tempoToLag / (80 + 2 * best)), std::round(lag)) << rate << " Hz, " << bpm << " BPM";
      EXPECT_NEAR(tracker.CurrentTempo(), bpm, 2.5) << rate << " Hz, " << bpm << " BPM";
    }
  }
}

TEST(BeatTrackerModel, NoObservationAnywherePicksTheSlowestState)
{
  BeatTracker tracker(512, 44100);
  const std::vector<double> zeros(512, 0.0);
  tracker.LoadResampledOnsets(zeros.data());
  tracker.EstimateTempo();
  for (double s : tracker.TempoState())
    EXPECT_EQ(s, 0.0);
  // With no observation every state is zero, and the tracker settles on state 0: 80 BPM, which is
  // 65 hops.
  EXPECT_EQ(tracker.BeatPeriod(), 65);
  // No autocorrelation peak to refine it: the state's own tempo, not the whole-hop 79.507.
  EXPECT_EQ(tracker.CurrentTempo(), 80.0);
}

TEST(BeatTrackerModel, SubtractLocalMeanUsesItsThreeRanges)
{
  // One spike in the middle: the 15-point mean around it takes a fifteenth away.
  std::vector<double> spike(512, 0.0);
  spike[100] = 15.0;
  // Results below zero come out as 0. The spike's neighbours, whose windows hold the 15, would
  // otherwise be -1.
  BeatTracker::SubtractLocalMean(spike.data(), 512);
  for (int i = 0; i < 512; ++i)
    EXPECT_DOUBLE_EQ(spike[i], i == 100 ? 14.0 : 0.0) << i;

  // The head means start at index 1, so index 0 is measured against its neighbours only.
  std::vector<double> head(128, 0.0);
  head[0] = 5.0;
  head[1] = 7.0;
  BeatTracker::SubtractLocalMean(head.data(), 128);
  EXPECT_DOUBLE_EQ(head[0], 5.0 - 7.0 / 7); // mean of [1..7]
  EXPECT_DOUBLE_EQ(head[1], 7.0 - 7.0 / 8); // mean of [1..8]

  // The tail means run to the last entry.
  std::vector<double> tail(128, 0.0);
  tail[127] = 8.0;
  BeatTracker::SubtractLocalMean(tail.data(), 128);
  EXPECT_DOUBLE_EQ(tail[127], 8.0 - 1.0); // mean of [120..127] = 8/8

  std::vector<double> flat(512, 3.0);
  BeatTracker::SubtractLocalMean(flat.data(), 512);
  for (double v : flat)
    EXPECT_NEAR(v, 0.0, 1e-12);
}

TEST(BeatTrackerModel, ScaleToUnitSumDividesByThePositiveSumOnly)
{
  std::vector<double> mixed = {1, -1, 3};
  // The divisor is the sum of the positive entries, 1 + 3 = 4, not the signed sum 3. With no
  // positive sum, the values are left as they are.
  BeatTracker::ScaleToUnitSum(mixed.data(), 3);
  EXPECT_EQ(mixed, (std::vector<double>{0.25, -0.25, 0.75}));
  std::vector<double> zeros = {0, 0, 0};
  BeatTracker::ScaleToUnitSum(zeros.data(), 3);
  EXPECT_EQ(zeros, (std::vector<double>{0, 0, 0}));
  std::vector<double> negative = {-1, -2};
  BeatTracker::ScaleToUnitSum(negative.data(), 2);
  EXPECT_EQ(negative, (std::vector<double>{-1, -2}));
  const double one[2] = {4, 6};
  // MeanOf takes a half-open range: [0, 2) averages 4 and 6, and the empty range [1, 1) gives 0.
  EXPECT_EQ(BeatTracker::MeanOf(one, 0, 2), 5.0);
  EXPECT_EQ(BeatTracker::MeanOf(one, 1, 1), 0.0);
}

// The tracker reuses one converter; every conversion must still equal a fresh one-shot
// conversion of the same onsets.
TEST(BeatTrackerResample, ReusedConverterMatchesOneShotConversion)
{
  BeatTracker tracker(256, 44100);
  const auto audio = tempotest::DrumPattern(110.0, 44100, 3.0);
  for (int round = 0; round < 3; ++round)
  {
    for (int i = 0; i < 100; ++i)
      tracker.PushAudio(audio.data() + (round * 100 + i) * 256);
    const int L = tracker.OnsetBufferLength();
    std::vector<float> in(L), out(512, 0.0f);
    for (int i = 0; i < L; ++i)
      in[i] = static_cast<float>(tracker.OnsetAt(i));
    SRC_DATA data{};
    data.data_in = in.data();
    data.input_frames = L;
    data.data_out = out.data();
    data.output_frames = 512;
    // The reference converts the L-point buffer (1024 for hop 256) to 512 points in one call at
    // ratio 512 / L, using libsamplerate's best sinc converter.
    data.src_ratio = 512.0 / L;
    ASSERT_EQ(src_simple(&data, SRC_SINC_BEST_QUALITY, 1), 0);

    ASSERT_TRUE(tracker.ResampleOnsetBuffer());
    for (int i = 0; i < 512; ++i)
      ASSERT_EQ(tracker.ResampledOnsets()[i], static_cast<double>(out[i])) << "round " << round << " point " << i;
  }
}

TEST(BeatTrackerPush, AnyChunkingOfTheStreamGivesTheSameTracker)
{
  const auto audio = tempotest::ClickTrack(128.0, 48000, 4.0);
  BeatTracker byHop(256, 48000);
  BeatTracker byChunk(256, 48000);
  const int hops = static_cast<int>(audio.size()) / 256;
  for (int i = 0; i < hops; ++i)
    byHop.PushAudio(audio.data() + i * 256);
  // Chunk sizes below, at and above the hop are cycled, so partial hops must carry across calls.
  // The last chunk is cut to end on the same sample as the per-hop run.
  const int chunks[] = {1, 100, 255, 256, 257, 700, 3};
  size_t pos = 0;
  for (int k = 0; pos < static_cast<size_t>(hops) * 256; ++k)
  {
    const int n = std::min<int>(chunks[k % 7], static_cast<int>(hops * 256 - pos));
    byChunk.PushAudio(audio.data() + pos, n);
    pos += n;
  }
  EXPECT_EQ(byChunk.CurrentTempo(), byHop.CurrentTempo());
  EXPECT_EQ(byChunk.LastScore(), byHop.LastScore());
  for (int i = 0; i < byHop.OnsetBufferLength(); ++i)
    ASSERT_EQ(byChunk.OnsetAt(i), byHop.OnsetAt(i)) << i;
  // Empty and null pushes change nothing.
  byChunk.PushAudio(nullptr, 256);
  byChunk.PushAudio(audio.data(), 0);
  byChunk.PushAudio(audio.data(), -5);
  byChunk.PushAudio(nullptr);
  EXPECT_EQ(byChunk.LastScore(), byHop.LastScore());
}

TEST(BeatTrackerReconfigure, NewSizesReseedTheHistoryAndInvalidOnesAreRefused)
{
  BeatTracker tracker(512, 44100);
  // A zero hop is refused, and the old hop stays in place.
  EXPECT_FALSE(tracker.Reconfigure(0, 1024, 44100));
  EXPECT_EQ(tracker.HopLength(), 512);
  ASSERT_TRUE(tracker.Reconfigure(256, 512, 48000));
  EXPECT_EQ(tracker.HopLength(), 256);
  EXPECT_EQ(tracker.OnsetBufferLength(), 1024);
  // Hop 256 at 48000 Hz gives 60 / (256 / 48000 × 120) = 93.75, so the reseeded period is 94.
  EXPECT_EQ(tracker.BeatPeriod(), 94);
  const auto audio = tempotest::ClickTrack(120.0, 48000, 12.0);
  for (size_t i = 0; i + 256 <= audio.size(); i += 256)
    tracker.PushAudio(audio.data() + i);
  EXPECT_NEAR(tracker.CurrentTempo(), 120.0, 2.0);
}
} // namespace

namespace
{
// Drums straight at the analysis rate, hop by hop, into `trackers` alike.
template <typename Each>
void PushAnalysisHops(const std::vector<double>& audio, Each&& each)
{
  // Only whole hops are pushed; a trailing partial hop is dropped.
  for (size_t i = 0; i + BeatTracker::kAnalysisHop <= audio.size(); i += BeatTracker::kAnalysisHop)
    each(audio.data() + i);
}
} // namespace

// A spread estimate takes the onsets of its beat's hop and gives, kEstimateStages hops later,
// exactly the tempo the estimate made at once on that hop gives.
TEST(BeatTrackerSpread, EstimateAppliesAFixedNumberOfHopsAfterItsBeatWithTheSameResult)
{
  const auto audio = tempotest::DrumPattern(137.0, BeatTracker::kAnalysisRate, 4.0);
  auto spread = BeatTracker::CreateForAnalysis();
  auto atOnce = BeatTracker::CreateForAnalysis();
  atOnce->SetSpreadEstimates(false);
  int hop = 0, beatHop = -1;
  double expected = 0.0, before = 0.0;
  PushAnalysisHops(audio, [&](const double* samples) {
    // Once the beat hop is found the rest of the audio is skipped, so both trackers stop on that
    // hop.
    if (beatHop >= 0)
      return;
    spread->PushAudio(samples);
    atOnce->PushAudio(samples);
    ++hop;
    // The first due beat whose at-once estimate moves the tempo off the seed 120 marks the hop to
    // follow.
    if (atOnce->IsBeatDue() && atOnce->CurrentTempo() != 120.0)
    {
      beatHop = hop;
      expected = atOnce->CurrentTempo();
      before = spread->CurrentTempo();
    }
  });
  ASSERT_GT(beatHop, 0) << "no estimate moved the tempo";
  ASSERT_TRUE(spread->IsBeatDue());
  // The spread tracker goes on hearing the audio; the result lands on the last stage.
  size_t pos = static_cast<size_t>(beatHop) * BeatTracker::kAnalysisHop;
  // The spread tracker keeps its old tempo through kEstimateStages further hops and takes the
  // at-once value after the last one.
  for (int stage = 1; stage <= BeatTracker::kEstimateStages; ++stage, pos += BeatTracker::kAnalysisHop)
  {
    EXPECT_TRUE(spread->IsEstimatePending()) << stage;
    EXPECT_EQ(spread->CurrentTempo(), before) << stage;
    spread->PushAudio(audio.data() + pos);
  }
  EXPECT_FALSE(spread->IsEstimatePending());
  EXPECT_EQ(spread->CurrentTempo(), expected);
}

// A processing reset clears the tracker in place: afterwards it follows the audio exactly as
// a new tracker does.
TEST(BeatTrackerReset, ResetTrackerBehavesAsANewOne)
{
  const auto drums = tempotest::DrumPattern(96.0, BeatTracker::kAnalysisRate, 3.0);
  const auto clicks = tempotest::ClickTrack(141.0, BeatTracker::kAnalysisRate, 6.0);
  auto used = BeatTracker::CreateForAnalysis();
  PushAnalysisHops(drums, [&](const double* s) { used->PushAudio(s); });
  used->LockTempo(90.0);
  // Reset must also drop these waiting 17 samples, the lock and the drums' history, or the clicks
  // would be framed differently from a fresh tracker.
  used->PushAudio(drums.data(), 17); // a partial hop waiting
  used->Reset();
  auto fresh = BeatTracker::CreateForAnalysis();
  EXPECT_EQ(used->CurrentTempo(), 120.0);
  EXPECT_FALSE(used->IsTempoLocked());
  PushAnalysisHops(clicks, [&](const double* s) {
    used->PushAudio(s);
    fresh->PushAudio(s);
  });
  EXPECT_EQ(used->CurrentTempo(), fresh->CurrentTempo());
  EXPECT_EQ(used->BeatPeriod(), fresh->BeatPeriod());
  EXPECT_EQ(used->BeatCountdown(), fresh->BeatCountdown());
  EXPECT_EQ(used->LastScore(), fresh->LastScore());
  for (int i = 0; i < fresh->OnsetBufferLength(); ++i)
    ASSERT_EQ(used->OnsetAt(i), fresh->OnsetAt(i)) << i;
  // Beyond matching a fresh tracker, the reset one must actually find the clicks' 141 BPM.
  EXPECT_NEAR(fresh->CurrentTempo(), 141.0, 1.0);
}
