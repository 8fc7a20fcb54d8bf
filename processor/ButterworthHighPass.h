#pragma once

#include <cmath>

// Second-order Butterworth high-pass for two channels, direct form II, whose parameter
// changes glide linearly over kTransitionSamples processed samples (the first setting, made
// by the constructor, applies at once). The detector of the compressor runs through it.
//
// Single-threaded: the owner applies parameter changes on the thread that processes.
class ButterworthHighPass
{
public:
  enum ParamId
  {
    kParamSampleRate = 0,
    kParamCutoff = 1,
    kNumParams
  };

  static constexpr int kNumChannels = 2;
  static constexpr int kTransitionSamples = 512;

  struct Coefficients
  {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
  };

  struct ChannelState
  {
    double w1 = 0.0, w2 = 0.0;

    double Process(double x, const Coefficients& c)
    {
      double w = x - c.a1 * w1 - c.a2 * w2;
      // A non-finite state value would stay in the filter for good; restart from silence.
      if (!std::isfinite(w))
        w = 0.0;
      const double y = c.b0 * w + c.b1 * w1 + c.b2 * w2;
      w2 = w1;
      w1 = w;
      return y;
    }
  };

  ButterworthHighPass(double sampleRate, double cutoffHz);

  // Starts a glide from the current (possibly mid-glide) parameters to the new value.
  // Unknown ids and a value equal to the current target are ignored.
  void SetParam(int id, double value);

  // The value the filter is gliding to (or sits at).
  double Param(int id) const;
  // The value in force for the next sample.
  double CurrentParam(int id) const;
  bool IsGliding() const { return mRemaining > 0; }

  // Filters one frame of both channels in place.
  void ProcessFrame(double& left, double& right)
  {
    StepGlide();
    left = mState[0].Process(left, mCoefs);
    right = mState[1].Process(right, mCoefs);
  }

  // Filters nFrames frames of channels[0] and channels[1] in place.
  void Process(int nFrames, double* const* channels);

  // Zeroes both channels' state; parameters stay.
  void Reset();

  // For callers that run both channels together in a loop of their own (the compressor's
  // detector): the coefficients in force, one sample's step of a running glide (call it before
  // each frame while IsGliding), and the two channels' state.
  const Coefficients& Coefs() const { return mCoefs; }
  void StepGlide()
  {
    if (mRemaining > 0)
      AdvanceGlide();
  }
  ChannelState& State(int channel) { return mState[channel == 1 ? 1 : 0]; }

private:
  static Coefficients Design(double sampleRate, double cutoffHz);
  void AdvanceGlide();

  double mTarget[kNumParams];  // values set last
  double mStart[kNumParams];   // values the running glide started from
  double mCurrent[kNumParams]; // values the coefficients belong to
  int mRemaining = 0;          // samples left in the running glide
  Coefficients mCoefs;
  ChannelState mState[kNumChannels];
};
