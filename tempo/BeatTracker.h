#pragma once

#include <array>
#include <complex>
#include <memory>
#include <vector>

#include "CircularBuffer.h"
#include "OnsetDetector.h"
#include "Radix2Fft.h"

struct SRC_STATE_tag;

// Listens to mono audio one hop at a time and keeps a running tempo estimate in BPM: onset
// detection, a cumulative beat score, beat prediction and, at each predicted beat, a tempo
// estimate from a 41-state model (80 to 160 BPM in steps of 2).
//
// Threading: construction, Reconfigure and destruction allocate or free and belong outside
// the audio thread. PushAudio, PushOnsetValue, CurrentTempo, ForceTempo, LockTempo and
// UnlockTempo are real-time safe (no allocation, no locks); one thread drives an instance.
class BeatTracker
{
public:
  static constexpr int kNumTempoStates = 41;
  static constexpr int kResampledLength = 512;
  static constexpr int kCombLength = 128;
  static constexpr int kAcfFftLength = 1024;
  static constexpr int kHistorySamples = 262144;
  static constexpr int kMaxHop = kHistorySamples / 2;
  static constexpr int kMaxSampleRate = 768000;

  // The analysis the plug-in runs, whatever the host's rate and block size: the mono mix at
  // a quarter of 44.1 kHz in hops of 64 samples (5.8 ms), a frame of 128 and a history of the
  // same 5.94 s the model's constants were made for at 44.1 kHz.
  static constexpr int kAnalysisRate = 11025;
  static constexpr int kAnalysisHop = 64;
  static constexpr int kAnalysisHistory = 65536;
  // Hops over which a spread estimate runs; its result applies this many hops after its beat.
  static constexpr int kResampleStages = 8;
  static constexpr int kEstimateStages = kResampleStages + 2;

  // A usable configuration: 2 <= hop <= 131072, hop <= 0.75 x sample rate and
  // 1 <= sample rate <= kMaxSampleRate. Outside it the arithmetic divides by zero, builds an
  // empty history or asks the resampler for a ratio it does not support.
  static bool IsValidConfig(int hop, int sampleRate);
  static bool IsValidConfig(int hop, int frameSize, int sampleRate);
  // The history must hold at least two hops and at most 131072 of them.
  static bool IsValidConfig(int hop, int frameSize, int sampleRate, int historySamples);

  // The checked way to make a tracker: nullptr for an invalid configuration.
  static std::unique_ptr<BeatTracker> Create(int hop, int sampleRate);
  // The plug-in's tracker: the fixed analysis above, with estimates spread over hops.
  static std::unique_ptr<BeatTracker> CreateForAnalysis();

  // Frame of twice the hop. An invalid configuration asserts in debug builds and falls back
  // to hop 512, frame 1024, 44100 Hz otherwise; prefer Create.
  BeatTracker(int hop, int sampleRate);
  BeatTracker(int hop, int frameSize, int sampleRate);
  // History of `historySamples` samples instead of 262144; the tempo model's lags follow it.
  BeatTracker(int hop, int frameSize, int sampleRate, int historySamples);
  BeatTracker();
  ~BeatTracker();

  BeatTracker(const BeatTracker&) = delete;
  BeatTracker& operator=(const BeatTracker&) = delete;

  // Consumes exactly HopLength() samples and advances the tracker by one hop.
  void PushAudio(const double* samples);
  // Consumes any number of samples: they are gathered into hops and each complete hop is
  // analysed as above, so consecutive calls of any size see the same audio stream.
  void PushAudio(const double* samples, int count);
  // Advances by one hop from a caller-supplied onset value instead of audio.
  void PushOnsetValue(double value);

  double CurrentTempo() const { return mTempoEstimate; }
  bool IsBeatDue() const { return mBeatDue; }
  int HopLength() const { return mHop; }
  double LastScore() const { return mLastScore; }

  static double FrameToSeconds(int frame, int hop, int sampleRate);
  static double FrameToSeconds(long frame, int hop, int sampleRate);

  // Back to the state of a new tracker of the same configuration, allocating nothing.
  void Reset();

  // Off (the default): the tempo is re-estimated on the hop its beat falls on. On: that hop
  // only takes a copy of the onset history, and the conversion and the tempo model run in
  // kEstimateStages slices on the hops that follow, the result applying on the last of them.
  // Every hop then carries a bounded share of the work, and the hop the result applies on
  // depends only on the audio.
  void SetSpreadEstimates(bool spread);
  bool IsEstimatePending() const { return mEstimateStage > 0; }

  // New sizes and sample rate; the tempo model and countdowns are kept. Allocates. Returns
  // false and changes nothing for an invalid configuration.
  bool Reconfigure(int hop, int frameSize, int sampleRate);

  // Restarts the beat grid at a tempo folded into 80..160 BPM. Ignored unless the tempo is
  // finite and positive.
  void ForceTempo(double tempo);
  // Keeps estimates near a tempo folded into 80..160 BPM. Ignored unless the tempo is finite
  // and positive.
  void LockTempo(double tempo);
  void UnlockTempo() { mTempoLocked = false; }

  // Steps of a push, callable on their own. ResampleOnsetBuffer returns false when the
  // conversion failed; the resampled points are then all zero.
  void ForecastNextBeat();
  bool ResampleOnsetBuffer();
  void EstimateTempo();

  // Replaces the resampled onset points that EstimateTempo reads next (512 values).
  void LoadResampledOnsets(const double* values);

  // Tempo-model helpers, pure functions of their arguments.
  static void SubtractLocalMean(double* values, int count);
  static void ScaleToUnitSum(double* values, int count);
  static double MeanOf(const double* values, int start, int end);
  // Beat period in whole hops of tempo state `state` (80 + 2 x state BPM).
  static double BeatPeriodOfState(int state, int hop, int sampleRate);
  // Tempo in BPM of a beat period in hops.
  static double TempoOfBeatPeriod(double beatPeriod, int hop, int sampleRate);
  // Tempo of state `state` refined from the autocorrelation peaks at the multiples of its
  // beat lag; the state's own tempo (80 + 2 x state) where no peak stands out.
  double RefinedTempo(int state) const;

  // Inspection, for diagnostics and tests.
  int OnsetBufferLength() const { return mOnsetBufferLength; }
  double BeatPeriod() const { return mBeatPeriod; }
  double OnsetAt(int logical) const { return mOnsetBuffer[logical]; }
  double ScoreAt(int logical) const { return mScoreBuffer[logical]; }
  int BeatCountdown() const { return mBeatCountdown; }
  int ForecastCountdown() const { return mForecastCountdown; }
  bool IsTempoLocked() const { return mTempoLocked; }
  const std::array<double, kResampledLength>& ResampledOnsets() const { return mResampledOnsets; }
  const std::array<double, kCombLength>& CombOutput() const { return mCombOutput; }
  const std::array<double, kCombLength>& RayleighWeights() const { return mRayleighWeights; }
  const std::array<double, kNumTempoStates>& TempoObservation() const { return mTempoObservation; }
  const std::array<double, kNumTempoStates>& TempoState() const { return mTempoState; }
  const std::array<double, kNumTempoStates>& PrevTempoState() const { return mPrevTempoState; }
  const std::array<double, kNumTempoStates>& LockedTempoState() const { return mLockedTempoState; }
  double TransitionWeight(int from, int to) const { return mTransitionMatrix[from][to]; }
  OnsetDetector& Detector() { return mOnsetDetector; }

private:
  using Complex = std::complex<double>;

  struct Config
  {
    int hop;
    int frameSize;
    int sampleRate;
    int historySamples;
  };
  static Config CheckedConfig(int hop, int frameSize, int sampleRate, int historySamples);
  explicit BeatTracker(const Config& config);

  void Init(int hop);
  void ConfigureHop(int hop);
  // Sizes every buffer whose length depends on hop and sample rate, for the longest beat
  // period that can occur, so no push ever allocates.
  void AllocateHistory();
  // The counters, tempo and lock a new or reset tracker starts from.
  void ResetEstimates();
  void BuildTempoTables();
  void BuildScoreWindow();
  void Advance(double onset);
  void SeedHistory();
  void StartEstimate();
  void RunEstimateStage();
  void FinishEstimate();
  void ApplyTempoModel();
  void AccumulateScore(double onset);
  void AutocorrelateOnsets(const double* values);
  void ApplyCombFilterBank();
  double CombAtLag(int lag) const;

  OnsetDetector mOnsetDetector;
  CircularBuffer mOnsetBuffer;
  CircularBuffer mScoreBuffer;
  std::array<double, kResampledLength> mResampledOnsets{};
  std::array<double, kResampledLength> mAutocorrelation{};
  std::array<double, kCombLength> mRayleighWeights{};
  std::array<double, kCombLength> mCombOutput{};
  std::array<double, kNumTempoStates> mTempoObservation{};
  std::array<double, kNumTempoStates> mTempoState{};
  std::array<double, kNumTempoStates> mPrevTempoState{};
  std::array<double, kNumTempoStates> mLockedTempoState{};
  std::array<std::array<double, kNumTempoStates>, kNumTempoStates> mTransitionMatrix{};
  double mTightness = 5.0;
  double mAlpha = 0.9;
  double mBeatPeriod = 0.0;
  double mSeedTempo = 120.0;
  double mTempoEstimate = 120.0;
  double mLastScore = 0.0;
  double mTempoToLag = 0.0;
  int mForecastCountdown = 10;
  int mBeatCountdown = -1;
  int mHop = 0;
  int mOnsetBufferLength = 0;
  bool mTempoLocked = false;
  bool mBeatDue = false;
  int mAcfFftLength = kAcfFftLength;
  int mSampleRateHz = 0;
  int mHistorySamples = kHistorySamples;
  // The autocorrelation's input and output are real: both transforms run at half the length,
  // two real points per complex one, joined and split with these twiddles (e^(-2 pi i k / N)).
  Radix2Fft mAcfTransform;
  std::vector<Complex> mAcfIn;
  std::vector<Complex> mAcfOut;
  std::vector<Complex> mAcfTwiddles;

  // Preallocated per-call temporaries.
  std::vector<double> mScoreWindow;     // log-Gaussian window of the current beat period
  int mScoreWindowLength = 0;
  double mScoreWindowPeriod = -1.0;     // beat period the window was built for
  std::vector<double> mFuture;          // score history plus predicted scores
  std::vector<double> mBeatExpectation; // weights of the candidate beat positions
  std::vector<float> mResampleIn;
  std::vector<float> mResampleOut;
  SRC_STATE_tag* mResampler = nullptr;
  std::vector<double> mHopFifo;         // gathers partial hops for PushAudio(samples, count)
  int mHopFifoFill = 0;
  // A spread estimate: its next stage (0 = none pending) and the conversion's progress.
  bool mSpreadEstimates = false;
  int mEstimateStage = 0;
  int mResampleInUsed = 0;
  int mResampleOutDone = 0;
};
