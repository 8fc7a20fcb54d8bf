#include "ButterworthHighPass.h"

#include "PortableMath.h"

namespace
{
// Keeps the bilinear pre-warp finite: the cutoff may not reach Nyquist.
constexpr double kMaxCutoffFraction = 0.49;
constexpr double kPi = 3.14159265358979323846;
constexpr double kSqrt2 = 1.41421356237309504880;

bool IsValidParam(double value) { return std::isfinite(value) && value > 0.0; }
} // namespace

ButterworthHighPass::ButterworthHighPass(double sampleRate, double cutoffHz)
{
  mTarget[kParamSampleRate] = IsValidParam(sampleRate) ? sampleRate : 44100.0;
  mTarget[kParamCutoff] = IsValidParam(cutoffHz) ? cutoffHz : 20.0;
  for (int i = 0; i < kNumParams; ++i)
    mStart[i] = mCurrent[i] = mTarget[i];
  mCoefs = Design(mCurrent[kParamSampleRate], mCurrent[kParamCutoff]);
}

void ButterworthHighPass::SetParam(int id, double value)
{
  // A rate or cutoff of zero, below zero or not finite has no filter; keep the last one.
  if (id < 0 || id >= kNumParams || !IsValidParam(value) || value == mTarget[id])
    return;
  for (int i = 0; i < kNumParams; ++i)
    mStart[i] = mCurrent[i];
  mTarget[id] = value;
  mRemaining = kTransitionSamples;
}

double ButterworthHighPass::Param(int id) const
{
  return id >= 0 && id < kNumParams ? mTarget[id] : 0.0;
}

double ButterworthHighPass::CurrentParam(int id) const
{
  return id >= 0 && id < kNumParams ? mCurrent[id] : 0.0;
}

void ButterworthHighPass::Process(int nFrames, double* const* channels)
{
  for (int i = 0; i < nFrames; ++i)
    ProcessFrame(channels[0][i], channels[1][i]);
}

void ButterworthHighPass::Reset()
{
  for (ChannelState& s : mState)
    s = ChannelState{};
}

void ButterworthHighPass::AdvanceGlide()
{
  --mRemaining;
  if (mRemaining == 0)
  {
    for (int i = 0; i < kNumParams; ++i)
      mCurrent[i] = mTarget[i];
  }
  else
  {
    const double t = 1.0 - static_cast<double>(mRemaining) / kTransitionSamples;
    for (int i = 0; i < kNumParams; ++i)
      mCurrent[i] = mStart[i] + t * (mTarget[i] - mStart[i]);
  }
  mCoefs = Design(mCurrent[kParamSampleRate], mCurrent[kParamCutoff]);
}

// Bilinear transform of the analogue prototype s^2 / (s^2 + sqrt(2) s + 1): -3.01 dB at the
// cutoff, unity gain at Nyquist, a double zero at DC.
ButterworthHighPass::Coefficients ButterworthHighPass::Design(double sampleRate, double cutoffHz)
{
  double cutoff = cutoffHz;
  if (cutoff > kMaxCutoffFraction * sampleRate)
    cutoff = kMaxCutoffFraction * sampleRate;
  const double k = pmath::Tan(kPi * cutoff / sampleRate);
  const double kk = k * k;
  const double norm = 1.0 / (1.0 + kSqrt2 * k + kk);
  Coefficients c;
  c.b0 = norm;
  c.b1 = -2.0 * norm;
  c.b2 = norm;
  c.a1 = 2.0 * (kk - 1.0) * norm;
  c.a2 = (1.0 - kSqrt2 * k + kk) * norm;
  return c;
}
