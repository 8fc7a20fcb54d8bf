#pragma once

#include <cmath>

#include "ButterworthHighPass.h"
#include "EnvelopeFollower.h"
#include "VectorMath.h"

namespace compressor
{
using vmath::V2;
using vmath::Select;
using vmath::Splat;

// One step of both channels' followers at once; the same arithmetic as EnvelopeFollower::Step.
// Both candidates are formed before the comparison picks one, and the rare non-finite result is
// repaired on a branch, which keeps the step short where each frame waits for the one before
// (feedback).
struct FollowerLanes
{
  V2 envelope, attack, release, attackRest, releaseRest; // rest: 1 - coefficient

  void Load(const EnvelopeFollower (&f)[2])
  {
    envelope = V2{f[0].mEnvelope, f[1].mEnvelope};
    attack = V2{f[0].mAttackCoef, f[1].mAttackCoef};
    release = V2{f[0].mReleaseCoef, f[1].mReleaseCoef};
    attackRest = 1.0 - attack;
    releaseRest = 1.0 - release;
  }

  void Store(EnvelopeFollower (&f)[2]) const
  {
    f[0].mEnvelope = envelope[0];
    f[1].mEnvelope = envelope[1];
  }

  V2 Step(const V2& input)
  {
    const V2 rising = attackRest * input + attack * envelope;
    const V2 falling = releaseRest * input + release * envelope;
    V2 next = Select<V2>(input > envelope, rising, falling);
    if (__builtin_expect(!vmath::AllOf(vmath::IsFinite(next)), 0))
      next = Select<V2>(vmath::IsFinite(next), next, Splat<V2>(0.0));
    envelope = next;
    return next;
  }
};

inline V2 SquareRoot(const V2& v)
{
#if defined(__SSE2__)
  return __builtin_ia32_sqrtpd(v);
#else
  return V2{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}

// The detector of both channels, one frame at a time: sidechain high-pass, the optional RMS
// stage and the level follower, with the state held in registers for the whole call.
template <bool kRms>
class DetectorLanes
{
public:
  DetectorLanes(ButterworthHighPass& filter, EnvelopeFollower (&rms)[2],
                EnvelopeFollower (&level)[2])
      // (a glide running at the start of a call covers its first frames, which go through
      // PlainDetectorStep before one of these is made)
      : mFilter(filter), mRmsFollowers(rms), mLevelFollowers(level)
  {
    LoadCoefficients();
    w1 = V2{filter.State(0).w1, filter.State(1).w1};
    w2 = V2{filter.State(0).w2, filter.State(1).w2};
    mRms.Load(rms);
    mLevel.Load(level);
  }

  ~DetectorLanes()
  {
    for (int c = 0; c < 2; ++c)
    {
      mFilter.State(c).w1 = w1[c];
      mFilter.State(c).w2 = w2[c];
    }
    mRms.Store(mRmsFollowers);
    mLevel.Store(mLevelFollowers);
  }

  // Step for feedback, whose input is the main frame times the previous gains: the parts of
  // the filter that do not wait for the gains are summed first, which shortens the chain from
  // one frame's gains to the next frame's levels (only rounding differs from Step).
  V2 StepScaled(const V2& main, const V2& gains)
  {
    const V2 feedback = a1 * w1 + a2 * w2;
    const V2 past = b1 * w1 + b2 * w2;
    V2 w = main * gains - feedback;
    // b0 w + past with everything but the gains multiplied out beforehand: one multiplication
    // and one addition after the gains arrive.
    V2 d = (b0 * main) * gains + (past - b0 * feedback);
    if (__builtin_expect(!vmath::AllOf(vmath::IsFinite(w)), 0))
    {
      w = Select<V2>(vmath::IsFinite(w), w, Splat<V2>(0.0));
      d = b0 * w + past;
    }
    w2 = w1;
    w1 = w;
    if (kRms)
      d = SquareRoot(mRms.Step(vmath::Abs(d * d)));
    return mLevel.Step(vmath::Abs(d));
  }

  // The followed levels (left, right) for one frame of detector input. The filter must not be
  // gliding: glide frames go through PlainDetectorStep, as their coefficient updates call out
  // of the loop and would cost this one its registers.
  V2 Step(const V2& input)
  {
    // Direct form II, as ButterworthHighPass::ChannelState::Process.
    V2 w = input - a1 * w1 - a2 * w2;
    if (__builtin_expect(!vmath::AllOf(vmath::IsFinite(w)), 0))
      w = Select<V2>(vmath::IsFinite(w), w, Splat<V2>(0.0));
    V2 d = b0 * w + b1 * w1 + b2 * w2;
    w2 = w1;
    w1 = w;
    if (kRms)
      d = SquareRoot(mRms.Step(vmath::Abs(d * d)));
    return mLevel.Step(vmath::Abs(d));
  }

private:
  void LoadCoefficients()
  {
    const ButterworthHighPass::Coefficients& c = mFilter.Coefs();
    b0 = Splat<V2>(c.b0);
    b1 = Splat<V2>(c.b1);
    b2 = Splat<V2>(c.b2);
    a1 = Splat<V2>(c.a1);
    a2 = Splat<V2>(c.a2);
  }

  ButterworthHighPass& mFilter;
  EnvelopeFollower (&mRmsFollowers)[2];
  EnvelopeFollower (&mLevelFollowers)[2];
  V2 b0, b1, b2, a1, a2, w1, w2;
  FollowerLanes mRms, mLevel;
};

// One frame through the detector's own objects, gliding the filter; the arithmetic is the same
// as DetectorLanes::Step's.
template <bool kRms>
V2 PlainDetectorStep(ButterworthHighPass& filter, EnvelopeFollower (&rms)[2],
                     EnvelopeFollower (&level)[2], const double* left, const double* right, int i)
{
  double d[2] = {left[i], right[i]};
  filter.ProcessFrame(d[0], d[1]);
  for (int c = 0; c < 2; ++c)
  {
    if (kRms)
      d[c] = std::sqrt(rms[c].Step(std::fabs(d[c] * d[c])));
    d[c] = level[c].Step(std::fabs(d[c]));
  }
  return V2{d[0], d[1]};
}
} // namespace compressor
