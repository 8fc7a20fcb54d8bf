/*
 * Turns each hop of audio into one onset value. The detector keeps a sliding frame of frameSize
 * samples: ComputeOnsetSample shifts in a hop of new samples and dispatches to the chosen
 * detection function. Most spectral functions first fill mSpectrum through TransformFrame, then
 * compare each bin with per-bin state from earlier hops (previous magnitude and the last two
 * phases), updating that state as they go. Init must succeed before any sample is computed; Reset
 * clears the history but keeps every size. InitFft uses a half-length radix-2 transform when it
 * can and kissfft otherwise.
 */
#include "OnsetDetector.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include <kissfft/kissfft.hh>

#include "PortableMath.h"

namespace
{
// Configuration used when the constructor's arguments fail IsValidConfig in a release build.
constexpr int kFallbackHop = 512;
constexpr int kFallbackFrame = 1024;
} // namespace

bool OnsetDetector::IsValidConfig(int hop, int frameSize)
{
  // hop <= frameSize keeps the new hop inside the frame in ComputeOnsetSample, and frameSize >= 2
  // keeps the windows' division by frameSize - 1 away from zero.
  return hop >= 1 && frameSize >= 2 && frameSize <= kMaxFrameSize && hop <= frameSize;
}

OnsetDetector::OnsetDetector(int hop, int frameSize)
  : OnsetDetector(hop, frameSize, kComplexSpectralDifferenceHwr, kHanning)
{
}

OnsetDetector::OnsetDetector(int hop, int frameSize, int detectionType, int windowType)
{
  assert(IsValidConfig(hop, frameSize));
  // With assertions off, an invalid configuration silently becomes hop 512, frame 1024 with the
  // requested detection and window types.
  if (!Init(hop, frameSize, detectionType, windowType))
    Init(kFallbackHop, kFallbackFrame, detectionType, windowType);
}

OnsetDetector::~OnsetDetector()
{
  if (mFftReady)
    ReleaseFft();
}

bool OnsetDetector::Init(int hop, int frameSize)
{
  // Re-initialises with new sizes but the current detection and window types.
  return Init(hop, frameSize, mDetectionType, mWindowType);
}

bool OnsetDetector::Init(int hop, int frameSize, int detectionType, int windowType)
{
  // A rejected configuration returns before any member is touched.
  if (!IsValidConfig(hop, frameSize))
    return false;

  mHopSize = hop;
  mWindowType = windowType;
  mFrameSize = frameSize;
  mDetectionType = detectionType;

  const size_t n = static_cast<size_t>(frameSize);
  // Resize keeps the values of entries that survive, so Reset below is what zeroes the history;
  // the window is refilled and the magnitude and phase arrays are rewritten by each transform.
  for (auto* v : {&mFrame, &mWindow, &mMagnitude, &mPrevMagnitude, &mPhase, &mPrevPhase, &mPrevPhase2})
    v->resize(n, 0.0);

  FillWindow();

  Reset();
  InitFft();
  return true;
}

void OnsetDetector::Reset()
{
  std::fill(mPrevMagnitude.begin(), mPrevMagnitude.end(), 0.0);
  std::fill(mPrevPhase.begin(), mPrevPhase.end(), 0.0);
  std::fill(mPrevPhase2.begin(), mPrevPhase2.end(), 0.0);
  std::fill(mFrame.begin(), mFrame.end(), 0.0);
  mPrevEnergy = 0.0;
}

void OnsetDetector::FillWindow()
{
  switch (mWindowType)
  {
    case kRectangular: RectangularWindow(); break;
    case kHamming: HammingWindow(); break;
    case kBlackman: BlackmanWindow(); break;
    case kTukey: TukeyWindow(); break;
    default: HanningWindow(); break;
  }
}

void OnsetDetector::InitFft()
{
  if (mFftReady)
    ReleaseFft();
  const size_t n = static_cast<size_t>(mFrameSize);
  mSpectrum.assign(n, {0.0, 0.0});
  mFftIn.assign(n, Complex());
  mFftOut.assign(n, Complex());
  // Even frames of at least 4 pack two real samples per complex point: a 1024 frame needs a
  // 512-point transform. A frame of 2 or an odd frame takes a full-length complex transform.
  mHalfSizeFft = n % 2 == 0 && n >= 4;
  const size_t points = mHalfSizeFft ? n / 2 : n;
  mSplitTwiddles.assign(mHalfSizeFft ? points : 0, Complex());
  for (size_t k = 0; k < mSplitTwiddles.size(); ++k)
    mSplitTwiddles[k] = Radix2Fft::Twiddle(static_cast<int>(k), mFrameSize);
  // Init(0) when the half-size path is off; otherwise Points() stays 0 for a length that is not a
  // power of two, e.g. frame 768 gives 384 points and falls back to kissfft.
  mRadix2.Init(mHalfSizeFft ? static_cast<int>(points) : 0); // empty unless a power of two
  if (mRadix2.Points() == 0)
  {
    mFftConfig = std::make_unique<kissfft<double>>(points, false);
    // kissfft sizes its scratch buffer for odd radices on the first transform; do that here
    // so the audio thread never allocates.
    mFftConfig->transform(mFftIn.data(), mFftOut.data());
  }
  mFftReady = true;
}

void OnsetDetector::ReleaseFft()
{
  mFftConfig.reset();
  // Swapping with an empty vector frees the capacity, which clear() would keep.
  std::vector<Complex>().swap(mFftIn);
  std::vector<Complex>().swap(mFftOut);
  std::vector<Complex>().swap(mSplitTwiddles);
  mRadix2.Release();
  // mSpectrum keeps its size but is zeroed, so the bin readers still index valid memory.
  std::fill(mSpectrum.begin(), mSpectrum.end(), std::array<double, 2>{0.0, 0.0});
  mFftReady = false;
}

double OnsetDetector::ComputeOnsetSample(const double* samples)
{
  // A null pointer yields 0 without shifting the frame, so the hop is not counted as audio.
  if (!samples)
    return 0.0;
  const int n = mFrameSize;
  const int hop = mHopSize;
  // Drops the oldest hop; the caller must supply at least hop samples.
  std::copy(mFrame.begin() + hop, mFrame.end(), mFrame.begin());
  std::copy(samples, samples + hop, mFrame.begin() + (n - hop));

  switch (mDetectionType)
  {
    case kEnergyEnvelope: return EnergyEnvelope();
    case kEnergyDifference: return EnergyDifference();
    case kSpectralDifference: return SpectralDifference();
    case kSpectralDifferenceHwr: return SpectralDifferenceHwr();
    case kPhaseDeviation: return PhaseDeviation();
    case kComplexSpectralDifference: return ComplexSpectralDifference(false);
    case kComplexSpectralDifferenceHwr: return ComplexSpectralDifference(true);
    case kHighFrequencyContent: return HighFrequencyContent();
    case kHighFrequencySpectralDifference: return HighFrequencySpectralDifference();
    case kHighFrequencySpectralDifferenceHwr: return HighFrequencySpectralDifferenceHwr();
    // An unknown detection type still shifts the frame but reports a constant 1.
    default: return 1.0;
  }
}

// ---- windows -------------------------------------------------------------------------------

void OnsetDetector::RectangularWindow()
{
  std::fill(mWindow.begin(), mWindow.end(), 1.0);
}

void OnsetDetector::HanningWindow()
{
  const double twoPi = mPi + mPi;
  for (int n = 0; n < mFrameSize; ++n)
  {
    const double x = static_cast<double>(n) / static_cast<double>(mFrameSize - 1);
    // Symmetric form: dividing by frameSize - 1 makes both end samples exactly 0.
    mWindow[n] = 0.5 * (1.0 - pmath::Cos(twoPi * x));
  }
}

void OnsetDetector::HammingWindow()
{
  const double twoPi = mPi + mPi;
  for (int n = 0; n < mFrameSize; ++n)
  {
    const double x = static_cast<double>(n) / static_cast<double>(mFrameSize - 1);
    mWindow[n] = 0.54 - 0.46 * pmath::Cos(twoPi * x);
  }
}

void OnsetDetector::BlackmanWindow()
{
  const double twoPi = mPi + mPi;
  const double fourPi = mPi * 4.0;
  for (int n = 0; n < mFrameSize; ++n)
  {
    const double x = static_cast<double>(n) / static_cast<double>(mFrameSize - 1);
    mWindow[n] = 0.42 - 0.5 * pmath::Cos(twoPi * x) + 0.08 * pmath::Cos(fourPi * x);
  }
}

void OnsetDetector::TukeyWindow()
{
  // m is the sample's offset from the centre and d half the frame length; samples with |m| <= d /
  // 2 stay at 1. For frame 8, d = 3.5 and m runs -3..4, so samples 2, 3 and 4 are flat and the
  // rest taper by a raised cosine.
  const double d = (mFrameSize - 1) * 0.5;
  for (int n = 0; n < mFrameSize; ++n)
  {
    const double m = static_cast<double>(n + 1 - mFrameSize / 2);
    const bool flat = (m >= 0 && m <= 0.5 * d) || (m <= 0 && m >= -0.5 * d);
    mWindow[n] = flat ? 1.0 : 0.5 * (1.0 + pmath::Cos(mPi * (2.0 * m / d - 1.0)));
  }
}

// ---- transform -----------------------------------------------------------------------------

void OnsetDetector::TransformFrame()
{
  if (!mFftReady)
  {
    // Without a transform the spectral functions see silence instead of stale bins.
    std::fill(mSpectrum.begin(), mSpectrum.end(), std::array<double, 2>{0.0, 0.0});
    return;
  }
  const int n = mFrameSize;
  const int h = n / 2;
  if (mHalfSizeFft)
  {
    // Half-swapped windowed frame, two real samples per complex point.
    auto sample = [this, h](int j) { return j < h ? mFrame[h + j] * mWindow[h + j] : mFrame[j - h] * mWindow[j - h]; };
    for (int j = 0; j < h; ++j)
      mFftIn[j] = Complex(sample(2 * j), sample(2 * j + 1));
    if (mRadix2.Points() > 0)
      mRadix2.Forward(mFftIn.data(), mFftOut.data());
    else
      mFftConfig->transform(mFftIn.data(), mFftOut.data());
    // Z = E + iO with E, O the spectra of the even and odd samples; X[k] = E[k] + w^k O[k].
    for (int k = 0; k <= h / 2; ++k)
    {
      const Complex a = mFftOut[k];
      // Index h - 0 would be past the h-point output, so the DC pair uses bin 0 itself.
      const Complex b = std::conj(mFftOut[k == 0 ? 0 : h - k]);
      const Complex even = 0.5 * (a + b);
      const Complex odd = Complex(0.0, -0.5) * (a - b);
      const Complex turned = mSplitTwiddles[k] * odd;
      const Complex low = even + turned;
      mSpectrum[k] = {low.real(), low.imag()};
      mSpectrum[(n - k) % n] = {low.real(), -low.imag()};
      // Bin h - k from the same pair: E and O turn to their conjugates, the twiddle to -conj.
      const Complex high = std::conj(even) - std::conj(turned);
      mSpectrum[h - k] = {high.real(), high.imag()};
      mSpectrum[h + k] = {high.real(), -high.imag()};
    }
    // DC and Nyquist of a real frame are real; this drops the rounding left in their imaginary
    // parts.
    mSpectrum[0][1] = 0.0;
    mSpectrum[h][1] = 0.0;
    return;
  }
  // Full-length path, for frame 2 or an odd frame: the same half rotation with zero imaginary
  // parts.
  for (int k = 0; k < h; ++k)
  {
    mFftIn[k] = Complex(mFrame[h + k] * mWindow[h + k], 0.0);
    mFftIn[h + k] = Complex(mFrame[k] * mWindow[k], 0.0);
  }
  // An odd frame leaves one input the half swap does not write.
  if (n % 2 != 0)
    mFftIn[n - 1] = Complex();

  mFftConfig->transform(mFftIn.data(), mFftOut.data());
  for (int k = 0; k < n; ++k)
    mSpectrum[k] = {mFftOut[k].real(), mFftOut[k].imag()};
}

double OnsetDetector::BinMagnitude(int k) const
{
  const double re = mSpectrum[k][0];
  const double im = mSpectrum[k][1];
  return std::sqrt(im * im + re * re);
}

double OnsetDetector::BinPhase(int k) const
{
  return pmath::Atan2(mSpectrum[k][1], mSpectrum[k][0]);
}

void OnsetDetector::ComputeMirroredMagnitudes()
{
  const int n = mFrameSize;
  const int h = n / 2;
  // Only bins 0..n/2 are measured; a real frame's magnitudes are symmetric, so the upper bins are
  // copies.
  for (int k = 0; k <= h; ++k)
    mMagnitude[k] = BinMagnitude(k);
  for (int k = h + 1; k < n; ++k)
    mMagnitude[k] = mMagnitude[n - k];
}

double OnsetDetector::PrincipalArgument(double phase) const
{
  // A non-finite phase would never leave the loops below, and a huge one barely moves per
  // step; detection functions only pass values within a few turns.
  if (!std::isfinite(phase))
    return 0.0;
  if (std::fabs(phase) > 64.0 * mPi)
    phase = std::remainder(phase, 2.0 * mPi);
  while (phase <= -mPi)
    phase += 2.0 * mPi;
  while (phase > mPi)
    phase -= 2.0 * mPi;
  return phase;
}

// ---- detection functions -------------------------------------------------------------------

double OnsetDetector::EnergyEnvelope()
{
  double sum = 0.0;
  // Uses the raw frame, not the windowed one, and no transform.
  for (double x : mFrame)
    sum += x * x;
  return sum;
}

double OnsetDetector::EnergyDifference()
{
  const double energy = EnergyEnvelope();
  const double difference = energy - mPrevEnergy;
  mPrevEnergy = energy;
  // Half-wave rectified: only rises in energy count, falls give 0.
  return difference > 0.0 ? difference : 0.0;
}

double OnsetDetector::SpectralDifference()
{
  TransformFrame();
  ComputeMirroredMagnitudes();
  double sum = 0.0;
  for (int k = 0; k < mFrameSize; ++k)
  {
    sum += std::fabs(mMagnitude[k] - mPrevMagnitude[k]);
    mPrevMagnitude[k] = mMagnitude[k];
  }
  return sum;
}

double OnsetDetector::SpectralDifferenceHwr()
{
  TransformFrame();
  ComputeMirroredMagnitudes();
  double sum = 0.0;
  for (int k = 0; k < mFrameSize; ++k)
  {
    const double difference = mMagnitude[k] - mPrevMagnitude[k];
    if (difference > 0.0)
      sum += difference;
    mPrevMagnitude[k] = mMagnitude[k];
  }
  return sum;
}

double OnsetDetector::PhaseDeviation()
{
  TransformFrame();
  double sum = 0.0;
  for (int k = 0; k < mFrameSize; ++k)
  {
    mPhase[k] = BinPhase(k);
    mMagnitude[k] = BinMagnitude(k);
    // Bins of magnitude 0.1 or less add nothing to the sum, but their phase state still advances.
    if (mMagnitude[k] > 0.1)
      sum += std::fabs(PrincipalArgument(mPhase[k] - 2.0 * mPrevPhase[k] + mPrevPhase2[k]));
    mPrevPhase2[k] = mPrevPhase[k];
    mPrevPhase[k] = mPhase[k];
  }
  return sum;
}

namespace
{
// Distance between the bin and its prediction from the two previous frames. Mathematically
// never negative; rounding can push it a hair below zero, which must not give NaN.
inline double ComplexDistance(double magnitude, double prevMagnitude, double phaseDeviation)
{
  // Law of cosines: the distance between this bin and a prediction with the previous magnitude,
  // turned by the phase deviation.
  const double squared = prevMagnitude * prevMagnitude + magnitude * magnitude -
                         pmath::Cos(phaseDeviation) * (2.0 * magnitude) * prevMagnitude;
  return std::sqrt(squared > 0.0 ? squared : 0.0);
}
} // namespace

double OnsetDetector::ComplexSpectralDifference(bool rising)
{
  TransformFrame();
  const int n = mFrameSize;
  // The frame is real, so bin n - k mirrors bin k: the same magnitude, the opposite phase, and
  // with the state mirrored likewise the same term. The bins above n / 2 are copied rather
  // than measured, which halves the arctangents and cosines of every hop.
  const int last = (n % 2 == 0 && n >= 4) ? n / 2 : n - 1;
  double sum = 0.0;
  double mirrored = 0.0;
  for (int k = 0; k <= last; ++k)
  {
    mPhase[k] = BinPhase(k);
    mMagnitude[k] = BinMagnitude(k);
    double term = 0.0;
    // The rectified form counts only bins whose magnitude grew.
    if (!rising || mMagnitude[k] - mPrevMagnitude[k] > 0.0)
    {
      const double deviation = mPhase[k] - 2.0 * mPrevPhase[k] + mPrevPhase2[k];
      term = ComplexDistance(mMagnitude[k], mPrevMagnitude[k], deviation);
    }
    mPrevPhase2[k] = mPrevPhase[k];
    mPrevPhase[k] = mPhase[k];
    mPrevMagnitude[k] = mMagnitude[k];
    // DC and Nyquist have no partner and count once; on the full-length path every bin counts
    // once.
    if (k == 0 || k == last || last == n - 1)
    {
      sum += term;
      continue;
    }
    mirrored += term;
    const int m = n - k;
    // The mirrored bin gets the same magnitude and negated phases, keeping all n entries of the
    // state consistent for the next hop.
    mPhase[m] = -mPhase[k];
    mMagnitude[m] = mMagnitude[k];
    mPrevPhase2[m] = -mPrevPhase2[k];
    mPrevPhase[m] = -mPrevPhase[k];
    mPrevMagnitude[m] = mMagnitude[k];
  }
  return sum + 2.0 * mirrored;
}

double OnsetDetector::HighFrequencyContent()
{
  TransformFrame();
  double sum = 0.0;
  for (int k = 0; k < mFrameSize; ++k)
  {
    mMagnitude[k] = BinMagnitude(k);
    // Every one of the n bins is weighted by its index plus one, the mirrored upper half included.
    sum += (k + 1) * mMagnitude[k];
    mPrevMagnitude[k] = mMagnitude[k];
  }
  return sum;
}

double OnsetDetector::HighFrequencySpectralDifference()
{
  TransformFrame();
  double sum = 0.0;
  for (int k = 0; k < mFrameSize; ++k)
  {
    mMagnitude[k] = BinMagnitude(k);
    sum += (k + 1) * std::fabs(mMagnitude[k] - mPrevMagnitude[k]);
    mPrevMagnitude[k] = mMagnitude[k];
  }
  return sum;
}

double OnsetDetector::HighFrequencySpectralDifferenceHwr()
{
  TransformFrame();
  double sum = 0.0;
  for (int k = 0; k < mFrameSize; ++k)
  {
    mMagnitude[k] = BinMagnitude(k);
    const double difference = mMagnitude[k] - mPrevMagnitude[k];
    // Only bins whose magnitude grew add their weighted rise.
    if (difference > 0.0)
      sum += (k + 1) * difference;
    mPrevMagnitude[k] = mMagnitude[k];
  }
  return sum;
}
