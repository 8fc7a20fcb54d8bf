#pragma once

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "HalfBandStageFilters.h"

// Non-owning reference to the per-slice callable that HalfBandOversampler::ProcessBlock runs:
// void(double** inputs, double** outputs, int nFrames). It never allocates; it must not
// outlive the callable it refers to (pass it straight into ProcessBlock).
class BlockFunction
{
public:
  using Signature = void(double**, double**, int);

  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, BlockFunction> &&
                                              !std::is_function_v<std::remove_reference_t<F>>>>
  BlockFunction(F&& function) // implicit on purpose: lambdas convert at the call
      : mObject(const_cast<void*>(static_cast<const void*>(&function)))
      , mCall([](const BlockFunction& self, double** inputs, double** outputs, int nFrames) {
        (*static_cast<std::remove_reference_t<F>*>(self.mObject))(inputs, outputs, nFrames);
      })
  {
  }

  BlockFunction(Signature* function)
      : mFunction(function)
      , mCall([](const BlockFunction& self, double** inputs, double** outputs, int nFrames) {
        self.mFunction(inputs, outputs, nFrames);
      })
  {
  }

  void operator()(double** inputs, double** outputs, int nFrames) const
  {
    mCall(*this, inputs, outputs, nFrames);
  }

private:
  union
  {
    void* mObject;
    Signature* mFunction;
  };
  void (*mCall)(const BlockFunction&, double**, double**, int);
};

// Runs a block function at 1, 2, 4, 8 or 16 times the host rate: a cascade of polyphase IIR
// half-band 2x stages raises every input channel, the function runs once per host-block-length
// slice of the raised signal (factor times per block), and the same stages bring every output
// channel back down. Filter states and buffers persist across blocks.
//
// Threads: all calls must be serialised with ProcessBlock (same thread, or while processing is
// stopped). Reset is the only call that may allocate: it sizes every stage for factor 16, so
// SetFactor and Reset with a block size not above the largest seen so far allocate nothing and
// may run on the audio thread between blocks.
class HalfBandOversampler
{
public:
  static constexpr int kNumStages = 4;
  static constexpr int kMaxExponent = 4;
  static constexpr int kDefaultBlockSize = 512;

  HalfBandOversampler(int exponent, bool blockMode, int numInputs, int numOutputs);
  HalfBandOversampler(const HalfBandOversampler&) = delete;
  HalfBandOversampler& operator=(const HalfBandOversampler&) = delete;
  ~HalfBandOversampler();

  // Upsamples numInputs channels, runs `function` on each slice, downsamples numOutputs
  // channels into `outputs`. At factor 1 the function runs once on the caller's arrays. A
  // block longer than the capacity is processed in consecutive pieces of at most the
  // capacity, which gives the same signal. Channel counts are limited to the constructed ones.
  void ProcessBlock(double** inputs, double** outputs, int nFrames, int numInputs, int numOutputs,
                    BlockFunction function);

  // Lays the stage buffers out for blocks of up to blockSize frames (one frame in sample mode)
  // and clears every stage filter. Grows the buffers when needed, never shrinks them.
  void Reset(int blockSize);
  // The same without ever growing them (the audio thread's form): a block size beyond what they
  // hold lays them out for what they hold, and longer blocks go through in pieces.
  void ResetWithinBuffers(int blockSize);

  // Exponent 0 to 4 ("None", "2x", "4x", "8x", "16x"). A new exponent clears every filter and
  // keeps the capacity: the buffers are laid out for every stage already. The same exponent,
  // or one out of range, does nothing.
  void SetFactor(int exponent);

  int Exponent() const { return mExponent; }
  int Rate() const { return mRate; }
  int Capacity() const { return mCapacity; }

private:
  void ProcessPiece(double** inputs, double** outputs, int offset, int nFrames, int numInputs,
                    int numOutputs, const BlockFunction& function);
  void Upsample(int stage, const double* const* in, int inOffset, int numChannels, int nIn);
  void Downsample(int stage, double* const* out, int outOffset, int numChannels, int nOut);
  void ChooseTopStage();
  void ClearFilters();

  int mExponent = 0;
  int mLastRate = 0;
  int mRate = 1;
  bool mBlockMode;
  int mNumInputs;
  int mNumOutputs;
  int mCapacity = 0;

  // Index s = stage s, whose upper rate is 2^(s+1) times the host rate.
  std::vector<double> mInputStageBuffers[kNumStages];
  std::vector<double> mOutputStageBuffers[kNumStages];
  std::vector<double*> mInputSlices[kNumStages];
  std::vector<double*> mOutputSlices[kNumStages];
  std::vector<double*> mCurrentInputs;
  std::vector<double*> mCurrentOutputs;
  std::vector<double*>* mTopInputSlices = nullptr;
  std::vector<double*>* mTopOutputSlices = nullptr;

  std::vector<std::unique_ptr<HalfBandUpsampler2x<12>>> mUpsamplers12;
  std::vector<std::unique_ptr<HalfBandUpsampler2x<4>>> mUpsamplers4;
  std::vector<std::unique_ptr<HalfBandUpsampler2x<3>>> mUpsamplers3;
  std::vector<std::unique_ptr<HalfBandUpsampler2x<2>>> mUpsamplers2;
  std::vector<std::unique_ptr<HalfBandDownsampler2x<12>>> mDownsamplers12;
  std::vector<std::unique_ptr<HalfBandDownsampler2x<4>>> mDownsamplers4;
  std::vector<std::unique_ptr<HalfBandDownsampler2x<3>>> mDownsamplers3;
  std::vector<std::unique_ptr<HalfBandDownsampler2x<2>>> mDownsamplers2;
};
