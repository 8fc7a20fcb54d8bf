#include "TarvicOrvantis.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <xmmintrin.h>
#define TO_HAS_MXCSR 1
#endif

// The AAX host delivers its side-chain as one channel, on the left sidechain input.
#if defined(TO_API_AAX) && !defined(TO_AAX_SIDECHAIN_COPY)
#define TO_AAX_SIDECHAIN_COPY 1
#endif

using namespace iplug;

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr int kNumInputs = 4;  // main left, main right, sidechain left, sidechain right
constexpr int kNumOutputs = 2;
// No host runs faster; it also keeps the engine's rate (16 x this) inside an int.
constexpr double kMaxSampleRate = 10000000.0;

// v truncated toward zero, or fallback when v is not finite or outside [lo, hi].
int TruncateInRange(double v, int lo, int hi, int fallback) {
  if (!(v > lo - 1.0 && v < hi + 1.0)) return fallback;
  return static_cast<int>(v);
}

#if defined(TO_HAS_MXCSR)
// The filters and followers decay towards 0 in silence and, left alone, settle on subnormal
// values that x86 processors handle a hundred times slower on every later sample. While a
// block runs, subnormal results flush to zero (FTZ) and subnormal inputs read as zero (DAZ);
// the host's own mode comes back when the block ends.
class ScopedDenormalFlush {
public:
  ScopedDenormalFlush() : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | kFlushToZero | kDenormalsAreZero); }
  ~ScopedDenormalFlush() { _mm_setcsr(mSaved); }
  ScopedDenormalFlush(const ScopedDenormalFlush&) = delete;
  ScopedDenormalFlush& operator=(const ScopedDenormalFlush&) = delete;

private:
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;
  unsigned mSaved;
};
#else
struct ScopedDenormalFlush {}; // other processors: the host's mode stands
#endif

} // namespace

void TarvicOrvantis::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  if (nFrames < 1) return;
  const ScopedDenormalFlush flushDenormals;
  ApplyPendingOversampling();

  const int channels = std::min(ConnectedChannelCount(kOutput), 2);
  if (BlockSize() != mMixLength) mMixLength = BlockSize();

  UpdateTempoForBlock(inputs, channels, nFrames);

  const double inputGain = mInputGain.load(kRelaxed);
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < nFrames; ++i) inputs[c][i] *= inputGain;

#if defined(TO_AAX_SIDECHAIN_COPY)
  std::copy(inputs[2], inputs[2] + nFrames, inputs[3]);
#endif

  auto slice = [this](double** in, double** out, int n) { ProcessOversampled(in, out, n); };
  mOversampler.ProcessBlock(inputs, outputs, nFrames, kNumInputs, kNumOutputs, slice);
}

void TarvicOrvantis::ProcessOversampled(double** inputs, double** outputs, int nFrames) {
  double inputPeak[2] = {0.0, 0.0};
  double outputPeak[2] = {0.0, 0.0};
  const double mix = GetParam(kDryWet)->NormalizedValue();
  const double outputGain = mOutputGain.load(kRelaxed);

  // The dry copy holds kDryScratchFrames per channel; longer slices go through in pieces,
  // which gives the same result as one pass.
  for (int offset = 0; offset < nFrames; offset += kDryScratchFrames) {
    const int n = std::min(kDryScratchFrames, nFrames - offset);
    for (int c = 0; c < 2; ++c) {
      double* dry = mDryScratch.data() + c * kDryScratchFrames;
      const double* in = inputs[c] + offset;
      double peak = inputPeak[c];
      for (int i = 0; i < n; ++i) {
        dry[i] = in[i];
        if (std::fabs(in[i]) > peak) peak = std::fabs(in[i]);
      }
      inputPeak[c] = peak;
    }

    double* piece[kNumInputs] = {inputs[0] + offset, inputs[1] + offset, inputs[2] + offset, inputs[3] + offset};
    mCompressor.Process(piece, n);

    for (int c = 0; c < 2; ++c) {
      const double* dry = mDryScratch.data() + c * kDryScratchFrames;
      const double* wet = piece[c];
      double* out = outputs[c] + offset;
      double peak = outputPeak[c];
      for (int i = 0; i < n; ++i) {
        out[i] = dry[i] * (1.0 - mix) + (wet[i] * outputGain) * mix;
        if (std::fabs(out[i]) > peak) peak = std::fabs(out[i]);
      }
      outputPeak[c] = peak;
    }
  }

  mInputPeakL.store(inputPeak[0], kRelaxed);
  mInputPeakR.store(inputPeak[1], kRelaxed);
  mOutputPeakL.store(outputPeak[0], kRelaxed);
  mOutputPeakR.store(outputPeak[1], kRelaxed);
}

void TarvicOrvantis::ApplyPendingOversampling() {
  const int exponent = mPendingExponent.exchange(-1, std::memory_order_acquire);
  if (exponent < 0) return;
  mOversampler.SetFactor(exponent);
  // The buffers never shrink and were sized for the block size at the last reset (and for
  // SetFactor's default size at construction), so neither call allocates here.
  mOversampler.Reset(BlockSize() >= 1 ? BlockSize() : HalfBandOversampler::kDefaultBlockSize);
  const double rate = mOversampler.Rate() * mHostSampleRate.load(kRelaxed);
  mCompressor.SetSampleRate(static_cast<int>(rate));
}

void TarvicOrvantis::OnProcessingReset() {
  const double sampleRate = SampleRate();
  // A rate below 1 Hz (or not a number) leaves everything as it was.
  if (!std::isfinite(sampleRate) || sampleRate < 1.0) return;
  const double hostRate = std::min(sampleRate, kMaxSampleRate);
  mHostSampleRate.store(hostRate, kRelaxed);
  const int r = static_cast<int>(hostRate);

  // A factor handed over but not yet applied by a block takes effect now.
  const int pending = mPendingExponent.exchange(-1, std::memory_order_acquire);
  if (pending >= 0) mOversampler.SetFactor(pending);

  mCompressor.SetSampleRate(r * mOversampler.Rate());

  mOversampler.Reset(BlockSize() >= 1 ? BlockSize() : HalfBandOversampler::kDefaultBlockSize);

  UpdateTempoForReset(r);

  if (HostId() == kHostLogic) ReportTailSize(0xFFFFFF);
}

void TarvicOrvantis::OnParamChange(int paramIdx) {
  if (paramIdx < 0 || paramIdx >= kParamCount) return;
  if (OnTempoParamChange(paramIdx)) return;

  const double v = GetParam(paramIdx)->Value();
  switch (paramIdx) {
  case kInputGain: mInputGain.store(std::exp(v * CompressorEngine::kDbToLinear), kRelaxed); break;
  case kOutputGain: mOutputGain.store(std::exp(v * CompressorEngine::kDbToLinear), kRelaxed); break;
  case kThreshold: mCompressor.SetThreshold(v); break;
  case kRatio: mCompressor.SetRatio(v); break;
  case kKnee: mCompressor.SetKnee(GetParam(kKnee)->NormalizedValue()); break;
  case kFeedbackCompressor: mCompressor.SetFeedback(v >= 0.5); break;
  case kRms: mCompressor.SetRms(v >= 0.5); break;
  case kSidechain: mCompressor.SetExternalSidechain(v >= 0.5); break;
  case kSidechainFilterFrequency: {
    const IParam* p = GetParam(kSidechainFilterFrequency);
    mCompressor.SetSidechainFrequency(TruncateInRange(v, static_cast<int>(p->Min()), static_cast<int>(p->Max()),
                                                      static_cast<int>(p->Default())));
    break;
  }
  case kUnlinkLR: mCompressor.SetUnlinked(v >= 0.5); break;
  case kDryWet: break; // read by every slice
  case kOversample:
    // Release: the timer that sees the flag also sees the value stored before it.
    mOversamplingChangePending.store(true, std::memory_order_release);
    break;
  default: break;
  }
}
