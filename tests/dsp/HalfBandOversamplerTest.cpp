/*
 * Checks the half-band allpass stage filters and the HalfBandOversampler built on them, mostly by
 * exact bit comparison against a simpler reference. The stage tests start from cleared filters:
 * impulse outputs are coefficient products, the multi-lane kernels must match one-sample
 * processing in both output and stored X and Y state, and a constant passes while the input-rate
 * Nyquist tone vanishes. The oversampler tests feed HostBlock buffers, usually through RunNoise
 * with PassThrough as the block function. They compare the result against the stage cascade, a
 * fresh oversampler or another block size. The settings covered are exponents 0 to 4, block or
 * sample mode, capacity from Reset, and clamped channel counts.
 */
#include "HalfBandOversampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// One block-function call as the oversampler makes it: the pointer arrays, the first channel's
// start addresses (used to check that slices are consecutive) and the frame count.
struct Call
{
  double** inputs;
  double** outputs;
  double* firstInput;
  double* firstOutput;
  int nFrames;
};

// Host-side buffers: four inputs, two outputs.
struct HostBlock
{
  // The buffers start zeroed, and inPtr and outPtr point into them. The pointers stay valid only
  // while the vectors keep their storage, which is why RunNoise builds its own pointers after
  // replacing the inputs.
  explicit HostBlock(int frames)
      : in(4, std::vector<double>(frames, 0.0)), out(2, std::vector<double>(frames, 0.0))
  {
    for (int c = 0; c < 4; ++c)
      inPtr[c] = in[c].data();
    for (int c = 0; c < 2; ++c)
      outPtr[c] = out[c].data();
  }
  std::vector<std::vector<double>> in, out;
  double* inPtr[4];
  double* outPtr[2];
};

// Block function that passes main left and right through.
void PassThrough(double** inputs, double** outputs, int n)
{
  // Only inputs 0 and 1 are copied; inputs 2 and 3 reach no output here.
  for (int c = 0; c < 2; ++c)
    std::memcpy(outputs[c], inputs[c], sizeof(double) * n);
}

std::vector<double> Noise(int n, unsigned seed)
{
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> v(n);
  for (double& x : v)
    x = dist(rng);
  return v;
}

// Runs `frames` frames of noise through an oversampler in blocks of `block` frames.
std::vector<std::vector<double>> RunNoise(HalfBandOversampler& os, int frames, int block,
                                          unsigned seed)
{
  HostBlock host(frames);
  // Each channel gets its own seed, seed + c, so the four inputs differ.
  for (int c = 0; c < 4; ++c)
    host.in[c] = Noise(frames, seed + c);
  for (int start = 0; start < frames; start += block)
  {
    // The last block may be short, so every frame is covered. For example, 1000 frames in blocks
    // of 300 end with a block of 100.
    const int n = std::min(block, frames - start);
    double* in[4];
    double* out[2];
    for (int c = 0; c < 4; ++c)
      in[c] = host.in[c].data() + start;
    for (int c = 0; c < 2; ++c)
      out[c] = host.out[c].data() + start;
    // Offset pointers feed one long host buffer as successive calls, so filter state has to carry
    // across calls for results to equal a single call.
    os.ProcessBlock(in, out, n, 4, 2, PassThrough);
  }
  return host.out;
}

template <int N>
void ExpectUpsamplerImpulseIsCoefficientProducts(const double* coefs)
{
  HalfBandUpsampler2x<N> up;
  up.SetCoefficients(coefs);
  double out[2];
  up.ProcessSample(1.0, out);
  double even = 1, odd = 1;
  // From cleared state, the first output pair is the product of the even-indexed coefficients and
  // the product of the odd-indexed ones; for N = 4 that is c0*c2 and c1*c3.
  for (int k = 0; k < N; ++k)
    (k % 2 == 0 ? even : odd) *= coefs[k];
  EXPECT_DOUBLE_EQ(out[0], even) << "N = " << N;
  EXPECT_DOUBLE_EQ(out[1], odd) << "N = " << N;
}

// The multi-channel lane kernels against the one-sample-at-a-time algorithm: same bits.
template <class Filter, int L>
void ExpectLanesMatchSampleBySample(const double* coefs, bool up)
{
  const int n = 257;
  Filter lanes[L], reference[L];
  Filter* lanePtr[L];
  std::vector<std::vector<double>> in(L), outLanes(L), outRef(L);
  const double* inPtr[L];
  double* outPtr[L];
  // A downsampler consumes two input samples per output, so its input is 2n long and its output n;
  // an upsampler is the reverse.
  const int nIn = up ? n : 2 * n, nOut = up ? 2 * n : n;
  for (int l = 0; l < L; ++l)
  {
    lanes[l].SetCoefficients(coefs);
    reference[l].SetCoefficients(coefs);
    lanePtr[l] = &lanes[l];
    in[l] = Noise(nIn, 17 + l);
    outLanes[l].assign(nOut, 0.0);
    outRef[l].assign(nOut, 0.0);
    inPtr[l] = in[l].data();
    outPtr[l] = outLanes[l].data();
  }
  for (int pass = 0; pass < 2; ++pass) // the second pass continues from the stored state
  {
    // Both passes read the same input, so the second differs from the first only through the state
    // carried over.
    Filter::template ProcessLanes<L>(lanePtr, inPtr, outPtr, n);
    for (int l = 0; l < L; ++l)
    {
      for (int i = 0; i < n; ++i)
      {
        // Upsamplers write two outputs per input at &outRef[2i]; downsamplers take the pair
        // in[2i], in[2i+1] and return one value.
        if constexpr (std::is_same_v<Filter, HalfBandUpsampler2x<Filter::kNumCoefs>>)
          reference[l].ProcessSample(in[l][i], &outRef[l][2 * i]);
        else
          outRef[l][i] = reference[l].ProcessSample(in[l][2 * i], in[l][2 * i + 1]);
      }
      // Outputs must be bit-identical, and so must every stored X and Y value; otherwise the next
      // pass would start apart.
      ASSERT_EQ(outLanes[l], outRef[l]) << "N " << Filter::kNumCoefs << " lanes " << L;
      for (int k = 0; k < Filter::kNumCoefs; ++k)
      {
        ASSERT_EQ(lanes[l].X()[k], reference[l].X()[k]);
        ASSERT_EQ(lanes[l].Y()[k], reference[l].Y()[k]);
      }
    }
  }
}

const double kCoefs12[12] = {
  0.036681502163648017, 0.13654762463195794, 0.27463175937945444, 0.4231386174365671,
  0.5610986978791953,   0.6775400499741618,  0.769741833863227,   0.8398896248496389,
  0.892260818003879,    0.9315419599631839,  0.9620945483780842,  0.9878163707328959};
const double kCoefs4[4] = {0.04189399199765617, 0.168903482439952, 0.39056077292116603,
                           0.7438957482684793};
const double kCoefs3[3] = {0.05574868081130205, 0.24305119574153072, 0.646699131192682};
const double kCoefs2[2] = {0.10717745346023573, 0.5309143535450456};
} // namespace

TEST(HalfBandStageFilters, AllPassOutputsFromClearedState)
{
  ExpectUpsamplerImpulseIsCoefficientProducts<12>(kCoefs12);
  ExpectUpsamplerImpulseIsCoefficientProducts<4>(kCoefs4);
  ExpectUpsamplerImpulseIsCoefficientProducts<3>(kCoefs3);
  ExpectUpsamplerImpulseIsCoefficientProducts<2>(kCoefs2);

  // Two samples of the N = 2 impulse response: each output runs as a first-order allpass with its
  // own coefficient c, giving c and then 1 - c*c.
  const double c0 = kCoefs2[0], c1 = kCoefs2[1];
  HalfBandUpsampler2x<2> up;
  up.SetCoefficients(kCoefs2);
  double out[4];
  up.ProcessSample(1.0, out);
  up.ProcessSample(0.0, out + 2);
  EXPECT_EQ(out[0], c0);
  EXPECT_EQ(out[1], c1);
  EXPECT_EQ(out[2], 1 - c0 * c0);
  EXPECT_EQ(out[3], 1 - c1 * c1);

  HalfBandDownsampler2x<2> down;
  down.SetCoefficients(kCoefs2);
  // A 1 in the second argument reaches the c0 branch and a 1 in the first reaches the c1 branch,
  // each scaled by one half.
  EXPECT_EQ(down.ProcessSample(0.0, 1.0), 0.5 * c0);
  down.ClearBuffers();
  EXPECT_EQ(down.ProcessSample(1.0, 0.0), 0.5 * c1);
  EXPECT_EQ(down.Coefs()[1], c1); // clearing keeps the coefficients
}

TEST(HalfBandStageFilters, FourAndTwoChannelKernelsMatchSampleBySample)
{
  ExpectLanesMatchSampleBySample<HalfBandUpsampler2x<12>, 4>(kCoefs12, true);
  ExpectLanesMatchSampleBySample<HalfBandUpsampler2x<4>, 2>(kCoefs4, true);
  ExpectLanesMatchSampleBySample<HalfBandUpsampler2x<3>, 1>(kCoefs3, true);
  ExpectLanesMatchSampleBySample<HalfBandUpsampler2x<2>, 4>(kCoefs2, true);
  ExpectLanesMatchSampleBySample<HalfBandDownsampler2x<12>, 2>(kCoefs12, false);
  ExpectLanesMatchSampleBySample<HalfBandDownsampler2x<4>, 4>(kCoefs4, false);
  ExpectLanesMatchSampleBySample<HalfBandDownsampler2x<3>, 2>(kCoefs3, false);
  ExpectLanesMatchSampleBySample<HalfBandDownsampler2x<2>, 1>(kCoefs2, false);
}

TEST(HalfBandStageFilters, ConstantSettlesAndNyquistIsRemoved)
{
  HalfBandUpsampler2x<12> up;
  HalfBandDownsampler2x<12> down;
  up.SetCoefficients(kCoefs12);
  down.SetCoefficients(kCoefs12);
  double pair[2] = {};
  // After 2000 samples of 0.25 both output phases carry 0.25, which is unit gain at DC.
  for (int i = 0; i < 2000; ++i)
    up.ProcessSample(0.25, pair);
  EXPECT_NEAR(pair[0], 0.25, 1e-12);
  EXPECT_NEAR(pair[1], 0.25, 1e-12);
  double out = 1;
  for (int i = 0; i < 2000; ++i)
    out = down.ProcessSample(1.0, -1.0);
  EXPECT_NEAR(out, 0.0, 1e-12);
}

TEST(HalfBandOversampler, CallsFunctionFactorTimesOnConsecutiveSlices)
{
  for (int exponent = 0; exponent <= 4; ++exponent)
  {
    HalfBandOversampler os(exponent, true, 4, 2);
    os.Reset(100);
    HostBlock host(100);
    std::vector<Call> calls;
    // Capacity 100 and a 100-frame block mean one piece, so the function runs once per oversampled
    // slice of 100 frames.
    os.ProcessBlock(host.inPtr, host.outPtr, 100, 4, 2, [&](double** in, double** out, int n) {
      calls.push_back({in, out, in[0], out[0], n});
      PassThrough(in, out, n);
    });
    // For exponent 3 the rate is 8: there are eight calls, and call k starts k * 100 doubles after
    // call 0 in both the input and the output buffers.
    const int rate = 1 << exponent;
    ASSERT_EQ(static_cast<int>(calls.size()), rate) << "exponent " << exponent;
    // At exponent 0 nothing is resampled, and the host's own pointer arrays are passed straight
    // through.
    if (exponent == 0)
    {
      EXPECT_EQ(calls[0].inputs, host.inPtr);
      EXPECT_EQ(calls[0].outputs, host.outPtr);
    }
    for (int k = 0; k < rate; ++k)
    {
      EXPECT_EQ(calls[k].nFrames, 100);
      EXPECT_EQ(calls[k].firstInput, calls[0].firstInput + k * 100);
      EXPECT_EQ(calls[k].firstOutput, calls[0].firstOutput + k * 100);
    }
  }
}

TEST(HalfBandOversampler, EqualsTheCascadeOfSingleChannelStages)
{
  // Reference: channel 0 through each stage's one-channel filters, 12-4-3-2 up, 2-3-4-12 down.
  for (int exponent = 1; exponent <= 4; ++exponent)
  {
    const int frames = 300;
    HalfBandOversampler os(exponent, true, 4, 2);
    const auto out = RunNoise(os, frames, frames, 21);
    std::vector<double> signal = Noise(frames, 21);

    HalfBandUpsampler2x<12> up12;
    HalfBandUpsampler2x<4> up4;
    HalfBandUpsampler2x<3> up3;
    HalfBandUpsampler2x<2> up2;
    HalfBandDownsampler2x<12> down12;
    HalfBandDownsampler2x<4> down4;
    HalfBandDownsampler2x<3> down3;
    HalfBandDownsampler2x<2> down2;
    up12.SetCoefficients(kCoefs12);
    up4.SetCoefficients(kCoefs4);
    up3.SetCoefficients(kCoefs3);
    up2.SetCoefficients(kCoefs2);
    down12.SetCoefficients(kCoefs12);
    down4.SetCoefficients(kCoefs4);
    down3.SetCoefficients(kCoefs3);
    down2.SetCoefficients(kCoefs2);
    auto up = [&](auto& filter) {
      std::vector<double> next(signal.size() * 2);
      filter.ProcessSamples(signal.data(), next.data(), static_cast<int>(signal.size()));
      signal = next;
    };
    auto down = [&](auto& filter) {
      std::vector<double> next(signal.size() / 2);
      filter.ProcessSamples(signal.data(), next.data(), static_cast<int>(next.size()));
      signal = next;
    };
    // Upsampling runs the 12, 4, 3 and 2 stages as far as the exponent allows, and downsampling
    // mirrors them. Exponent 3 is up12, up4, up3, down3, down4, down12.
    up(up12);
    if (exponent >= 2) up(up4);
    if (exponent >= 3) up(up3);
    if (exponent >= 4) up(up2);
    if (exponent >= 4) down(down2);
    if (exponent >= 3) down(down3);
    if (exponent >= 2) down(down4);
    down(down12);
    EXPECT_EQ(out[0], signal) << "exponent " << exponent;
  }
}

TEST(HalfBandOversampler, HighSinePassesWithUnityGainAtEveryFactor)
{
  // 20 kHz at 48 kHz repeats every 12 samples.
  for (int exponent = 0; exponent <= 4; ++exponent)
  {
    HalfBandOversampler os(exponent, true, 4, 2);
    // One second at 48 kHz in 512-frame blocks, the last one short: 48000 = 93 * 512 + 384.
    const int frames = 48000;
    HostBlock host(frames);
    for (int i = 0; i < frames; ++i)
      host.in[0][i] = std::sin(2 * kPi * 20000.0 * i / 48000.0);
    for (int start = 0; start < frames; start += 512)
    {
      double* in[4] = {host.inPtr[0] + start, host.inPtr[1] + start, host.inPtr[2] + start,
                       host.inPtr[3] + start};
      double* out[2] = {host.outPtr[0] + start, host.outPtr[1] + start};
      os.ProcessBlock(in, out, std::min(512, frames - start), 4, 2, PassThrough);
    }
    double energy = 0;
    // 12000 samples are exactly 1000 periods of the 12-sample pattern, taken from the end of the
    // signal.
    const int window = 12 * 1000;
    for (int i = frames - window; i < frames; ++i)
      energy += host.out[0][i] * host.out[0][i];
    // A sine of amplitude 1 has a mean square of 1/2, so sqrt(2 * energy / window) is the
    // amplitude that came through.
    EXPECT_NEAR(std::sqrt(2 * energy / window), 1.0, 1e-6) << "exponent " << exponent;
  }
}

TEST(HalfBandOversampler, ImpulseResponseSumsToOneAndConstantsSettle)
{
  for (int exponent = 0; exponent <= 4; ++exponent)
  {
    HalfBandOversampler os(exponent, true, 4, 2);
    HostBlock impulse(4096);
    // Channel 0 carries a unit impulse and channel 1 a constant -0.75, both in the same block.
    impulse.in[0][0] = 1.0;
    impulse.in[1].assign(4096, -0.75);
    os.ProcessBlock(impulse.inPtr, impulse.outPtr, 4096, 4, 2, PassThrough);
    double sum = 0;
    for (double x : impulse.out[0])
      sum += x;
    // The outputs for a unit impulse sum to the DC gain, which must be 1 at every factor.
    EXPECT_NEAR(sum, 1.0, 1e-9) << "exponent " << exponent;
    EXPECT_NEAR(impulse.out[1].back(), -0.75, 1e-12) << "exponent " << exponent;
  }
}

TEST(HalfBandOversampler, LongBlockGoesThroughInPiecesWithIdenticalOutput)
{
  for (int exponent = 1; exponent <= 4; ++exponent)
  {
    HalfBandOversampler big(exponent, true, 4, 2), small(exponent, true, 4, 2);
    // Both take the same 700-frame blocks. big takes each block whole, while small must cut it
    // into pieces of at most 64 frames, and the outputs still have to match bit for bit.
    big.Reset(700);
    small.Reset(64);
    const auto expected = RunNoise(big, 2100, 700, 5);
    const auto pieces = RunNoise(small, 2100, 700, 5);
    EXPECT_EQ(pieces, expected) << "exponent " << exponent;

    int longest = 0;
    HostBlock host(700);
    small.ProcessBlock(host.inPtr, host.outPtr, 700, 4, 2, [&](double** in, double** out, int n) {
      longest = std::max(longest, n);
      PassThrough(in, out, n);
    });
    // No slice handed to the function exceeds the 64-frame capacity.
    EXPECT_EQ(longest, 64);
  }
}

TEST(HalfBandOversampler, SampleModeRunsOneFrameAtATimeWithTheSameSignal)
{
  HalfBandOversampler blockMode(2, true, 4, 2), sampleMode(2, false, 4, 2);
  sampleMode.Reset(512);
  // Sample mode keeps a capacity of 1 whatever Reset asks for, so frames go through one at a time
  // yet give the same bits as block mode.
  EXPECT_EQ(sampleMode.Capacity(), 1);
  EXPECT_EQ(RunNoise(sampleMode, 300, 100, 9), RunNoise(blockMode, 300, 100, 9));
}

TEST(HalfBandOversampler, SetFactorClearsOnlyOnAChange)
{
  // Same exponent: the signal continues as if nothing happened.
  HalfBandOversampler continuous(2, true, 4, 2), interrupted(2, true, 4, 2);
  continuous.Reset(256);
  interrupted.Reset(256);
  const auto first = RunNoise(interrupted, 256, 256, 1);
  // Setting the same exponent again keeps the filter state and the 256-frame capacity, so the
  // second run continues the first.
  interrupted.SetFactor(2);
  EXPECT_EQ(interrupted.Capacity(), 256);
  const auto second = RunNoise(interrupted, 256, 256, 2);
  EXPECT_EQ(RunNoise(continuous, 256, 256, 1), first);
  EXPECT_EQ(RunNoise(continuous, 256, 256, 2), second);

  // New exponent: every filter starts from silence and the capacity stays, so a block of 1000
  // frames runs the function 8 times, once per slice, on the new top stage's buffers.
  HalfBandOversampler switched(2, true, 4, 2), fresh(3, true, 4, 2);
  switched.Reset(1024);
  RunNoise(switched, 1000, 1000, 3);
  // A new exponent clears every filter but keeps capacity 1024; the rate becomes 2^3 = 8.
  switched.SetFactor(3);
  EXPECT_EQ(switched.Capacity(), 1024);
  EXPECT_EQ(switched.Rate(), 8);
  std::vector<int> slices;
  const std::vector<double> signal = Noise(1000, 6);
  HostBlock host(1000);
  std::copy(signal.begin(), signal.end(), host.in[0].begin());
  switched.ProcessBlock(host.inPtr, host.outPtr, 1000, 4, 2, [&](double** in, double** out, int n) {
    slices.push_back(n);
    PassThrough(in, out, n);
  });
  // 1000 frames fit the capacity as one piece, so the function runs 8 times with 1000 frames each.
  EXPECT_EQ(slices, std::vector<int>(8, 1000));
  HostBlock reference(1000);
  std::copy(signal.begin(), signal.end(), reference.in[0].begin());
  fresh.ProcessBlock(reference.inPtr, reference.outPtr, 1000, 4, 2, PassThrough);
  // Matching a fresh exponent-3 oversampler shows that nothing of the exponent-2 run remains.
  EXPECT_EQ(host.out, reference.out);

  // Out-of-range exponents change nothing.
  switched.SetFactor(5);
  switched.SetFactor(-1);
  // Only exponents 0 to 4 are taken; 5 and -1 leave the exponent at 3.
  EXPECT_EQ(switched.Exponent(), 3);
}

TEST(HalfBandOversampler, ResetKeepsRateAndStartsFromSilence)
{
  HalfBandOversampler used(4, true, 4, 2), fresh(4, true, 4, 2);
  RunNoise(used, 500, 100, 4);
  // Reset clears the state and sets the capacity, but the exponent stays 4 and the rate 16.
  used.Reset(100);
  EXPECT_EQ(used.Rate(), 16);
  EXPECT_EQ(RunNoise(used, 300, 100, 8), RunNoise(fresh, 300, 100, 8));
}

TEST(HalfBandOversampler, NonFiniteInputLeavesNoTraceAfterTheBlock)
{
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()};
  for (int exponent = 1; exponent <= 4; ++exponent)
  {
    for (double value : bad)
    {
      HalfBandOversampler hit(exponent, true, 4, 2), fresh(exponent, true, 4, 2);
      HostBlock poisoned(64);
      // A single NaN or infinity at frame 10 of one 64-frame block; exponent 0 is left out because
      // it does no resampling.
      poisoned.in[0][10] = value;
      hit.ProcessBlock(poisoned.inPtr, poisoned.outPtr, 64, 4, 2, PassThrough);

      HostBlock after(64), reference(64);
      for (int i = 0; i < 64; ++i)
        after.in[0][i] = reference.in[0][i] = std::sin(0.3 * i);
      hit.ProcessBlock(after.inPtr, after.outPtr, 64, 4, 2, PassThrough);
      fresh.ProcessBlock(reference.inPtr, reference.outPtr, 64, 4, 2, PassThrough);
      // The next block must equal a fresh oversampler's exactly, so no non-finite value can remain
      // in any filter past the poisoned block.
      EXPECT_EQ(after.out[0], reference.out[0]) << "exponent " << exponent << " value " << value;
    }
  }
}

TEST(HalfBandOversampler, OutOfRangeCountsTouchNothingOutside)
{
  HalfBandOversampler os(2, true, 4, 2);
  HostBlock host(32);
  int calls = 0;
  auto count = [&](double** in, double** out, int n) {
    ++calls;
    PassThrough(in, out, n);
  };
  // Zero and negative frame counts return without calling the function.
  os.ProcessBlock(host.inPtr, host.outPtr, 0, 4, 2, count);
  os.ProcessBlock(host.inPtr, host.outPtr, -5, 4, 2, count);
  EXPECT_EQ(calls, 0);
  os.ProcessBlock(host.inPtr, host.outPtr, 32, 9, 7, count); // clamped to 4 and 2
  // At exponent 2 the 32-frame block gives 4 calls, with the channel counts cut to 4 inputs and 2
  // outputs.
  EXPECT_EQ(calls, 4);
  os.Reset(0); // at least one frame
  EXPECT_EQ(os.Capacity(), 1);
  os.ProcessBlock(host.inPtr, host.outPtr, 32, 4, 2, count);
  // With capacity 1, each of the 32 frames is its own piece and gets 4 calls: 4 + 32 * 4 = 132 in
  // all.
  EXPECT_EQ(calls, 4 + 32 * 4);
}
