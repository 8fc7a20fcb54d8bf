// Long-running behaviour of the beat tracker on synthesised music: tempo accuracy on click
// tracks and drum patterns, and no heap allocation while audio is pushed.

#include "BeatTracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include "TempoSignals.h"

// Counts heap allocations made by the thread that armed the counter, at the C allocator so
// that the resampler's allocations count as well as operator new's. Interposing malloc does
// not mix with the sanitizers' own allocators, so only plain builds count.
namespace
{
thread_local bool tCounting = false;
thread_local long tAllocations = 0;
} // namespace

#ifdef TEMPO_COUNT_ALLOCATIONS
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);

void* malloc(size_t size)
{
  if (tCounting)
    ++tAllocations;
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size)
{
  if (tCounting)
    ++tAllocations;
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size)
{
  if (tCounting)
    ++tAllocations;
  return __libc_realloc(p, size);
}
}
#endif

namespace
{
struct AccuracyCase
{
  int rate;
  double bpm;
  bool drums;
};

// Half a minute of audio through consecutive hops of 256 samples, the hop of a host block of
// 512. That hop keeps the whole-hops-per-beat quantisation of the estimate well under 1 BPM
// across 90..150 BPM at both rates, so the bound measures detection, not quantisation.
double FinalTempo(const AccuracyCase& c)
{
  constexpr int kHop = 256;
  const auto audio = c.drums ? tempotest::DrumPattern(c.bpm, c.rate, 30.0) : tempotest::ClickTrack(c.bpm, c.rate, 30.0);
  auto tracker = BeatTracker::Create(kHop, c.rate);
  for (size_t i = 0; i + kHop <= audio.size(); i += kHop)
    tracker->PushAudio(audio.data() + i);
  return tracker->CurrentTempo();
}

TEST(BeatTrackerAccuracy, ClickTracksAndDrumPatternsWithinTwoBpm)
{
  std::vector<AccuracyCase> cases;
  for (int rate : {44100, 48000})
    for (double bpm : {90.0, 100.0, 120.0, 128.0, 135.0, 150.0})
      for (bool drums : {false, true})
        cases.push_back({rate, bpm, drums});

  std::vector<double> results(cases.size(), 0.0);
  std::atomic<size_t> next{0};
  const unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w)
    threads.emplace_back([&] {
      for (size_t i = next++; i < cases.size(); i = next++)
        results[i] = FinalTempo(cases[i]);
    });
  for (auto& t : threads)
    t.join();

  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_NEAR(results[i], cases[i].bpm, 2.0)
      << (cases[i].drums ? "drums" : "clicks") << " at " << cases[i].bpm << " BPM, " << cases[i].rate << " Hz";
}

// The reported value at 120 BPM is the quantised state, 43 hops of 512 at 44.1 kHz.
TEST(BeatTrackerAccuracy, ClickTrackAt120ReportsTheQuantisedTempoOf120)
{
  const auto audio = tempotest::ClickTrack(120.0, 44100, 12.0);
  BeatTracker tracker(512, 44100);
  for (size_t i = 0; i + 512 <= audio.size(); i += 512)
    tracker.PushAudio(audio.data() + i);
  EXPECT_NEAR(tracker.CurrentTempo(), 120.185, 5e-4);
}

// Pushing runs in the audio callback: every buffer, the transforms' scratch space and the
// resampler are set up at construction.
TEST(BeatTrackerRealtime, PushingAudioNeverAllocates)
{
#ifndef TEMPO_COUNT_ALLOCATIONS
  GTEST_SKIP() << "allocation counting needs a build without sanitizers";
#endif
  {
    tAllocations = 0;
    tCounting = true;
    std::vector<double> probe(16);
    tCounting = false;
    ASSERT_EQ(tAllocations, 1) << "the allocation counter does not see allocations";
  }
  struct Case
  {
    int hop, rate;
  };
  for (const Case c : {Case{256, 44100}, Case{512, 48000}, Case{300, 44100}, Case{7 * 64, 96000}, Case{64, 192000}})
  {
    auto tracker = BeatTracker::Create(c.hop, c.rate);
    const auto audio = tempotest::DrumPattern(100.0, c.rate, 8.0);
    tAllocations = 0;
    tCounting = true;
    int beats = 0;
    for (size_t i = 0; i + c.hop <= audio.size(); i += c.hop)
    {
      tracker->PushAudio(audio.data() + i);
      beats += tracker->IsBeatDue();
    }
    tracker->PushAudio(audio.data(), 1000);
    tracker->ForceTempo(90.0);
    tracker->LockTempo(95.0);
    tracker->PushAudio(audio.data());
    tCounting = false;
    EXPECT_GT(beats, 0) << "hop " << c.hop << " @ " << c.rate << ": no estimate ran";
    EXPECT_EQ(tAllocations, 0) << "hop " << c.hop << " @ " << c.rate;
  }
}
} // namespace
