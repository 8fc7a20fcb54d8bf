// The engine's settings and its frame loops, feed-forward and feedback. The parts they use are
// the engine's own (namespace compressor, not part of its interface): GainCurve.h, the knee
// geometry of a call; GainCurveLanes, the vector gain pass of feed-forward; FeedbackCurve with
// FastLog, the gain of one frame where each waits for the one before; DetectorLanes.h, the
// detector of both channels at once.
#include "CompressorEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DetectorLanes.h"
#include "FeedbackCurve.h"
#include "GainCurve.h"
#include "GainCurveLanes.h"
#include "PortableMath.h"

using compressor::ComputeGains;
using compressor::DetectorLanes;
using compressor::FeedbackCurve;
using compressor::GainCurve;
using compressor::PlainDetectorStep;
using vmath::V2;

// What one Process call works with.
struct CompressorEngine::Run
{
  double* left;
  double* right;
  const double* detectorLeft;  // the main channels, or the sidechain
  const double* detectorRight;
  GainCurve curve;
  bool unlinked;
  // Linked channels get the smaller of two gains; where the curve never rises with the level
  // (a slope of 0 or more, every ratio from 1 up) that is the gain of the louder level, so
  // one gain per frame does.
  bool oneGainPerFrame;
  // Feedback with the external sidechain: the detector never hears the gains, so they are
  // computed as in feed-forward and each is applied to the frame after its own.
  bool applyToNextFrame;
};

namespace
{
constexpr auto kRelaxed = std::memory_order_relaxed;

// Minimum gains of a call.
struct Minima
{
  double both = 1.0, left = 1.0, right = 1.0;

  // Links the pair unless unlinked (the smaller for both) and records it.
  void Take(double& gainL, double& gainR, bool unlinked)
  {
    if (!unlinked)
    {
      if (gainL > gainR)
        gainL = gainR;
      gainR = gainL;
    }
    both = std::min(both, std::min(gainL, gainR));
    if (gainL < left)
      left = gainL;
    if (gainR < right)
      right = gainR;
  }
};
} // namespace

CompressorEngine::CompressorEngine()
    : mSidechainFilter(kInitialSampleRate, kInitialSidechainHz)
{
  // Defined coefficients from the start, so a block processed before the first
  // SetSampleRate is well defined (and, with the placeholder threshold, uncompressed).
  for (EnvelopeFollower& f : mRmsFollower)
    f.mAttackCoef = f.mReleaseCoef = pmath::Exp(-1.0 / (kInitialSampleRate * kRmsTimeSeconds));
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
      f.mAttackCoef = f.mReleaseCoef = pmath::Exp(-1.0 / (rate * kRmsTimeSeconds));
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

  const bool external = mExternalSidechain.load(kRelaxed);
  const bool feedback = mFeedback.load(kRelaxed);
  Run run{channels[0],
          channels[1],
          external ? channels[2] : channels[0],
          external ? channels[3] : channels[1],
          GainCurve(mThresholdDb.load(kRelaxed), mKnee.load(kRelaxed), mRatio.load(kRelaxed)),
          mUnlinked.load(kRelaxed),
          false,
          feedback && external};
  run.oneGainPerFrame = !run.unlinked && run.curve.slope >= 0.0;
  const bool rms = mRms.load(kRelaxed);
  if (feedback && !external)
  {
    if (rms)
      ProcessFeedback<true>(run, nFrames);
    else
      ProcessFeedback<false>(run, nFrames);
  }
  else
  {
    if (rms)
      ProcessFeedForward<true>(run, nFrames);
    else
      ProcessFeedForward<false>(run, nFrames);
  }
}

// Feed-forward (and feedback from the external sidechain): the detector runs ahead over a
// chunk, then all its gains are computed together (no gain depends on an earlier one), then
// linked and applied.
template <bool kRms>
void CompressorEngine::ProcessFeedForward(const Run& run, int nFrames)
{
  double minGain = 1.0, minGainL = 1.0, minGainR = 1.0;
  double lastL = mLastGainL, lastR = mLastGainR;
  for (int offset = 0; offset < nFrames; offset += kChunkFrames)
  {
    const int n = std::min(kChunkFrames, nFrames - offset);
    const double* detL = run.detectorLeft + offset;
    const double* detR = run.detectorRight + offset;
    double* const scratch = mScratch;
    const bool one = run.oneGainPerFrame;
    // Levels: the louder of the pair, or both.
    auto put = [scratch, one](int i, const V2& level) {
      if (one)
        scratch[i] = level[0] < level[1] ? level[1] : level[0];
      else
        std::memcpy(scratch + 2 * i, &level, sizeof level);
    };
    int i = 0;
    for (; i < n && mSidechainFilter.IsGliding(); ++i)
      put(i, PlainDetectorStep<kRms>(mSidechainFilter, mRmsFollower, mLevelFollower, detL, detR, i));
    if (i < n)
    {
      DetectorLanes<kRms> detector(mSidechainFilter, mRmsFollower, mLevelFollower);
      if (one)
        for (; i < n; ++i)
        {
          const V2 level = detector.Step(V2{detL[i], detR[i]});
          scratch[i] = level[0] < level[1] ? level[1] : level[0];
        }
      else
        for (; i < n; ++i)
        {
          const V2 level = detector.Step(V2{detL[i], detR[i]});
          std::memcpy(scratch + 2 * i, &level, sizeof level);
        }
    }

    ComputeGains(run.curve, scratch, one ? n : 2 * n);

    double* const left = run.left + offset;
    double* const right = run.right + offset;
    if (one)
    {
      double chunkMin = minGain;
      if (run.applyToNextFrame)
      {
        double applyL = lastL, applyR = lastR;
        for (int j = 0; j < n; ++j)
        {
          const double gain = scratch[j];
          chunkMin = std::min(chunkMin, gain);
          left[j] *= applyL;
          right[j] *= applyR;
          applyL = applyR = gain;
        }
      }
      else
      {
        for (int j = 0; j < n; ++j)
        {
          const double gain = scratch[j];
          chunkMin = std::min(chunkMin, gain);
          left[j] *= gain;
          right[j] *= gain;
        }
      }
      minGain = minGainL = minGainR = chunkMin;
      lastL = lastR = scratch[n - 1];
      continue;
    }
    Minima minima{minGain, minGainL, minGainR};
    for (int j = 0; j < n; ++j)
    {
      double gainL = scratch[2 * j], gainR = scratch[2 * j + 1];
      minima.Take(gainL, gainR, run.unlinked);
      left[j] *= run.applyToNextFrame ? lastL : gainL;
      right[j] *= run.applyToNextFrame ? lastR : gainR;
      lastL = gainL;
      lastR = gainR;
    }
    minGain = minima.both;
    minGainL = minima.left;
    minGainR = minima.right;
  }
  mLastGainL = lastL;
  mLastGainR = lastR;
  mMinGain.store(minGain, kRelaxed);
  mMinGainL.store(minGainL, kRelaxed);
  mMinGainR.store(minGainR, kRelaxed);
}

// Feedback from the main channels: each frame is scaled by the previous frame's gains before
// the detector hears it, so the frames run one after the other; the two channels still share
// the detector's vector work.
template <bool kRms>
void CompressorEngine::ProcessFeedback(const Run& run, int nFrames)
{
  Minima minima;
  double lastL = mLastGainL, lastR = mLastGainR;
  // Copies in locals: the stores to the channels could otherwise alias them and force
  // reloads every frame.
  const FeedbackCurve curve(run.curve);
  FeedbackCurve::EarlyFactor earlyL, earlyR;
  const bool one = run.oneGainPerFrame;
  const bool unlinked = run.unlinked;
  // Gains of one frame from its levels; they scale the next frame.
  auto gainsFrom = [&](const V2& level) {
    double gainL, gainR;
    if (one)
    {
      gainL = gainR = curve.Gain(level[0] < level[1] ? level[1] : level[0], earlyL);
    }
    else
    {
      gainL = curve.Gain(level[0], earlyL);
      gainR = curve.Gain(level[1], earlyR);
    }
    minima.Take(gainL, gainR, unlinked);
    lastL = gainL;
    lastR = gainR;
  };
  int i = 0;
  for (; i < nFrames && mSidechainFilter.IsGliding(); ++i)
  {
    run.left[i] *= lastL;
    run.right[i] *= lastR;
    gainsFrom(PlainDetectorStep<kRms>(mSidechainFilter, mRmsFollower, mLevelFollower,
                                      run.detectorLeft, run.detectorRight, i));
  }
  if (i < nFrames)
  {
    DetectorLanes<kRms> detector(mSidechainFilter, mRmsFollower, mLevelFollower);
    double* const left = run.left;
    double* const right = run.right;
    for (; i < nFrames; ++i)
    {
      // The scaled frame goes to the detector straight from registers, not back from memory.
      const V2 gains = {lastL, lastR};
      const V2 input = {left[i], right[i]};
      const V2 main = input * gains;
      left[i] = main[0];
      right[i] = main[1];
      gainsFrom(detector.StepScaled(input, gains));
    }
  }
  mLastGainL = lastL;
  mLastGainR = lastR;
  mMinGain.store(minima.both, kRelaxed);
  mMinGainL.store(minima.left, kRelaxed);
  mMinGainR.store(minima.right, kRelaxed);
}

