#pragma once

#include <atomic>

#include "ButterworthHighPass.h"
#include "EnvelopeFollower.h"

// Stereo compressor working sample by sample, in place, on the main channels of a
// four-channel slice (main left, main right, sidechain left, sidechain right).
//
// Detector: main or sidechain pair -> Butterworth high-pass -> optional RMS stage -> level
// follower -> soft-knee gain computer; the two gains are linked (the smaller for both) unless
// unlinked. Feed-forward applies the gain of the current sample, feedback the gain of the
// previous sample before detection.
//
// Both channels' detectors run together in vector lanes. Feed-forward computes the gains of a
// chunk of frames together (vectorised log and exp, with AVX where the CPU has it); linked
// channels need only the gain of the louder level. Feedback from the main channels goes frame
// by frame, as each frame waits for the gain of the one before.
//
// Threads:
// - Process runs on the audio thread.
// - Every setter may be called from any thread while audio runs: it only stores the value
//   (relaxed atomics); Process picks the settings up at its start and derives coefficients
//   and the filter's parameters there, so nothing it uses changes during a call.
// - GainReductionDb may be called from any thread.
// - The follower and filter accessors are for the audio thread (and tests) only.
class CompressorEngine
{
public:
  static constexpr double kDbToLinear = 0.1151292546497;     // linear = exp(dB x this)
  static constexpr double kLinearToDb = 8.685889638065037;   // dB = ln(|x|) x this
  static constexpr double kRmsTimeSeconds = 0.0825;
  static constexpr int kInitialSampleRate = 44100;
  static constexpr int kInitialSidechainHz = 20;

  CompressorEngine();
  CompressorEngine(const CompressorEngine&) = delete;
  CompressorEngine& operator=(const CompressorEngine&) = delete;

  void SetThreshold(double dB);
  void SetRatio(double ratio);
  void SetKnee(double knee); // 0 to 1; the knee width in dB is -threshold x knee
  void SetFeedback(bool on);
  void SetRms(bool on);
  void SetExternalSidechain(bool on);
  void SetUnlinked(bool on);
  void SetAttackMs(double ms);
  void SetReleaseMs(double ms);
  // Rate the engine runs at (the host rate times the oversampling factor). Recomputes all
  // follower coefficients; the sidechain filter glides to the rate over 512 samples.
  void SetSampleRate(int rate);
  // Sidechain high-pass cutoff; the filter glides to it over 512 samples.
  void SetSidechainFrequency(int hz);

  // channels[0] and [1] are compressed in place; channels[2] and [3] are read only while the
  // external sidechain is on. Allocates nothing, takes no lock.
  void Process(double* const* channels, int nFrames);

  // Gain reduction of the last Process call in dB (0 or below): channel -1 both channels,
  // 0 left, 1 right; any other channel gives 0.
  double GainReductionDb(int channel) const;

  const EnvelopeFollower& LevelFollower(int channel) const { return mLevelFollower[channel == 1 ? 1 : 0]; }
  const EnvelopeFollower& RmsFollower(int channel) const { return mRmsFollower[channel == 1 ? 1 : 0]; }
  const ButterworthHighPass& SidechainFilter() const { return mSidechainFilter; }

  // Frames the feed-forward path takes at a time: detector levels, then gains, in a scratch
  // area of the engine's own.
  static constexpr int kChunkFrames = 256;

private:
  struct Run; // what one Process call works with

  void ApplySettings();
  template <bool kRms>
  void ProcessFeedForward(const Run& run, int nFrames);
  template <bool kRms>
  void ProcessFeedback(const Run& run, int nFrames);
  void SetLevelAttack(double ms);
  void SetLevelRelease(double ms);

  // Settings, written by any thread.
  std::atomic<double> mAttackMs{100.0};
  std::atomic<double> mReleaseMs{100.0};
  std::atomic<double> mRatio{100.0};
  std::atomic<double> mThresholdDb{100.0};
  std::atomic<double> mKnee{1.0};
  std::atomic<bool> mRms{false};
  std::atomic<bool> mFeedback{false};
  std::atomic<bool> mExternalSidechain{false};
  std::atomic<bool> mUnlinked{false};
  std::atomic<int> mSampleRate{kInitialSampleRate};
  std::atomic<int> mSidechainHz{kInitialSidechainHz};

  // Results, read by any thread.
  std::atomic<double> mMinGain{1.0};
  std::atomic<double> mMinGainL{1.0};
  std::atomic<double> mMinGainR{1.0};

  // Audio-thread state.
  double mLastGainL = 1.0;
  double mLastGainR = 1.0;
  int mAppliedSampleRate = kInitialSampleRate;
  int mAppliedSidechainHz = kInitialSidechainHz;
  double mAppliedAttackMs = 100.0;
  double mAppliedReleaseMs = 100.0;
  EnvelopeFollower mLevelFollower[2];
  EnvelopeFollower mRmsFollower[2];
  ButterworthHighPass mSidechainFilter;
  // Detector levels of both channels, frame by frame (left, right), turned into gains in place.
  double mScratch[2 * kChunkFrames];
};
