#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Converts a mono stream at any host rate to the tracker's fixed analysis rate, so the tracker
// hears the same signal whatever rate the host runs at. Halving stages bring the rate below
// 44.1 kHz, then one polyphase windowed-sinc stage lands exactly on the analysis rate. The
// output positions are kept as exact fractions, so the output depends only on the input
// samples, never on how they were split into calls.
//
// Threading: construction allocates (every table at its largest size); Configure and Process
// never allocate and run on one thread at a time (Configure between blocks).
class AnalysisResampler
{
public:
  static constexpr int kMinRate = 4000;
  static constexpr int kMaxRate = 768000;
  // The largest output count one Process call of `count` input samples can give.
  static constexpr int MaxOutput(int count, int outputRate)
  {
    return static_cast<int>(static_cast<int64_t>(count) * outputRate / kMinRate + 2);
  }

  explicit AnalysisResampler(int outputRate);

  // Sets the input rate and clears the stream. False for a rate outside kMinRate..kMaxRate
  // (nothing is then produced until a valid rate is set). The filter is rebuilt only when the
  // rate changes.
  bool Configure(int inputRate);
  // Clears the stream, keeping the rate.
  void Reset();

  bool IsReady() const { return mInputRate > 0; }
  int OutputRate() const { return mOutputRate; }
  int HalvingStages() const { return mStages; }
  int Taps() const { return 2 * mHalfTaps; }

  // Converts `count` samples; writes at most MaxOutput(count) samples to `out` and returns how
  // many it wrote.
  int Process(const double* in, int count, double* out);

private:
  static constexpr int kMaxStages = 5;     // 768 kHz / 2^5 = 24 kHz
  static constexpr int kHalfBandTaps = 15; // odd; every second coefficient but the centre is 0
  static constexpr int kPhases = 256;      // sub-sample positions of the windowed-sinc stage
  static constexpr int kMaxHalfTaps = 28;
  static constexpr int kChunk = 256;

  struct HalfBand
  {
    std::array<double, kHalfBandTaps - 1> history{}; // the last samples, oldest first
    bool odd = false;
  };

  void BuildPolyphase();
  // Halves the rate of `count` samples in place; returns how many remain.
  int HalveInPlace(HalfBand& stage, double* samples, int count) const;
  // Runs the windowed-sinc stage over `count` samples; returns how many outputs it wrote.
  int FinalStage(const double* samples, int count, double* out);

  int mOutputRate;
  int mInputRate = 0;
  int mStages = 0;
  int mHalfTaps = 0;
  std::array<double, kHalfBandTaps> mHalfBand{};
  std::array<HalfBand, kMaxStages> mHalfBands{};
  std::vector<double> mPolyphase;    // (kPhases + 1) rows of 2 x kMaxHalfTaps coefficients
  std::vector<double> mLine;         // the last 2 x mHalfTaps samples, oldest first
  // Position of the next output: `mAhead` samples after the newest centre sample, plus
  // mPhaseNum / mPhaseDen of one.
  int64_t mPhaseNum = 0;
  int64_t mPhaseDen = 1;
  int64_t mPhaseStep = 0;
  // The step split into whole samples and a remainder, and the polyphase row of the next
  // output kept as a quotient and remainder, so no output needs a division.
  int64_t mStepWhole = 0;
  int64_t mStepRem = 0;
  int64_t mRowStep = 0;
  int64_t mRowStepRem = 0;
  int64_t mRow = 0;
  int64_t mRowRem = 0;
  int mAhead = 0;
};
