// The tempo model of BeatTracker: adaptive threshold, balanced autocorrelation, comb-filter
// bank and the 41-state tempo update.

#include "BeatTracker.h"

#include <algorithm>
#include <cmath>

#include "PortableMath.h"

namespace
{
constexpr double kRayleighPeakLag = 43.0;
constexpr double kTransitionSpread = 5.0; // standard deviation of a tempo change, in states
constexpr double kSlowestTempo = 80.0;
constexpr double kFastestTempo = 160.0;
} // namespace

void BeatTracker::BuildTempoTables()
{
  const double c = kRayleighPeakLag * kRayleighPeakLag;
  for (int i = 0; i < kCombLength; ++i)
    mRayleighWeights[i] = (i / c) * pmath::Exp(-(static_cast<double>(i) * i) / (2.0 * c));

  mPrevTempoState.fill(1.0);

  const double scale = 1.0 / (std::sqrt(6.2831853) * kTransitionSpread);
  const double spread = 2.0 * kTransitionSpread * kTransitionSpread;
  for (int r = 0; r < kNumTempoStates; ++r)
    for (int k = 0; k < kNumTempoStates; ++k)
      mTransitionMatrix[r][k] = pmath::Exp(-static_cast<double>((k - r) * (k - r)) / spread) * scale;
}

double BeatTracker::BeatPeriodOfState(int state, int hop, int sampleRate)
{
  return std::round(sampleRate * 60.0 / static_cast<double>((2 * state + 80) * hop));
}

double BeatTracker::TempoOfBeatPeriod(double beatPeriod, int hop, int sampleRate)
{
  return 60.0 / ((static_cast<double>(hop) / sampleRate) * beatPeriod);
}

double BeatTracker::MeanOf(const double* values, int start, int end)
{
  if (end - start <= 0)
    return 0.0;
  double sum = 0.0;
  for (int i = start; i < end; ++i)
    sum += values[i];
  return sum / (end - start);
}

void BeatTracker::SubtractLocalMean(double* values, int count)
{
  if (!values || count <= 0 || count > kResampledLength)
    return;
  const int n = count;
  double threshold[kResampledLength];

  const int t = std::min(n, 7);
  for (int i = 0; i <= t && i < n; ++i)
    threshold[i] = MeanOf(values, 1, std::min(n, i + 8));
  for (int i = t + 1; i <= n - 8; ++i)
  {
    double sum = 0.0;
    for (int j = i - 8; j <= i + 6; ++j)
      sum += values[j];
    threshold[i] = sum / 15.0;
  }
  for (int i = std::max(n - 7, 0); i < n; ++i)
    threshold[i] = MeanOf(values, i < 8 ? 1 : i - 7, n);

  for (int i = 0; i < n; ++i)
  {
    const double v = values[i] - threshold[i];
    values[i] = v < 0.0 ? 0.0 : v;
  }
}

void BeatTracker::ScaleToUnitSum(double* values, int count)
{
  if (!values)
    return;
  double sum = 0.0;
  for (int i = 0; i < count; ++i)
    if (values[i] > 0.0)
      sum += values[i];
  if (sum > 0.0)
    for (int i = 0; i < count; ++i)
      values[i] /= sum;
}

void BeatTracker::AutocorrelateOnsets(const double* values)
{
  const int n = mAcfFftLength;
  const int h = n / 2;
  static_assert(kResampledLength <= kAcfFftLength / 2 * 2, "the onsets fit the transform");
  // Forward: even points real, odd points imaginary; the zero padding fills the rest.
  for (int j = 0; j < h; ++j)
  {
    const int i = 2 * j;
    mAcfIn[j] = Complex(i < kResampledLength ? values[i] : 0.0, i + 1 < kResampledLength ? values[i + 1] : 0.0);
  }
  mAcfTransform.Forward(mAcfIn.data(), mAcfOut.data());
  // Power of bins 0..h of the real input: X[k] = E[k] + w^k O[k], E and O from Z[k], Z[h - k].
  double* power = reinterpret_cast<double*>(mAcfIn.data()); // h + 1 values, mAcfIn is free now
  for (int k = 0; k <= h; ++k)
  {
    const Complex a = mAcfOut[k % h];
    const Complex b = std::conj(mAcfOut[(h - k) % h]);
    const Complex even = 0.5 * (a + b);
    const Complex odd = Complex(0.0, -0.5) * (a - b);
    const Complex x = k < h ? even + mAcfTwiddles[k] * odd : even - odd;
    power[k] = x.real() * x.real() + x.imag() * x.imag();
  }
  // Inverse of the real, even power spectrum: its even and odd outputs come out as the real
  // and imaginary parts of one half-length inverse.
  for (int k = 0; k < h; ++k)
  {
    const double lo = power[k];
    const double hi = power[h - k]; // bin k + h, mirrored
    mAcfOut[k] = Complex(lo + hi, 0.0) + Complex(0.0, 1.0) * (std::conj(mAcfTwiddles[k]) * (lo - hi));
  }
  mAcfTransform.Inverse(mAcfOut.data(), mAcfIn.data());
  for (int lag = 0; lag < kResampledLength; ++lag)
  {
    const Complex pair = mAcfIn[lag / 2];
    const double y = (lag % 2 == 0) ? pair.real() : pair.imag();
    mAutocorrelation[lag] = std::fabs(y) / (kResampledLength - lag) * 0.0009765625;
  }
}

void BeatTracker::ApplyCombFilterBank()
{
  // Harmonic a of lag l averages the 2a - 1 autocorrelation lags centred on a x l. Windows that
  // start at a x l and reach upwards would credit each entry with periods up to three quarters
  // of a lag longer than its own, pulling every estimate a state or two too fast.
  mCombOutput.fill(0.0);
  for (int lag = 1; lag < kCombLength - 1; ++lag)
    for (int a = 1; a <= 4; ++a)
      for (int c = 1 - a; c <= a - 1; ++c)
        mCombOutput[lag] += mRayleighWeights[lag] * mAutocorrelation[a * lag + c] / (2 * a - 1);
}

double BeatTracker::CombAtLag(int lag) const
{
  // At 88.2 kHz and above the slowest states' lags lie beyond the bank; they have no score.
  return (lag >= 0 && lag < kCombLength) ? mCombOutput[lag] : 0.0;
}

void BeatTracker::EstimateTempo()
{
  SubtractLocalMean(mResampledOnsets.data(), kResampledLength);
  AutocorrelateOnsets(mResampledOnsets.data());
  ApplyTempoModel();
}

// The estimate from the autocorrelation on: comb bank, observations, state update.
void BeatTracker::ApplyTempoModel()
{
  ApplyCombFilterBank();
  SubtractLocalMean(mCombOutput.data(), kCombLength);

  // Each state observes the comb score at its own beat lag and at the lag of twice its tempo.
  for (int i = 0; i < kNumTempoStates; ++i)
  {
    const int beatLag = static_cast<int>(std::round(mTempoToLag / (80.0 + 2.0 * i)));
    const int halfLag = static_cast<int>(std::round(mTempoToLag / (160.0 + 4.0 * i)));
    mTempoObservation[i] = CombAtLag(halfLag) + CombAtLag(beatLag);
  }

  if (mTempoLocked)
    mPrevTempoState = mLockedTempoState;

  for (int i = 0; i < kNumTempoStates; ++i)
  {
    double m = -1.0;
    for (int j = 0; j < kNumTempoStates; ++j)
    {
      const double candidate = mTransitionMatrix[j][i] * mPrevTempoState[j];
      if (candidate > m)
        m = candidate;
    }
    mTempoState[i] = m * mTempoObservation[i];
  }

  ScaleToUnitSum(mTempoState.data(), kNumTempoStates);

  double best = -1.0;
  int idx = -1;
  for (int k = 0; k < kNumTempoStates; ++k)
  {
    if (mTempoState[k] > best)
    {
      best = mTempoState[k];
      idx = k;
    }
    mPrevTempoState[k] = mTempoState[k];
  }
  if (idx < 0)
  {
    // Only non-numbers get here; start the model afresh rather than carry them on.
    mPrevTempoState.fill(1.0);
    return;
  }

  // The beat grid runs in whole hops; the reported tempo need not: at hop 256 and 44.1 kHz a
  // whole number of hops per beat is up to 0.7 BPM off the state's tempo.
  mBeatPeriod = BeatPeriodOfState(idx, mHop, mSampleRateHz);
  if (mBeatPeriod > 0.0)
    mTempoEstimate = RefinedTempo(idx);
}

double BeatTracker::RefinedTempo(int state) const
{
  const double stateTempo = kSlowestTempo + 2.0 * state;
  const double lag = mTempoToLag / stateTempo;
  // Peaks at a x lag pin the period a times finer than one lag alone. Each is searched within
  // one state (2 BPM) of the state's tempo, and counts only where it stands above both
  // neighbours, away from the window's edges.
  const double spread = 1.0 / stateTempo; // one BPM, relative
  double positions = 0.0;
  int harmonics = 0;
  for (int a = 1; a <= 4; ++a)
  {
    const int lo = static_cast<int>(std::floor(a * lag * (1.0 - 2.0 * spread)));
    const int hi = static_cast<int>(std::ceil(a * lag * (1.0 + 2.0 * spread)));
    if (lo < 1 || hi + 1 >= kResampledLength)
      break;
    int peak = lo;
    for (int j = lo + 1; j <= hi; ++j)
      if (mAutocorrelation[j] > mAutocorrelation[peak])
        peak = j;
    const double left = mAutocorrelation[peak - 1];
    const double centre = mAutocorrelation[peak];
    const double right = mAutocorrelation[peak + 1];
    if (peak == lo || peak == hi || !(centre > left && centre > right))
      continue;
    // Vertex of the parabola through the peak and its neighbours.
    const double offset = 0.5 * (left - right) / (left - 2.0 * centre + right);
    positions += peak + offset;
    harmonics += a;
  }
  if (harmonics == 0)
    return stateTempo;
  const double tempo = mTempoToLag / (positions / harmonics);
  // A refinement stays with its state: never further than one state from its tempo.
  return std::clamp(tempo, stateTempo - 2.0, stateTempo + 2.0);
}

void BeatTracker::LockTempo(double tempo)
{
  if (!(std::isfinite(tempo) && tempo > 0.0))
    return;
  while (tempo > kFastestTempo)
    tempo = tempo * 0.5;
  while (tempo < kSlowestTempo)
    tempo = tempo + tempo;
  const int idx = static_cast<int>(std::round((tempo - kSlowestTempo) * 0.5));
  mLockedTempoState.fill(0.0);
  mLockedTempoState[idx] = 1.0;
  mTempoLocked = true;
}
