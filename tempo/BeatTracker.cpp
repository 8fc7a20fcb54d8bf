/*
 * Tracks beats and tempo from audio pushed in hops, or from onset values pushed directly. Each hop
 * becomes one onset value that enters a history of onsets and a history of cumulative beat scores.
 * A countdown forecasts the next beat from the scores, and at each predicted beat the tempo is
 * estimated: the onset history is resampled to kResampledLength points with libsamplerate,
 * autocorrelated and passed through the tempo model. That estimate runs in one hop or, with
 * spreading on, one stage per following hop. Setup runs Init, ConfigureHop, AllocateHistory, then
 * SeedHistory; Reset re-seeds within the existing allocation.
 */
#include "BeatTracker.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>

#include <samplerate.h>

#include "PortableMath.h"

namespace
{
constexpr int kDefaultHop = 512;
constexpr int kDefaultFrame = 1024;
constexpr int kDefaultSampleRate = 44100;
// Hops counted down before the first forecast after a reset.
constexpr int kFirstForecast = 10;
// Added to every onset magnitude, so the history never holds an exact zero.
constexpr double kOnsetFloor = 0.0001;
} // namespace

// ---- configuration -------------------------------------------------------------------------

bool BeatTracker::IsValidConfig(int hop, int sampleRate)
{
  // For example, at 44100 Hz the hop may reach 33075 samples, if kMaxHop allows it.
  return sampleRate >= 1 && sampleRate <= kMaxSampleRate && hop >= 2 && hop <= kMaxHop &&
         static_cast<double>(hop) <= 0.75 * static_cast<double>(sampleRate);
}

bool BeatTracker::IsValidConfig(int hop, int frameSize, int sampleRate)
{
  return IsValidConfig(hop, sampleRate) && OnsetDetector::IsValidConfig(hop, frameSize);
}

bool BeatTracker::IsValidConfig(int hop, int frameSize, int sampleRate, int historySamples)
{
  // historySamples / hop is the onset history length in hops, which must lie in 2..kMaxHop.
  return IsValidConfig(hop, frameSize, sampleRate) && historySamples / hop >= 2 && historySamples / hop <= kMaxHop;
}

std::unique_ptr<BeatTracker> BeatTracker::Create(int hop, int sampleRate)
{
  if (!IsValidConfig(hop, sampleRate))
    return nullptr;
  return std::make_unique<BeatTracker>(hop, sampleRate);
}

std::unique_ptr<BeatTracker> BeatTracker::CreateForAnalysis()
{
  auto tracker = std::make_unique<BeatTracker>(kAnalysisHop, 2 * kAnalysisHop, kAnalysisRate, kAnalysisHistory);
  tracker->SetSpreadEstimates(true);
  // Its conversion is always 1024 onsets to 512 points, an exact halving. The fastest sinc
  // converter does it in 92 us instead of the best one's 673 us, with the same tempo to within
  // 0.05 BPM on every test loop; the best one would be the larger part of the tracker's cost.
  int error = 0;
  // The converter from Init is replaced only if the faster one is created; otherwise the first
  // stays.
  if (SRC_STATE* fastest = src_new(SRC_SINC_FASTEST, 1, &error))
  {
    src_delete(tracker->mResampler);
    tracker->mResampler = fastest;
  }
  return tracker;
}

BeatTracker::Config BeatTracker::CheckedConfig(int hop, int frameSize, int sampleRate, int historySamples)
{
  if (IsValidConfig(hop, frameSize, sampleRate, historySamples))
    return {hop, frameSize, sampleRate, historySamples};
  // With asserts compiled out, an invalid request quietly gets the defaults below.
  assert(!"BeatTracker: invalid hop, frame size, sample rate or history");
  return {kDefaultHop, kDefaultFrame, kDefaultSampleRate, kHistorySamples};
}

// The frame is twice the hop, unless doubling would overflow an int, when the hop itself is passed
// on.
BeatTracker::BeatTracker(int hop, int sampleRate)
  : BeatTracker(CheckedConfig(hop, hop <= INT_MAX / 2 ? 2 * hop : hop, sampleRate, kHistorySamples))
{
}

BeatTracker::BeatTracker(int hop, int frameSize, int sampleRate)
  : BeatTracker(CheckedConfig(hop, frameSize, sampleRate, kHistorySamples))
{
}

BeatTracker::BeatTracker(int hop, int frameSize, int sampleRate, int historySamples)
  : BeatTracker(CheckedConfig(hop, frameSize, sampleRate, historySamples))
{
}

BeatTracker::BeatTracker()
  : BeatTracker(Config{kDefaultHop, kDefaultFrame, kDefaultSampleRate, kHistorySamples})
{
}

BeatTracker::BeatTracker(const Config& config)
  : mOnsetDetector(config.hop, config.frameSize, OnsetDetector::kComplexSpectralDifferenceHwr,
                   OnsetDetector::kHanning)
  , mSampleRateHz(config.sampleRate)
  , mHistorySamples(config.historySamples)
{
  Init(config.hop);
}

BeatTracker::~BeatTracker()
{
  if (mResampler)
    src_delete(mResampler);
}

void BeatTracker::ResetEstimates()
{
  mForecastCountdown = kFirstForecast;
  // -1 means no beat is pending; a beat fires only when this reaches 0.
  mBeatCountdown = -1;
  mBeatDue = false;
  mTightness = 5.0;
  mAlpha = 0.9;
  mSeedTempo = 120.0;
  mTempoEstimate = 120.0;
  mTempoLocked = false;
  mLastScore = 0.0;
}

void BeatTracker::Init(int hop)
{
  ResetEstimates();
  // The factor depends on the rate and the history length, so Reconfigure recomputes it after a
  // rate change.
  mTempoToLag = mSampleRateHz * 60.0 * (kResampledLength / static_cast<double>(mHistorySamples));
  BuildTempoTables();
  ConfigureHop(hop);

  mAcfFftLength = kAcfFftLength;
  mAcfIn.assign(kAcfFftLength, Complex());
  mAcfOut.assign(kAcfFftLength, Complex());
  constexpr int kHalf = kAcfFftLength / 2;
  mAcfTransform.Init(kHalf);
  mAcfTwiddles.assign(kHalf, Complex());
  for (int k = 0; k < kHalf; ++k)
    mAcfTwiddles[k] = Radix2Fft::Twiddle(k, kAcfFftLength);

  // Created once; every conversion resets and reuses it.
  int error = 0;
  // If creation fails this stays null and every estimate is skipped, as StartEstimate and
  // ResampleOnsetBuffer check it.
  mResampler = src_new(SRC_SINC_BEST_QUALITY, 1, &error);
}

void BeatTracker::ConfigureHop(int hop)
{
  mHop = hop;
  mOnsetBufferLength = mHistorySamples / hop;
  // Beat period in hops: 60 / (seconds per hop × BPM). At hop 512, 44100 Hz and 120 BPM: 60 /
  // (0.01161 × 120) = 43.07, rounded to 43.
  mBeatPeriod = std::round(60.0 / ((static_cast<double>(hop) / mSampleRateHz) * mSeedTempo));
  AllocateHistory();
  SeedHistory();
}

void BeatTracker::SeedHistory()
{
  const int L = mOnsetBufferLength;
  mOnsetBuffer.writePos = 0;
  mScoreBuffer.writePos = 0;
  const int period = static_cast<int>(std::round(mBeatPeriod));
  for (int i = 0; i < L; ++i)
  {
    // A click on every period-th hop, such as hops 0, 43, 86 at period 43, gives the score a pulse
    // at the seed tempo to lock onto.
    mOnsetBuffer[i] = (i % period == 0) ? 1.0 : 0.0;
    mScoreBuffer[i] = 0.0;
  }
  BuildScoreWindow();
  // A half-filled hop and any estimate in progress are dropped.
  mHopFifoFill = 0;
  mEstimateStage = 0;
}

void BeatTracker::Reset()
{
  ResetEstimates();
  BuildTempoTables();
  mLockedTempoState.fill(0.0);
  mResampledOnsets.fill(0.0);
  mOnsetDetector.Reset();
  // Hop and rate are unchanged, so the buffers keep their size; only the period returns to the
  // seed tempo.
  mBeatPeriod = std::round(60.0 / ((static_cast<double>(mHop) / mSampleRateHz) * mSeedTempo));
  SeedHistory();
}

void BeatTracker::SetSpreadEstimates(bool spread)
{
  // Pending stages finish before spreading stops, so no estimate is left half done.
  if (!spread)
    FinishEstimate();
  mSpreadEstimates = spread;
}

void BeatTracker::AllocateHistory()
{
  const int L = mOnsetBufferLength;
  // The slowest tempo state has the longest beat period of all that can occur.
  const int maxPeriod = static_cast<int>(std::max(mBeatPeriod, BeatPeriodOfState(0, mHop, mSampleRateHz)));
  mOnsetBuffer.Resize(L);
  mScoreBuffer.Resize(L);
  // 2P + 2 covers every lag from round(2P) back to round(0.5P) back, so later period changes fit
  // without reallocating.
  mScoreWindow.assign(static_cast<size_t>(2 * maxPeriod + 2), 0.0);
  mScoreWindowPeriod = -1.0;
  // The score history followed by up to maxPeriod predicted hops.
  mFuture.assign(static_cast<size_t>(L) + maxPeriod, 0.0);
  mBeatExpectation.assign(static_cast<size_t>(maxPeriod), 0.0);
  mResampleIn.assign(static_cast<size_t>(L), 0.0f);
  mResampleOut.assign(kResampledLength, 0.0f);
  mHopFifo.assign(static_cast<size_t>(mHop), 0.0);
  mHopFifoFill = 0;
}

bool BeatTracker::Reconfigure(int hop, int frameSize, int sampleRate)
{
  if (!IsValidConfig(hop, frameSize, sampleRate))
    return false;
  // The rate is stored first: both the lag factor and the period computed in ConfigureHop read it.
  mSampleRateHz = sampleRate;
  // The lag of a tempo depends on the sample rate; a stale factor would read the wrong lags.
  mTempoToLag = mSampleRateHz * 60.0 * (kResampledLength / static_cast<double>(mHistorySamples));
  mOnsetDetector.Init(hop, frameSize);
  ConfigureHop(hop);
  return true;
}

double BeatTracker::FrameToSeconds(int frame, int hop, int sampleRate)
{
  return FrameToSeconds(static_cast<long>(frame), hop, sampleRate);
}

double BeatTracker::FrameToSeconds(long frame, int hop, int sampleRate)
{
  if (sampleRate <= 0)
    return 0.0;
  return (static_cast<double>(hop) / static_cast<double>(sampleRate)) * static_cast<double>(frame);
}

// ---- pushing -------------------------------------------------------------------------------

void BeatTracker::PushAudio(const double* samples)
{
  if (!samples)
    return;
  Advance(mOnsetDetector.ComputeOnsetSample(samples));
}

void BeatTracker::PushAudio(const double* samples, int count)
{
  if (!samples || count <= 0)
    return;
  while (count > 0)
  {
    // With no partial hop waiting, whole hops are read straight from the caller's array. For hop
    // 512, a call of 1300 samples runs two hops directly and buffers 276; a following call of 300
    // completes a hop with 236 and buffers 64.
    if (mHopFifoFill == 0 && count >= mHop)
    {
      PushAudio(samples);
      samples += mHop;
      count -= mHop;
      continue;
    }
    const int n = std::min(count, mHop - mHopFifoFill);
    std::copy(samples, samples + n, mHopFifo.begin() + mHopFifoFill);
    mHopFifoFill += n;
    samples += n;
    count -= n;
    if (mHopFifoFill == mHop)
    {
      mHopFifoFill = 0;
      PushAudio(mHopFifo.data());
    }
  }
}

void BeatTracker::PushOnsetValue(double value)
{
  Advance(value);
}

void BeatTracker::Advance(double onset)
{
  // A non-finite sample (or one whose square overflows) would poison the onset and score
  // histories for a whole buffer length; count it as silence.
  if (!std::isfinite(onset))
    onset = 0.0;

  mForecastCountdown -= 1;
  // Stops the countdown at INT_MIN when no beat is predicted for a very long time.
  if (mBeatCountdown > INT_MIN)
    mBeatCountdown -= 1;
  mBeatDue = false;

  const double x = std::fabs(onset) + kOnsetFloor;
  mOnsetBuffer.Push(x);
  AccumulateScore(x);

  // Forecasting before the beat check lets a forecast of 0 hops make this same hop a beat.
  if (mForecastCountdown == 0)
    ForecastNextBeat();
  if (mBeatCountdown == 0)
  {
    mBeatDue = true;
    // Beats fall at least half a beat period apart, far more hops than an estimate takes;
    // should one still be pending, it completes first.
    FinishEstimate();
    // Spread: the stages run on the hops that follow, one per hop, starting with the next.
    if (mSpreadEstimates)
      StartEstimate();
    else if (ResampleOnsetBuffer())
      EstimateTempo();
  }
  else if (mEstimateStage > 0)
  {
    RunEstimateStage();
  }
}

// ---- spread estimate -----------------------------------------------------------------------

void BeatTracker::StartEstimate()
{
  const int L = mOnsetBufferLength;
  for (int i = 0; i < L; ++i)
    mResampleIn[i] = static_cast<float>(mOnsetBuffer[i]);
  std::fill(mResampleOut.begin(), mResampleOut.end(), 0.0f);
  mResampleInUsed = 0;
  mResampleOutDone = 0;
  // Stage 1 begins only if the converter exists and resets; otherwise this estimate is skipped.
  mEstimateStage = (mResampler && src_reset(mResampler) == 0) ? 1 : 0;
}

void BeatTracker::RunEstimateStage()
{
  // Stages 1..kResampleStages convert one share each, the next autocorrelates and the one after
  // applies the model, so an estimate spans kResampleStages + 2 hops.
  if (mEstimateStage <= kResampleStages)
  {
    // One share of the conversion: at most 1/kResampleStages of the output points.
    constexpr int kShare = (kResampledLength + kResampleStages - 1) / kResampleStages;
    SRC_DATA data{};
    data.data_in = mResampleIn.data() + mResampleInUsed;
    data.input_frames = mOnsetBufferLength - mResampleInUsed;
    data.data_out = mResampleOut.data() + mResampleOutDone;
    data.output_frames = std::min(kShare, kResampledLength - mResampleOutDone);
    data.end_of_input = 1;
    data.src_ratio = static_cast<double>(kResampledLength) / mOnsetBufferLength;
    if (data.output_frames > 0 && src_process(mResampler, &data) != 0)
    {
      mEstimateStage = 0; // a failed conversion skips the estimate, as at once
      return;
    }
    mResampleInUsed += static_cast<int>(data.input_frames_used);
    mResampleOutDone += static_cast<int>(data.output_frames_gen);
    // Points the converter never produced keep the zeros written in StartEstimate.
    if (mEstimateStage == kResampleStages)
      for (int i = 0; i < kResampledLength; ++i)
        mResampledOnsets[i] = mResampleOut[i];
  }
  else if (mEstimateStage == kResampleStages + 1)
  {
    SubtractLocalMean(mResampledOnsets.data(), kResampledLength);
    AutocorrelateOnsets(mResampledOnsets.data());
  }
  else
  {
    ApplyTempoModel();
    mEstimateStage = 0;
    return;
  }
  ++mEstimateStage;
}

void BeatTracker::FinishEstimate()
{
  while (mEstimateStage > 0)
    RunEstimateStage();
}

// ---- score and prediction ------------------------------------------------------------------

void BeatTracker::BuildScoreWindow()
{
  const double P = mBeatPeriod;
  const int L = mOnsetBufferLength;
  const int start = static_cast<int>(L - std::round(2.0 * P));
  const int end = static_cast<int>(L - std::round(0.5 * P));
  const int length = std::min(end - start + 1, static_cast<int>(mScoreWindow.size()));
  // v runs from -2P up to -0.5P; log(-v / P) is 0 one period back, so the weight peaks there. With
  // P = 43 and tightness 5, the weight two periods back is exp(-0.5 × (5 ln 2)^2) ≈ 0.0025.
  double v = P * -2.0;
  for (int i = 0; i < length; ++i, v += 1.0)
  {
    const double t = mTightness * pmath::Log(-v / P);
    mScoreWindow[i] = pmath::Exp(-0.5 * t * t);
  }
  // A negative span, possible with a short history, gives an empty window.
  mScoreWindowLength = std::max(length, 0);
  mScoreWindowPeriod = P;
}

void BeatTracker::AccumulateScore(double onset)
{
  // Rebuilt only when the period differs from the one the window was built for.
  if (mScoreWindowPeriod != mBeatPeriod)
    BuildScoreWindow();

  const double P = mBeatPeriod;
  const int L = mOnsetBufferLength;
  const int start = static_cast<int>(L - std::round(2.0 * P));
  const int end = std::min(static_cast<int>(L - std::round(0.5 * P)), start + mScoreWindowLength - 1);
  // At high sample rates two beat periods reach further back than the history holds.
  double m = 0.0;
  // The window may begin before the history; skipping negative k keeps k - start as the lag index.
  for (int k = std::max(start, 0); k <= end; ++k)
  {
    const double product = mScoreBuffer[k] * mScoreWindow[k - start];
    if (product > m)
      m = product;
  }

  // With alpha 0.9, the new onset adds 10% and the best earlier score weighted by lag adds 90%.
  const double score = (1.0 - mAlpha) * onset + mAlpha * m;
  mLastScore = score;
  mScoreBuffer.Push(score);
}

void BeatTracker::ForecastNextBeat()
{
  if (mScoreWindowPeriod != mBeatPeriod)
    BuildScoreWindow();

  const double P = mBeatPeriod;
  const int L = mOnsetBufferLength;
  const int beats = std::min(static_cast<int>(P), static_cast<int>(mBeatExpectation.size()));

  // The score history is extended by up to one period of hops that assume no new onsets, each the
  // best weighted earlier score.
  for (int i = 0; i < L; ++i)
    mFuture[i] = mScoreBuffer[i];

  const double h = 0.5 * P;
  for (int i = 0; i < beats; ++i)
  {
    const double d = (i + 1) - h;
    // Expectation of the next beat: a Gaussian centred half a period ahead, with a width of half a
    // period.
    mBeatExpectation[i] = pmath::Exp(-(d * d) / (2.0 * h * h));
  }

  const double back = std::round(2.0 * P);
  const double near = std::round(0.5 * P);
  for (int i = L; i < L + beats; ++i)
  {
    const int a = static_cast<int>(i - back);
    const int b = std::min(static_cast<int>(i - near), a + mScoreWindowLength - 1);
    double m = 0.0;
    for (int j = std::max(a, 0); j <= b; ++j)
    {
      const double product = mFuture[j] * mScoreWindow[j - a];
      if (product > m)
        m = product;
    }
    mFuture[i] = m;
  }

  double best = 0.0;
  for (int k = 0; k < beats; ++k)
  {
    const double weighted = mFuture[L + k] * mBeatExpectation[k];
    // Strictly greater: ties keep the earliest hop, and if every weight is 0 the countdown keeps
    // its old value.
    if (weighted > best)
    {
      best = weighted;
      mBeatCountdown = k;
    }
  }

  // Without a predicted beat the countdown keeps an old, possibly negative value; predicting
  // again from it must still happen in the future, or no prediction would ever come again.
  const double next = near + mBeatCountdown;
  // For P = 43: near = 22, and a beat 10 hops ahead brings the next forecast in 32 hops.
  mForecastCountdown = next >= 1.0 ? static_cast<int>(next) : static_cast<int>(std::max(near, 1.0));
}

bool BeatTracker::ResampleOnsetBuffer()
{
  const int L = mOnsetBufferLength;
  for (int i = 0; i < L; ++i)
    mResampleIn[i] = static_cast<float>(mOnsetBuffer[i]);
  // A conversion may deliver slightly fewer points than asked for; the rest reads as zero.
  std::fill(mResampleOut.begin(), mResampleOut.end(), 0.0f);
  mResampledOnsets.fill(0.0);
  if (!mResampler || src_reset(mResampler) != 0)
    return false;

  SRC_DATA data{};
  data.data_in = mResampleIn.data();
  data.input_frames = L;
  data.data_out = mResampleOut.data();
  // The ratio maps the whole history, whatever its length, onto kResampledLength points.
  data.output_frames = kResampledLength;
  data.end_of_input = 1;
  data.src_ratio = static_cast<double>(kResampledLength) / L;
  if (src_process(mResampler, &data) != 0)
    return false;

  for (int i = 0; i < kResampledLength; ++i)
    mResampledOnsets[i] = mResampleOut[i];
  return true;
}

void BeatTracker::LoadResampledOnsets(const double* values)
{
  // values must hold kResampledLength entries; null leaves the onsets unchanged.
  if (values)
    std::copy(values, values + kResampledLength, mResampledOnsets.begin());
}

void BeatTracker::ForceTempo(double tempo)
{
  // Not a number, infinite, zero or negative: the state is left untouched.
  if (!(std::isfinite(tempo) && tempo > 0.0))
    return;
  // Folded by octaves into 80..160: 400 gives 200, then 100; 50 gives 100.
  while (tempo > 160.0)
    tempo = tempo * 0.5;
  while (tempo < 80.0)
    tempo = tempo + tempo;

  // Two BPM per state: 100 BPM is state 10, 160 BPM is state 40.
  const int idx = static_cast<int>(std::round((tempo - 80.0) * 0.5));
  mPrevTempoState.fill(0.0);
  mPrevTempoState[idx] = 1.0;

  // At hop 512, 44100 Hz and 100 BPM: 60 / 1.161 = 51.7, so b = 52.
  const int b = static_cast<int>(std::round(60.0 / ((static_cast<double>(mHop) / mSampleRateHz) * tempo)));
  int f = 1;
  for (int n = mOnsetBufferLength - 1; n >= 0; --n)
  {
    // The newest hop and every b-th hop before it get 150, the rest 10, in both histories.
    const double value = (f == 1) ? 150.0 : 10.0;
    mScoreBuffer[n] = value;
    mOnsetBuffer[n] = value;
    f = (f + 1 <= b) ? f + 1 : 1;
  }

  // Marks the newest hop as a beat; the next forecast comes about half a beat period later, 26
  // hops for b = 52.
  mBeatCountdown = 0;
  mForecastCountdown = static_cast<int>(std::round(b * 0.5));
}
