#pragma once

#include <array>
#include <complex>
#include <memory>
#include <vector>

#include "Radix2Fft.h"

template <typename scalar_t>
class kissfft;

// Turns mono audio, one hop at a time, into an onset detection function: one value per hop,
// computed from a sliding frame of the most recent samples, its windowed spectrum and the
// change of that spectrum since the previous hop.
//
// Threading: construction, Init and ReleaseFft allocate and belong outside the audio thread.
// ComputeOnsetSample and the detection functions never allocate; one thread at a time.
class OnsetDetector
{
public:
  enum DetectionType
  {
    kEnergyEnvelope = 0,
    kEnergyDifference = 1,
    kSpectralDifference = 2,
    kSpectralDifferenceHwr = 3,
    kPhaseDeviation = 4,
    kComplexSpectralDifference = 5,
    kComplexSpectralDifferenceHwr = 6,
    kHighFrequencyContent = 7,
    kHighFrequencySpectralDifference = 8,
    kHighFrequencySpectralDifferenceHwr = 9
  };

  // Any value other than 0, 2, 3 and 4 selects the Hanning window.
  enum WindowShape
  {
    kRectangular = 0,
    kHanning = 1,
    kHamming = 2,
    kBlackman = 3,
    kTukey = 4
  };

  static constexpr int kMaxFrameSize = 1 << 20;

  // A usable configuration: 1 <= hop <= frameSize, 2 <= frameSize <= kMaxFrameSize.
  static bool IsValidConfig(int hop, int frameSize);

  // Detection type 6, Hanning window. An invalid configuration asserts in debug builds and
  // falls back to hop 512, frame 1024 otherwise.
  OnsetDetector(int hop, int frameSize);
  OnsetDetector(int hop, int frameSize, int detectionType, int windowType);
  ~OnsetDetector();

  OnsetDetector(const OnsetDetector&) = delete;
  OnsetDetector& operator=(const OnsetDetector&) = delete;

  // Full re-initialisation: window, cleared frame and previous-frame state, new transform.
  // Returns false and changes nothing for an invalid configuration.
  bool Init(int hop, int frameSize, int detectionType, int windowType);
  bool Init(int hop, int frameSize);
  // Clears the frame and the previous-frame state, keeping sizes, types and transform, as a
  // new detector starts. Allocates nothing.
  void Reset();

  // Reads exactly HopSize() samples, slides them into the frame and returns the value of the
  // current detection type (1.0 for a type outside 0..9). Real-time safe. A null pointer
  // reads nothing and gives 0.
  double ComputeOnsetSample(const double* samples);

  // Switches the function without clearing any state.
  void SetDetectionType(int type) { mDetectionType = type; }

  // The ten detection functions; each reads the current frame and updates its own
  // previous-frame state.
  double EnergyEnvelope();
  double EnergyDifference();
  double SpectralDifference();
  double SpectralDifferenceHwr();
  double PhaseDeviation();
  double ComplexSpectralDifference(bool rising);
  double HighFrequencyContent();
  double HighFrequencySpectralDifference();
  double HighFrequencySpectralDifferenceHwr();

  // Fill the window table from the frame size.
  void RectangularWindow();
  void HanningWindow();
  void HammingWindow();
  void BlackmanWindow();
  void TukeyWindow();

  void InitFft();
  // Windowed, half-swapped forward transform of the frame into the spectrum. Without transform
  // state (after ReleaseFft) the spectrum is all zero.
  void TransformFrame();
  void ReleaseFft();

  // Wraps a phase into (-pi, pi].
  double PrincipalArgument(double phase) const;

  int HopSize() const { return mHopSize; }
  int FrameSize() const { return mFrameSize; }
  int GetDetectionType() const { return mDetectionType; }
  int GetWindowType() const { return mWindowType; }
  const std::vector<double>& Window() const { return mWindow; }
  const std::vector<double>& Frame() const { return mFrame; }

private:
  using Complex = std::complex<double>;

  void FillWindow();
  double BinMagnitude(int k) const;
  double BinPhase(int k) const;
  // Magnitudes of bins 0..N/2, the upper bins mirrored from the lower ones.
  void ComputeMirroredMagnitudes();

  // Not the full double-precision pi: every window formula and the phase wrap use this value.
  double mPi = 3.14159265358979;
  int mFrameSize = 0;
  int mHopSize = 0;
  int mDetectionType = kComplexSpectralDifferenceHwr;
  int mWindowType = kHanning;
  std::unique_ptr<kissfft<double>> mFftConfig;
  // An even frame is transformed as half as many complex points (even samples real, odd
  // samples imaginary) and split into the real frame's spectrum with these twiddles.
  bool mHalfSizeFft = false;
  std::vector<Complex> mSplitTwiddles;
  // For a power-of-two half size, a plain radix-2 transform: at 64 points kissfft spends most
  // of its time on bookkeeping, and its twiddles are the same on every platform. Other sizes
  // (never the plug-in's analysis frame) take kissfft, made only for them, whose twiddles come
  // from the C library.
  Radix2Fft mRadix2;
  std::vector<Complex> mFftIn;
  std::vector<Complex> mFftOut;
  std::vector<std::array<double, 2>> mSpectrum;
  bool mFftReady = false;
  std::vector<double> mFrame;
  std::vector<double> mWindow;
  double mPrevEnergy = 0.0;
  std::vector<double> mMagnitude;
  std::vector<double> mPrevMagnitude;
  std::vector<double> mPhase;
  std::vector<double> mPrevPhase;
  std::vector<double> mPrevPhase2;
};
