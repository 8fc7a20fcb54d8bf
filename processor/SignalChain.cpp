#include "TarvicOrvantis.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PortableMath.h"
#include "VectorMath.h"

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

// Per "Oversample" value ("None" .. "16x", the oversampler's exponent): the latency reported to
// the host, in samples.
constexpr int kOversampleLatency[] = {0, 4, 5, 5, 5};
constexpr int kNumOversampleSettings = static_cast<int>(sizeof(kOversampleLatency) / sizeof(kOversampleLatency[0]));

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

// Sample loops of the chain, two lanes at a time with two sums in flight; each sample gets the
// same arithmetic as one at a time, and a peak is the same whatever the order (a NaN never
// becomes one, as with the scalar comparison).
using vmath::V2;

template <class T>
T Load(const double* p);
template <>
inline double Load<double>(const double* p) { return *p; }
template <>
inline V2 Load<V2>(const double* p) {
  V2 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store2(double* p, const V2& v) { std::memcpy(p, &v, sizeof v); }

// |x| where it exceeds peak, else peak, lane by lane.
inline V2 RaisePeak(const V2& peak, const V2& x) {
  const V2 a = vmath::Abs(x);
#if defined(__SSE2__)
  return __builtin_ia32_maxpd(a, peak); // the same rule in one instruction
#else
  return vmath::Select<V2>(a > peak, a, peak);
#endif
}

inline double RaisePeak(double peak, double x) { return std::fabs(x) > peak ? std::fabs(x) : peak; }

inline double PeakOfLanes(double peak, const V2& a, const V2& b) {
  for (const double v : {a[0], a[1], b[0], b[1]}) peak = v > peak ? v : peak;
  return peak;
}

void Scale(double* x, int n, double gain) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    Store2(x + i, Load<V2>(x + i) * gain);
    Store2(x + i + 2, Load<V2>(x + i + 2) * gain);
  }
  for (; i < n; ++i) x[i] *= gain;
}

// Writes value(i) into out[i] for i < n; returns the larger of peak and the largest magnitude
// written. value(i, lanes) gives the sample at i as a double, or the two from i as a V2, by the
// type of lanes.
template <class Value>
double WriteWithPeak(double* out, int n, double peak, const Value& value) {
  V2 p0 = vmath::Splat<V2>(peak), p1 = p0;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const V2 a = value(i, V2{}), b = value(i + 2, V2{});
    Store2(out + i, a);
    Store2(out + i + 2, b);
    p0 = RaisePeak(p0, a);
    p1 = RaisePeak(p1, b);
  }
  peak = PeakOfLanes(peak, p0, p1);
  for (; i < n; ++i) {
    out[i] = value(i, 0.0);
    peak = RaisePeak(peak, out[i]);
  }
  return peak;
}

// Copies n samples into dry; returns the larger of peak and their largest magnitude.
double CopyWithPeak(const double* in, double* dry, int n, double peak) {
  return WriteWithPeak(dry, n, peak, [in](int i, auto lanes) { return Load<decltype(lanes)>(in + i); });
}

// out = dry (1 - mix) + (wet x outputGain) mix; returns the larger of peak and the output's
// largest magnitude.
double MixWithPeak(const double* dry, const double* wet, double* out, int n, double mix, double outputGain,
                   double peak) {
  const double dryGain = 1.0 - mix;
  return WriteWithPeak(out, n, peak, [=](int i, auto lanes) {
    using T = decltype(lanes);
    return Load<T>(dry + i) * dryGain + (Load<T>(wet + i) * outputGain) * mix;
  });
}

} // namespace

void TarvicOrvantis::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  // A change of "Oversample" since the last block takes effect here, at the block boundary the
  // host's calls put it at, whenever the timer runs; a block without frames (a VST3 host's
  // parameter flush) is such a boundary too. The oversampler keeps the buffer layout of the
  // last reset: nothing allocates.
  if (mOversamplingChangePending.exchange(false, std::memory_order_acquire) && FollowOversampleSetting())
    ApplyOversamplingFactor();
  if (nFrames < 1) return;
  const ScopedDenormalFlush flushDenormals;

  const int channels = std::min(ConnectedChannelCount(kOutput), 2);
  if (BlockSize() != mMixLength) mMixLength = BlockSize();

  UpdateTempoForBlock(inputs, channels, nFrames);

  const double inputGain = mInputGain.load(kRelaxed);
  for (int c = 0; c < channels; ++c) Scale(inputs[c], nFrames, inputGain);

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
    for (int c = 0; c < 2; ++c)
      inputPeak[c] = CopyWithPeak(inputs[c] + offset, mDryScratch.data() + c * kDryScratchFrames, n, inputPeak[c]);

    double* piece[kNumInputs] = {inputs[0] + offset, inputs[1] + offset, inputs[2] + offset, inputs[3] + offset};
    mCompressor.Process(piece, n);

    for (int c = 0; c < 2; ++c)
      outputPeak[c] = MixWithPeak(mDryScratch.data() + c * kDryScratchFrames, piece[c], outputs[c] + offset, n, mix,
                                  outputGain, outputPeak[c]);
  }

  mInputPeakL.store(inputPeak[0], kRelaxed);
  mInputPeakR.store(inputPeak[1], kRelaxed);
  mOutputPeakL.store(outputPeak[0], kRelaxed);
  mOutputPeakR.store(outputPeak[1], kRelaxed);
}

bool TarvicOrvantis::FollowOversampleSetting() {
  const double v = GetParam(kOversample)->Value();
  if (!(v > -1.0 && v < kNumOversampleSettings)) return false; // no setting: the factor stays
  const int exponent = static_cast<int>(v);
  if (exponent == mOversampler.Exponent()) return false;
  mOversampler.SetFactor(exponent);
  mOversamplingFactor.store(mOversampler.Rate(), kRelaxed);
  return true;
}

void TarvicOrvantis::ApplyOversamplingFactor() {
  mCompressor.SetSampleRate(static_cast<int>(mHostSampleRate.load(kRelaxed)) * mOversampler.Rate());
  ReportLatency(kOversampleLatency[mOversampler.Exponent()]);
}

void TarvicOrvantis::OnProcessingReset() {
  const double sampleRate = SampleRate();
  // A rate below 1 Hz (or not a number) leaves everything as it was.
  if (!std::isfinite(sampleRate) || sampleRate < 1.0) return;
  const double hostRate = std::min(sampleRate, kMaxSampleRate);
  mHostSampleRate.store(hostRate, kRelaxed);
  const int r = static_cast<int>(hostRate);

  // The "Oversample" value of this moment is in effect from the first block after the reset,
  // and the host reads its latency before that block. The flag is taken before the value is
  // read: a change made meanwhile on another thread stays pending for the next block.
  mOversamplingChangePending.exchange(false, std::memory_order_acquire);
  FollowOversampleSetting();
  const int blockSize = BlockSize() >= 1 ? BlockSize() : HalfBandOversampler::kDefaultBlockSize;
  // Some hosts' changes are taken by the audio thread, where nothing may allocate.
  if (InAudioCall())
    mOversampler.ResetWithinBuffers(blockSize);
  else
    mOversampler.Reset(blockSize);
  ApplyOversamplingFactor();

  UpdateTempoForReset(r);

  if (HostId() == kHostLogic) ReportTailSize(0xFFFFFF);
}

void TarvicOrvantis::OnParamChange(int paramIdx) {
  if (paramIdx < 0 || paramIdx >= kParamCount) return;
  if (OnTempoParamChange(paramIdx)) return;

  const double v = GetParam(paramIdx)->Value();
  switch (paramIdx) {
  case kInputGain: mInputGain.store(pmath::Exp(v * CompressorEngine::kDbToLinear), kRelaxed); break;
  case kOutputGain: mOutputGain.store(pmath::Exp(v * CompressorEngine::kDbToLinear), kRelaxed); break;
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
    // Release: the block that sees the flag also sees the value stored before it.
    mOversamplingChangePending.store(true, std::memory_order_release);
    break;
  default: break;
  }
}
