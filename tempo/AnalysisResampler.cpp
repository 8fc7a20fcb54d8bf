#include "AnalysisResampler.h"

#include <algorithm>
#include <cmath>

#include "PortableMath.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
// Zero crossings of the windowed-sinc stage on each side of its centre.
constexpr double kZeroCrossings = 6.0;
// Pass band of the windowed-sinc stage, as a share of the lower rate's Nyquist frequency.
constexpr double kPassBand = 0.9;

double Sinc(double x)
{
  return x == 0.0 ? 1.0 : pmath::Sin(kPi * x) / (kPi * x);
}

// Blackman window over [-1, 1].
double Blackman(double x)
{
  if (x <= -1.0 || x >= 1.0)
    return 0.0;
  return 0.42 + 0.5 * pmath::Cos(kPi * x) + 0.08 * pmath::Cos(2.0 * kPi * x);
}
} // namespace

AnalysisResampler::AnalysisResampler(int outputRate)
  : mOutputRate(std::max(outputRate, 1))
  , mPolyphase(static_cast<size_t>(kPhases + 1) * 2 * kMaxHalfTaps, 0.0)
  , mLine(static_cast<size_t>(4 * kMaxHalfTaps), 0.0)
{
  // Half-band low-pass: every second coefficient but the centre is exactly 0.
  const int centre = kHalfBandTaps / 2;
  double sum = 0.0;
  for (int i = 0; i < kHalfBandTaps; ++i)
  {
    const int n = i - centre;
    mHalfBand[i] = (n != 0 && n % 2 == 0) ? 0.0 : 0.5 * Sinc(0.5 * n) * Blackman(static_cast<double>(n) / (centre + 1));
    sum += mHalfBand[i];
  }
  for (double& c : mHalfBand)
    c /= sum;
}

bool AnalysisResampler::Configure(int inputRate)
{
  if (inputRate < kMinRate || inputRate > kMaxRate)
  {
    mInputRate = 0;
    return false;
  }
  if (inputRate != mInputRate)
  {
    mInputRate = inputRate;
    mStages = 0;
    int64_t scale = 1; // the rate entering the windowed-sinc stage is inputRate / scale
    while (mStages < kMaxStages && inputRate >= 4 * static_cast<int64_t>(mOutputRate) * scale)
    {
      ++mStages;
      scale *= 2;
    }
    // One output every inputRate / (outputRate x scale) samples of that stage's input.
    mPhaseDen = static_cast<int64_t>(mOutputRate) * scale;
    mPhaseStep = inputRate;
    mStepWhole = mPhaseStep / mPhaseDen;
    mStepRem = mPhaseStep % mPhaseDen;
    mRowStep = mStepRem * kPhases / mPhaseDen;
    mRowStepRem = mStepRem * kPhases % mPhaseDen;
    BuildPolyphase();
  }
  Reset();
  return true;
}

void AnalysisResampler::BuildPolyphase()
{
  const double stageRate = static_cast<double>(mInputRate) / static_cast<double>(mPhaseDen / mOutputRate);
  const double cutoff = 0.5 * kPassBand * std::min(stageRate, static_cast<double>(mOutputRate)) / stageRate;
  // An even half length: the taps come in fours for the four running sums of FinalStage.
  const int halfTaps = static_cast<int>(std::ceil(kZeroCrossings / (2.0 * cutoff)));
  mHalfTaps = std::min(kMaxHalfTaps, halfTaps + halfTaps % 2);
  const int taps = 2 * mHalfTaps;
  for (int r = 0; r <= kPhases; ++r)
  {
    double* row = mPolyphase.data() + static_cast<size_t>(r) * 2 * kMaxHalfTaps;
    const double phase = static_cast<double>(r) / kPhases;
    double sum = 0.0;
    for (int k = 0; k < taps; ++k)
    {
      const double u = k - mHalfTaps + 1 - phase; // distance from the output position
      row[k] = 2.0 * cutoff * Sinc(2.0 * cutoff * u) * Blackman(u / mHalfTaps);
      sum += row[k];
    }
    for (int k = 0; k < taps; ++k)
      row[k] /= sum; // unity gain at DC in every phase
  }
}

void AnalysisResampler::Reset()
{
  for (HalfBand& stage : mHalfBands)
    stage = HalfBand{};
  std::fill(mLine.begin(), mLine.end(), 0.0);
  mPhaseNum = 0;
  // Row of position mPhaseNum / mPhaseDen, rounded: (mPhaseNum x kPhases + mPhaseDen / 2) / mPhaseDen.
  mRow = (mPhaseDen / 2) / mPhaseDen;
  mRowRem = (mPhaseDen / 2) % mPhaseDen;
  mAhead = mHalfTaps + 1; // the first output sits on the first input sample
}

int AnalysisResampler::HalveInPlace(HalfBand& stage, double* samples, int count) const
{
  // The history and the new samples side by side, so every window is a plain run of memory.
  constexpr int centre = kHalfBandTaps / 2;
  constexpr int kept = kHalfBandTaps - 1;
  double buffer[kept + kChunk];
  std::copy(stage.history.begin(), stage.history.end(), buffer);
  std::copy(samples, samples + count, buffer + kept);
  int written = 0;
  // Every second sample ends a window, counting on from the previous call.
  for (int i = stage.odd ? 1 : 0; i < count; i += 2)
  {
    // Oldest first; the pairs around the centre share their coefficient.
    const double* v = buffer + i;
    static_assert(centre == 7, "the sum below is written out for 15 taps");
    double sum = mHalfBand[7] * v[7];
    sum += mHalfBand[8] * (v[6] + v[8]);
    sum += mHalfBand[10] * (v[4] + v[10]);
    sum += mHalfBand[12] * (v[2] + v[12]);
    sum += mHalfBand[14] * (v[0] + v[14]);
    samples[written++] = sum; // never ahead of the sample read
  }
  if (count % 2 != 0)
    stage.odd = !stage.odd;
  std::copy(buffer + count, buffer + count + kept, stage.history.begin());
  return written;
}

int AnalysisResampler::FinalStage(const double* samples, int count, double* out)
{
  const int taps = 2 * mHalfTaps;
  double buffer[2 * kMaxHalfTaps + kChunk];
  std::copy(mLine.begin(), mLine.begin() + taps, buffer);
  std::copy(samples, samples + count, buffer + taps);
  int written = 0;
  for (int i = 0; i < count; ++i)
  {
    if (--mAhead > 0)
      continue;
    const double* v = buffer + i + 1; // the window ending on sample i, oldest first
    while (mAhead == 0)
    {
      const int64_t row = mRow;
      const double* c = mPolyphase.data() + static_cast<size_t>(row) * 2 * kMaxHalfTaps;
      double sum[4] = {0.0, 0.0, 0.0, 0.0};
      int k = 0;
      for (; k + 8 <= taps; k += 8) // two fours per pass: half the loop overhead
      {
        for (int j = 0; j < 4; ++j)
          sum[j] += c[k + j] * v[k + j];
        for (int j = 0; j < 4; ++j)
          sum[j] += c[k + 4 + j] * v[k + 4 + j];
      }
      for (; k < taps; k += 4)
        for (int j = 0; j < 4; ++j)
          sum[j] += c[k + j] * v[k + j];
      out[written++] = (sum[0] + sum[1]) + (sum[2] + sum[3]);
      int64_t whole = mStepWhole;
      mPhaseNum += mStepRem;
      mRow += mRowStep;
      mRowRem += mRowStepRem;
      if (mRowRem >= mPhaseDen)
      {
        mRowRem -= mPhaseDen;
        ++mRow;
      }
      if (mPhaseNum >= mPhaseDen)
      {
        mPhaseNum -= mPhaseDen;
        ++whole;
        mRow -= kPhases;
      }
      mAhead = static_cast<int>(whole);
    }
  }
  std::copy(buffer + count, buffer + count + taps, mLine.begin());
  return written;
}

int AnalysisResampler::Process(const double* in, int count, double* out)
{
  if (!in || count <= 0 || mInputRate == 0)
    return 0;
  int written = 0;
  double chunk[kChunk];
  for (int start = 0; start < count; start += kChunk)
  {
    int n = std::min(kChunk, count - start);
    std::copy(in + start, in + start + n, chunk);
    for (int s = 0; s < mStages; ++s)
      n = HalveInPlace(mHalfBands[s], chunk, n);
    written += FinalStage(chunk, n, out + written);
  }
  return written;
}
