#include "CompressorEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr auto kRelaxed = std::memory_order_relaxed;
} // namespace

// Knee geometry and slope, fixed for one Process call.
struct CompressorEngine::GainCurve
{
  double threshold; // T
  double width;     // W, knee width in dB
  double lower;
  double upper;
  double slope;
  // Levels below this (linear) give exactly 0 dB, so the logarithm and exponential are
  // skipped there; the margin keeps levels near the edge on the exact path.
  double quietBelow;

  GainCurve(double thresholdDb, double knee, double ratio)
  {
    threshold = thresholdDb;
    width = thresholdDb * knee * -1.0;
    lower = threshold - 0.5 * width;
    upper = 0.5 * width + threshold;
    slope = 1.0 - 1.0 / ratio;
    quietBelow = 0.0;
    // Below min(lower, T) neither the knee nor the line reduces when the slope is not negative.
    const double quietDb = std::min(lower, threshold);
    if (slope >= 0.0 && std::isfinite(quietDb))
      quietBelow = std::exp(quietDb * kDbToLinear) * (1.0 - 1e-6);
  }

  double Gain(double envelope) const
  {
    if (envelope < quietBelow)
      return 1.0;
    const double level = std::log(std::fabs(envelope)) * kLinearToDb;
    double gainDb;
    if (width > 0.0 && level > lower && level < upper)
    {
      gainDb = ((level - lower) / width * 0.5) * slope * (lower - level);
    }
    else
    {
      gainDb = (threshold - level) * slope;
      if (!(gainDb < 0.0))
        gainDb = 0.0;
    }
    return std::exp(gainDb * kDbToLinear);
  }
};

CompressorEngine::CompressorEngine()
    : mSidechainFilter(kInitialSampleRate, kInitialSidechainHz)
{
  // Defined coefficients from the start, so a block processed before the first
  // SetSampleRate is well defined (and, with the placeholder threshold, uncompressed).
  for (EnvelopeFollower& f : mRmsFollower)
    f.mAttackCoef = f.mReleaseCoef = std::exp(-1.0 / (kInitialSampleRate * kRmsTimeSeconds));
  SetLevelAttack(mAppliedAttackMs);
  SetLevelRelease(mAppliedReleaseMs);
}

void CompressorEngine::SetThreshold(double dB) { mThresholdDb.store(dB, kRelaxed); }
void CompressorEngine::SetRatio(double ratio) { mRatio.store(ratio, kRelaxed); }
void CompressorEngine::SetKnee(double knee) { mKnee.store(knee, kRelaxed); }
void CompressorEngine::SetFeedback(bool on) { mFeedback.store(on, kRelaxed); }
void CompressorEngine::SetRms(bool on) { mRms.store(on, kRelaxed); }
void CompressorEngine::SetExternalSidechain(bool on) { mExternalSidechain.store(on, kRelaxed); }
void CompressorEngine::SetUnlinked(bool on) { mUnlinked.store(on, kRelaxed); }
void CompressorEngine::SetAttackMs(double ms) { mAttackMs.store(ms, kRelaxed); }
void CompressorEngine::SetReleaseMs(double ms) { mReleaseMs.store(ms, kRelaxed); }
void CompressorEngine::SetSampleRate(int rate) { mSampleRate.store(rate, kRelaxed); }
void CompressorEngine::SetSidechainFrequency(int hz) { mSidechainHz.store(hz, kRelaxed); }

double CompressorEngine::GainReductionDb(int channel) const
{
  double gain;
  switch (channel)
  {
  case -1: gain = mMinGain.load(kRelaxed); break;
  case 0: gain = mMinGainL.load(kRelaxed); break;
  case 1: gain = mMinGainR.load(kRelaxed); break;
  default: return 0.0;
  }
  return std::log(std::fabs(gain)) * kLinearToDb;
}

void CompressorEngine::SetLevelAttack(double ms)
{
  for (EnvelopeFollower& f : mLevelFollower)
    f.mAttackCoef = f.CoefficientForMs(ms);
}

void CompressorEngine::SetLevelRelease(double ms)
{
  for (EnvelopeFollower& f : mLevelFollower)
    f.mReleaseCoef = f.CoefficientForMs(ms);
}

// Brings coefficients and filter parameters in line with the settings stored since the last
// call. Runs on the audio thread only, so the filter and followers never change mid-block.
void CompressorEngine::ApplySettings()
{
  const int rate = mSampleRate.load(kRelaxed);
  const double attackMs = mAttackMs.load(kRelaxed);
  const double releaseMs = mReleaseMs.load(kRelaxed);
  const bool rateChanged = rate != mAppliedSampleRate;

  if (rateChanged)
  {
    mAppliedSampleRate = rate;
    for (EnvelopeFollower& f : mLevelFollower)
      f.mSampleRate = rate;
    for (EnvelopeFollower& f : mRmsFollower)
    {
      f.mSampleRate = rate;
      f.mAttackCoef = f.mReleaseCoef = std::exp(-1.0 / (rate * kRmsTimeSeconds));
    }
  }
  if (rateChanged || attackMs != mAppliedAttackMs)
  {
    mAppliedAttackMs = attackMs;
    SetLevelAttack(attackMs);
  }
  if (rateChanged || releaseMs != mAppliedReleaseMs)
  {
    mAppliedReleaseMs = releaseMs;
    SetLevelRelease(releaseMs);
  }
  if (rateChanged)
    mSidechainFilter.SetParam(ButterworthHighPass::kParamSampleRate, rate);

  const int hz = mSidechainHz.load(kRelaxed);
  if (hz != mAppliedSidechainHz)
  {
    mAppliedSidechainHz = hz;
    mSidechainFilter.SetParam(ButterworthHighPass::kParamCutoff, hz);
  }
}

void CompressorEngine::Process(double* const* channels, int nFrames)
{
  ApplySettings();
  if (nFrames < 1)
  {
    mMinGain.store(1.0, kRelaxed);
    mMinGainL.store(1.0, kRelaxed);
    mMinGainR.store(1.0, kRelaxed);
    return;
  }

  const GainCurve curve(mThresholdDb.load(kRelaxed), mKnee.load(kRelaxed), mRatio.load(kRelaxed));
  const bool rms = mRms.load(kRelaxed);
  const bool feedback = mFeedback.load(kRelaxed);
  const bool external = mExternalSidechain.load(kRelaxed);
  const bool unlinked = mUnlinked.load(kRelaxed);

  double* const left = channels[0];
  double* const right = channels[1];
  const double* const sideLeft = external ? channels[2] : nullptr;
  const double* const sideRight = external ? channels[3] : nullptr;

  double minGain = 1.0, minGainL = 1.0, minGainR = 1.0;
  double lastL = mLastGainL, lastR = mLastGainR;

  for (int i = 0; i < nFrames; ++i)
  {
    if (feedback)
    {
      left[i] *= lastL;
      right[i] *= lastR;
    }
    double detL = external ? sideLeft[i] : left[i];
    double detR = external ? sideRight[i] : right[i];
    mSidechainFilter.ProcessFrame(detL, detR);

    if (rms)
    {
      detL = std::sqrt(mRmsFollower[0].Step(std::fabs(detL * detL)));
      detR = std::sqrt(mRmsFollower[1].Step(std::fabs(detR * detR)));
    }
    double gainL = curve.Gain(mLevelFollower[0].Step(std::fabs(detL)));
    double gainR = curve.Gain(mLevelFollower[1].Step(std::fabs(detR)));

    if (!unlinked)
    {
      if (gainL > gainR)
        gainL = gainR;
      gainR = gainL;
    }
    minGain = std::min(minGain, std::min(gainL, gainR));
    if (gainL < minGainL)
      minGainL = gainL;
    if (gainR < minGainR)
      minGainR = gainR;

    if (!feedback)
    {
      left[i] *= gainL;
      right[i] *= gainR;
    }
    lastL = gainL;
    lastR = gainR;
  }

  mLastGainL = lastL;
  mLastGainR = lastR;
  mMinGain.store(minGain, kRelaxed);
  mMinGainL.store(minGainL, kRelaxed);
  mMinGainR.store(minGainR, kRelaxed);
}
