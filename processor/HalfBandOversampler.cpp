/*
 * Raises every input channel through a cascade of 2x half-band stages, runs the block function on
 * host-length slices of the raised signal, then lowers every output channel back through matching
 * stages in reverse order. Each channel owns one filter per stage and direction: 12 sections at
 * stage 0, then 4, 3 and 2. Reset lays out per-stage buffers and the slice pointer tables into
 * them, ChooseTopStage picks the tables of the highest stage in use, and ProcessPiece runs
 * upsampling, the function slices and downsampling in that order.
 */
#include "HalfBandOversampler.h"

#include <algorithm>
#include <cstddef>

namespace
{
// Stage 0's twelve section coefficients; each table's length must match the section count of the
// filter type it is given to in the constructor.
constexpr double kCoefs12[12] = {
  0.036681502163648017, 0.13654762463195794, 0.27463175937945444, 0.4231386174365671,
  0.5610986978791953,   0.6775400499741618,  0.769741833863227,   0.8398896248496389,
  0.892260818003879,    0.9315419599631839,  0.9620945483780842,  0.9878163707328959};
constexpr double kCoefs4[4] = {0.04189399199765617, 0.168903482439952, 0.39056077292116603,
                               0.7438957482684793};
constexpr double kCoefs3[3] = {0.05574868081130205, 0.24305119574153072, 0.646699131192682};
constexpr double kCoefs2[2] = {0.10717745346023573, 0.5309143535450456};

// Size of the per-group filter and pointer arrays in RunStage; a group never takes more channels
// than this.
constexpr int kMaxLanes = 4;

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define TO_HALFBAND_AVX 1
// The four-channel kernel once more, compiled for AVX: flatten inlines the whole kernel here,
// so the AVX instructions exist only inside this function and the default build of the
// templates stays usable on any x86-64 processor. Same operations in the same order, so the
// results are bit-identical to the default path.
template <class Filter>
__attribute__((target("avx"), flatten)) void ProcessFourLanesAvx(Filter* const* filters,
                                                                 const double* const* in,
                                                                 double* const* out, int n)
{
  Filter::template ProcessLanes<4>(filters, in, out, n);
}

bool CpuHasAvx()
{
  // Queried on the first four-channel group and cached for every later call.
  static const bool hasAvx = __builtin_cpu_supports("avx");
  return hasAvx;
}
#endif

template <class Filter>
void AddFilter(std::vector<std::unique_ptr<Filter>>& filters, const double* coefs)
{
  filters.push_back(std::make_unique<Filter>());
  filters.back()->SetCoefficients(coefs);
}

// Runs one stage over numChannels channels, four (then two, then one) at a time. Every channel's
// filter of a stage has the same coefficients, which the lane kernels rely on.
template <class Filter>
void RunStage(const std::vector<std::unique_ptr<Filter>>& filters, int numChannels,
              const double* const* in, std::ptrdiff_t inOffset, double* const* out,
              std::ptrdiff_t outOffset, int n)
{
  int ch = 0;
  while (ch < numChannels)
  {
    const int remaining = numChannels - ch;
    // Groups are as wide as possible: 7 channels run as 4, then 2, then 1; 3 channels as 2, then
    // 1.
    const int lanes = remaining >= 4 ? 4 : remaining >= 2 ? 2 : 1;
    Filter* f[kMaxLanes];
    const double* inPtr[kMaxLanes];
    double* outPtr[kMaxLanes];
    for (int l = 0; l < lanes; ++l)
    {
      f[l] = filters[ch + l].get();
      // Offsets are nonzero only on the host side: stage 0 upsampling reads, and stage 0
      // downsampling writes, at the piece's position in the caller's block.
      inPtr[l] = in[ch + l] + inOffset;
      outPtr[l] = out[ch + l] + outOffset;
    }
    if (lanes == 4)
    {
#ifdef TO_HALFBAND_AVX
      if (CpuHasAvx())
        ProcessFourLanesAvx(f, inPtr, outPtr, n);
      else
#endif
        Filter::template ProcessLanes<4>(f, inPtr, outPtr, n);
    }
    else if (lanes == 2)
      Filter::template ProcessLanes<2>(f, inPtr, outPtr, n);
    else
      Filter::template ProcessLanes<1>(f, inPtr, outPtr, n);
    ch += lanes;
  }
}

template <class Filter>
void ClearChannel(const std::vector<std::unique_ptr<Filter>>& filters, int ch)
{
  filters[ch]->ClearBuffers();
}
} // namespace

// Negative channel counts become 0. Filters for all four stages are built whatever the exponent,
// so a later SetFactor never allocates.
HalfBandOversampler::HalfBandOversampler(int exponent, bool blockMode, int numInputs,
                                         int numOutputs)
    : mBlockMode(blockMode)
    , mNumInputs(std::max(numInputs, 0))
    , mNumOutputs(std::max(numOutputs, 0))
{
  for (int ch = 0; ch < mNumInputs; ++ch)
  {
    AddFilter(mUpsamplers12, kCoefs12);
    AddFilter(mUpsamplers4, kCoefs4);
    AddFilter(mUpsamplers3, kCoefs3);
    AddFilter(mUpsamplers2, kCoefs2);
  }
  for (int ch = 0; ch < mNumOutputs; ++ch)
  {
    AddFilter(mDownsamplers12, kCoefs12);
    AddFilter(mDownsamplers4, kCoefs4);
    AddFilter(mDownsamplers3, kCoefs3);
    AddFilter(mDownsamplers2, kCoefs2);
  }
  for (int s = 0; s < kNumStages; ++s)
  {
    mInputSlices[s].assign(mNumInputs, nullptr);
    mOutputSlices[s].assign(mNumOutputs, nullptr);
  }
  mCurrentInputs.assign(mNumInputs, nullptr);
  mCurrentOutputs.assign(mNumOutputs, nullptr);
  // mExponent starts at 0, so exponent 0 or one out of range leaves the rate at 1.
  SetFactor(exponent);
  Reset(kDefaultBlockSize);
}

HalfBandOversampler::~HalfBandOversampler() = default;

void HalfBandOversampler::Reset(int blockSize)
{
  mCapacity = mBlockMode ? std::max(blockSize, 1) : 1;
  for (int s = 0; s < kNumStages; ++s)
  {
    // Per-channel region of stage s: with capacity 512, stage 0 holds 1024 samples per channel and
    // stage 3 holds 8192; every stage is sized even when the exponent uses fewer.
    const std::size_t region = static_cast<std::size_t>(mCapacity) << (s + 1);
    // Contents need no clearing: within one block every sample is written before it is read.
    if (mInputStageBuffers[s].size() < region * mNumInputs)
      mInputStageBuffers[s].resize(region * mNumInputs);
    if (mOutputStageBuffers[s].size() < region * mNumOutputs)
      mOutputStageBuffers[s].resize(region * mNumOutputs);
    // Recomputed on every Reset because a resize may move the data and a new capacity changes the
    // region stride.
    for (int ch = 0; ch < mNumInputs; ++ch)
      mInputSlices[s][ch] = mInputStageBuffers[s].data() + region * ch;
    for (int ch = 0; ch < mNumOutputs; ++ch)
      mOutputSlices[s][ch] = mOutputStageBuffers[s].data() + region * ch;
  }
  ClearFilters();
}

void HalfBandOversampler::ResetWithinBuffers(int blockSize)
{
  // Stage 0 holds two frames per host frame and channel.
  std::size_t held = static_cast<std::size_t>(std::max(blockSize, 1));
  if (mNumInputs > 0)
    held = std::min(held, mInputStageBuffers[0].size() / (2 * static_cast<std::size_t>(mNumInputs)));
  if (mNumOutputs > 0)
    held = std::min(held, mOutputStageBuffers[0].size() / (2 * static_cast<std::size_t>(mNumOutputs)));
  Reset(static_cast<int>(std::max<std::size_t>(held, 1)));
}

void HalfBandOversampler::ClearFilters()
{
  for (int ch = 0; ch < mNumInputs; ++ch)
  {
    ClearChannel(mUpsamplers12, ch);
    ClearChannel(mUpsamplers4, ch);
    ClearChannel(mUpsamplers3, ch);
    ClearChannel(mUpsamplers2, ch);
  }
  for (int ch = 0; ch < mNumOutputs; ++ch)
  {
    ClearChannel(mDownsamplers12, ch);
    ClearChannel(mDownsamplers4, ch);
    ClearChannel(mDownsamplers3, ch);
    ClearChannel(mDownsamplers2, ch);
  }
}

void HalfBandOversampler::SetFactor(int exponent)
{
  // Skipping the same exponent keeps the filter states running instead of clearing them.
  if (exponent < 0 || exponent > kMaxExponent || exponent == mExponent)
    return;
  mExponent = exponent;
  // Exponent 3 gives rate 8 through stages 0, 1 and 2.
  mRate = 1 << exponent;
  ClearFilters();
}

void HalfBandOversampler::ChooseTopStage()
{
  // At rate 1 the top tables are never read. Exponent 2 picks stage 1, whose regions hold 4
  // samples per host frame.
  if (mRate != mLastRate && mRate >= 2)
  {
    const int top = mExponent - 1;
    mTopInputSlices = &mInputSlices[top];
    mTopOutputSlices = &mOutputSlices[top];
  }
  mLastRate = mRate;
}

void HalfBandOversampler::ProcessBlock(double** inputs, double** outputs, int nFrames,
                                       int numInputs, int numOutputs, BlockFunction function)
{
  if (nFrames < 1)
    return;
  numInputs = std::clamp(numInputs, 0, mNumInputs);
  numOutputs = std::clamp(numOutputs, 0, mNumOutputs);
  ChooseTopStage();

  // Factor 1 bypasses the filters and piecing: the function sees the caller's arrays and the full
  // block.
  if (mRate == 1)
  {
    function(inputs, outputs, nFrames);
    return;
  }
  // A block longer than the buffers goes through in pieces; filter states carry over, so
  // the signal is the same as in one pass.
  for (int offset = 0; offset < nFrames; offset += mCapacity)
  {
    // With capacity 512, a 1300-frame block runs as pieces of 512, 512 and 276.
    const int piece = std::min(mCapacity, nFrames - offset);
    ProcessPiece(inputs, outputs, offset, piece, numInputs, numOutputs, function);
  }
}

void HalfBandOversampler::ProcessPiece(double** inputs, double** outputs, int offset,
                                       int nFrames, int numInputs, int numOutputs,
                                       const BlockFunction& function)
{
  if (numInputs >= 1)
  {
    for (int s = 0; s < mExponent; ++s)
    {
      const double* const* in = s == 0 ? inputs : mInputSlices[s - 1].data();
      // Stage s reads nFrames << s samples per channel and writes twice that many into its own
      // slices, which the next stage reads from their start.
      Upsample(s, in, s == 0 ? offset : 0, numInputs, nFrames << s);
    }
  }

  for (int k = 0; k < mRate; ++k)
  {
    // With rate 4 and 100 frames the function sees samples 0-99, then 100-199 and so on of the 400
    // raised samples; the top region of capacity times rate always holds them.
    const std::ptrdiff_t start = static_cast<std::ptrdiff_t>(k) * nFrames;
    for (int ch = 0; ch < numInputs; ++ch)
      mCurrentInputs[ch] = (*mTopInputSlices)[ch] + start;
    for (int ch = 0; ch < numOutputs; ++ch)
      mCurrentOutputs[ch] = (*mTopOutputSlices)[ch] + start;
    function(mCurrentInputs.data(), mCurrentOutputs.data(), nFrames);
  }

  if (numOutputs >= 1)
  {
    // Runs from the top stage down: stage s reads its own output slices and writes half as many
    // samples into stage s - 1's slices, or into the host outputs at the piece offset for stage 0.
    for (int s = mExponent - 1; s >= 0; --s)
    {
      double* const* out = s == 0 ? outputs : mOutputSlices[s - 1].data();
      Downsample(s, out, s == 0 ? offset : 0, numOutputs, nFrames << s);
    }
  }
}

void HalfBandOversampler::Upsample(int stage, const double* const* in, int inOffset,
                                   int numChannels, int nIn)
{
  double* const* out = mInputSlices[stage].data();
  switch (stage)
  {
  case 0: RunStage(mUpsamplers12, numChannels, in, inOffset, out, 0, nIn); break;
  case 1: RunStage(mUpsamplers4, numChannels, in, inOffset, out, 0, nIn); break;
  case 2: RunStage(mUpsamplers3, numChannels, in, inOffset, out, 0, nIn); break;
  // Handles stage 3; SetFactor caps the exponent at 4, so no higher stage is requested.
  default: RunStage(mUpsamplers2, numChannels, in, inOffset, out, 0, nIn); break;
  }
}

void HalfBandOversampler::Downsample(int stage, double* const* out, int outOffset,
                                     int numChannels, int nOut)
{
  const double* const* in = mOutputSlices[stage].data();
  switch (stage)
  {
  case 0: RunStage(mDownsamplers12, numChannels, in, 0, out, outOffset, nOut); break;
  case 1: RunStage(mDownsamplers4, numChannels, in, 0, out, outOffset, nOut); break;
  case 2: RunStage(mDownsamplers3, numChannels, in, 0, out, outOffset, nOut); break;
  default: RunStage(mDownsamplers2, numChannels, in, 0, out, outOffset, nOut); break;
  }
}
