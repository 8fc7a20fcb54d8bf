#pragma once

#include <cmath>

#include "PortableMath.h"

// One-pole level follower with separate rise (attack) and fall (release) smoothing.
// Plain record: the compressor engine owns four of them and sets their coefficients.
struct EnvelopeFollower
{
  double mEnvelope = 0.0;
  int mSampleRate = 44100;
  double mAttackCoef = 0.0;
  double mReleaseCoef = 0.0;

  // One step with a non-negative input; returns the new envelope. Equality and NaN take the
  // release coefficient. A non-finite envelope (after a NaN or infinite input) restarts from
  // 0, so one bad sample cannot freeze the follower for the rest of the session.
  double Step(double input)
  {
    const double coef = input > mEnvelope ? mAttackCoef : mReleaseCoef;
    double envelope = (1.0 - coef) * input + coef * mEnvelope;
    if (!std::isfinite(envelope))
      envelope = 0.0;
    mEnvelope = envelope;
    return envelope;
  }

  // exp(-1 / (rate x seconds)), the coefficient of a time constant of `ms` at this follower's rate.
  double CoefficientForMs(double ms) const
  {
    return pmath::Exp(-1.0 / (static_cast<double>(mSampleRate) * (ms / 1000.0)));
  }
};
