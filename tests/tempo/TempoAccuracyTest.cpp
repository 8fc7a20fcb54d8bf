// Long-running behaviour of the beat tracker on synthesised music: tempo accuracy on click
// tracks and drum patterns, and no heap allocation while audio is pushed.

#include "AnalysisResampler.h"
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
  int block;
  double bpm;
  bool drums;
};

// The 41 states span one octave, 80 to 160 BPM; a tempo outside it is named by its octave
// inside (70 as 140, 180 as 90), and 160, which state 0 also observes at its half lag, as 80.
double ModelTempo(double bpm)
{
  while (bpm >= 160.0)
    bpm *= 0.5;
  while (bpm < 80.0)
    bpm *= 2.0;
  return bpm;
}

// Ten seconds of audio at the host's rate, in the host's blocks, through the converter to the
// analysis rate and on to the plug-in's tracker: the path of "Detect".
double DetectedTempo(const AccuracyCase& c)
{
  const auto audio = c.drums ? tempotest::DrumPattern(c.bpm, c.rate, 10.0) : tempotest::ClickTrack(c.bpm, c.rate, 10.0);
  AnalysisResampler input(BeatTracker::kAnalysisRate);
  input.Configure(c.rate);
  auto tracker = BeatTracker::CreateForAnalysis();
  std::vector<double> analysis(static_cast<size_t>(AnalysisResampler::MaxOutput(c.block, BeatTracker::kAnalysisRate)));
  for (size_t i = 0; i + c.block <= audio.size(); i += c.block)
    tracker->PushAudio(analysis.data(), input.Process(audio.data() + i, c.block, analysis.data()));
  return tracker->CurrentTempo();
}

TEST(BeatTrackerAccuracy, ClickTracksAndDrumLoopsWithinOneBpmAtEveryRateAndBlockSize)
{
  // Every tempo at every rate; the block sizes take turns (the tracker hears the same hops
  // whatever the blocks, which TempoSync's tests pin down bit for bit).
  const int blocks[] = {32, 64, 512, 4096};
  std::vector<AccuracyCase> cases;
  int turn = 0;
  for (int rate : {44100, 48000, 88200, 96000, 176400, 192000})
    for (double bpm : {70.0, 80.0, 95.0, 110.0, 120.0, 128.0, 140.0, 155.0, 160.0, 170.0, 180.0})
      for (bool drums : {false, true})
        cases.push_back({rate, blocks[turn++ % 4], bpm, drums});

  std::vector<double> results(cases.size(), 0.0);
  std::atomic<size_t> next{0};
  const unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w)
    threads.emplace_back([&] {
      for (size_t i = next++; i < cases.size(); i = next++)
        results[i] = DetectedTempo(cases[i]);
    });
  for (auto& t : threads)
    t.join();

  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_NEAR(results[i], ModelTempo(cases[i].bpm), 1.0)
      << (cases[i].drums ? "drums" : "clicks") << " at " << cases[i].bpm << " BPM, " << cases[i].rate << " Hz, blocks of "
      << cases[i].block;
}

// Beats of 86.13 hops at hop 256 and 44.1 kHz: whole hops per beat would say 120.185.
TEST(BeatTrackerAccuracy, ClickTrackAt120ReadsFinerThanWholeHopsPerBeat)
{
  const auto audio = tempotest::ClickTrack(120.0, 44100, 12.0);
  BeatTracker tracker(256, 44100);
  for (size_t i = 0; i + 256 <= audio.size(); i += 256)
    tracker.PushAudio(audio.data() + i);
  EXPECT_NEAR(tracker.CurrentTempo(), 120.0, 0.15);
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

// The plug-in's path: conversion to the analysis rate, spread estimates, and the in-place reset
// and rate change of a processing reset.
TEST(BeatTrackerRealtime, AnalysisPathAndResetNeverAllocate)
{
#ifndef TEMPO_COUNT_ALLOCATIONS
  GTEST_SKIP() << "allocation counting needs a build without sanitizers";
#endif
  AnalysisResampler input(BeatTracker::kAnalysisRate);
  auto tracker = BeatTracker::CreateForAnalysis();
  std::vector<double> analysis(static_cast<size_t>(AnalysisResampler::MaxOutput(4096, BeatTracker::kAnalysisRate)));
  int beats = 0;
  for (int rate : {48000, 192000, 44100, 8000})
  {
    const auto audio = tempotest::DrumPattern(100.0, rate, 3.0);
    tAllocations = 0;
    tCounting = true;
    input.Configure(rate);
    tracker->Reset();
    for (size_t i = 0; i + 4096 <= audio.size(); i += 4096)
    {
      const int n = input.Process(audio.data() + i, 4096, analysis.data());
      for (int k = 0; k < n; k += BeatTracker::kAnalysisHop)
      {
        tracker->PushAudio(analysis.data() + k, std::min(BeatTracker::kAnalysisHop, n - k));
        beats += tracker->IsBeatDue();
      }
    }
    tCounting = false;
    EXPECT_EQ(tAllocations, 0) << rate;
  }
  EXPECT_GT(beats, 4) << "no estimate ran";
}
} // namespace
