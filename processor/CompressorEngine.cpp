#include "CompressorEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "VectorMath.h"

// Four-lane values pass by value only between inline functions that end up inside the AVX
// functions below, so their calling convention never matters (the diagnostic for it comes at
// the end of the file, where templates are instantiated, hence for the whole file).
#pragma GCC diagnostic ignored "-Wpsabi"

using vmath::V2;
using vmath::V4;
using vmath::Mask;
using vmath::Select;
using vmath::Splat;

namespace
{
constexpr auto kRelaxed = std::memory_order_relaxed;

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define TO_ENGINE_AVX 1
enum class VectorUnit
{
  kSse2,
  kAvx,
  kAvx2
};

VectorUnit DetectVectorUnit()
{
  __builtin_cpu_init(); // runs before main: the CPU model may not be known yet
  if (__builtin_cpu_supports("avx2"))
    return VectorUnit::kAvx2;
  return __builtin_cpu_supports("avx") ? VectorUnit::kAvx : VectorUnit::kSse2;
}
// Decided once at load time, so the audio thread never waits on a guarded static.
const VectorUnit gVectorUnit = DetectVectorUnit();
#endif
} // namespace

// Knee geometry and slope, fixed for one Process call.
struct CompressorEngine::GainCurve
{
  double threshold; // T
  double width;     // W, knee width in dB
  double lower;
  double upper;
  double slope;
  double kneeScale; // 0.5 / W: the knee's division, taken out of the per-sample work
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
    kneeScale = 0.5 / width;
    quietBelow = 0.0;
    // Below min(lower, T) neither the knee nor the line reduces when the slope is not negative.
    const double quietDb = std::min(lower, threshold);
    if (slope >= 0.0 && std::isfinite(quietDb))
      quietBelow = std::exp(quietDb * kDbToLinear) * (1.0 - 1e-6);
  }
};

namespace
{
// The gain curve with every setting in all lanes.
template <class V>
struct CurveLanes
{
  V threshold, width, lower, upper, slope, quietBelow, kneeScale;
  // Every level that reaches the logarithm is then a normal number (levels are finite), so the
  // logarithm's edge cases can be left out.
  bool normalLevels;

  template <class Curve>
  explicit CurveLanes(const Curve& c)
      : threshold(Splat<V>(c.threshold))
      , width(Splat<V>(c.width))
      , lower(Splat<V>(c.lower))
      , upper(Splat<V>(c.upper))
      , slope(Splat<V>(c.slope))
      , quietBelow(Splat<V>(c.quietBelow))
      , kneeScale(Splat<V>(c.kneeScale))
      , normalLevels(c.quietBelow >= 2.2250738585072014e-308)
  {
  }

  // Linear gains for followed levels, lane by lane: the level in dB, the quadratic knee
  // strictly inside (lower, upper) when there is a knee, else the straight line clipped at
  // 0 dB, back to linear. Evaluated in the same order as the plain formula.
  void Gains(const V& envelope, V& gains) const
  {
    const Mask<V> quiet = envelope < quietBelow;
    if (vmath::AllOf(quiet))
    {
      gains = Splat<V>(1.0);
      return;
    }
    const V magnitude = vmath::Abs(envelope);
    const V level =
        (normalLevels ? vmath::LogOfNormal(magnitude) : vmath::Log(magnitude)) * CompressorEngine::kLinearToDb;
    // ((L - lower) / W x 0.5) x slope x (lower - L), with the division taken out of the loop.
    const V knee = ((level - lower) * kneeScale) * slope * (lower - level);
    V line = (threshold - level) * slope;
    line = Select<V>(line < Splat<V>(0.0), line, Splat<V>(0.0));
    const Mask<V> inKnee = (width > Splat<V>(0.0)) & (level > lower) & (level < upper);
    const V gainDb = Select<V>(inKnee, knee, line);
    gains = Select<V>(quiet, Splat<V>(1.0), vmath::Exp(gainDb * CompressorEngine::kDbToLinear));
  }
};

// Natural logarithm of a positive, normal, finite number with a shorter latency than the C
// library's call (feedback waits for it every frame): ln x = k ln 2 + ln c + ln(1 + r), with
// x = 2^k z, z within 1/512 of a table point c and r = (z - c) / c, so that a degree-5 series
// in r suffices. z - c is exact, so r is accurate relative to itself, and the result within
// about one unit in its last place (absolute error some 1e-19 where x is near 1).
class FastLog
{
public:
  FastLog()
  {
    for (int i = 0; i < kSize; ++i)
    {
      const std::uint64_t centre = kOffset + (static_cast<std::uint64_t>(i) << kShift) +
                                   (std::uint64_t{1} << (kShift - 1));
      double c;
      std::memcpy(&c, &centre, sizeof c);
      mCentre[i] = c;
      mInverse[i] = 1.0 / c;
      mLogCentre[i] = std::log(c);
    }
  }

  // ln x as head + tail: the head (k ln 2 + ln c) is known as soon as the table is read, the
  // tail (below 0.002 in magnitude) only after the series. The head is a function of cell, the
  // table cell and binade x falls in. Also gives r (the tail is ln(1 + r) + lo) and lo, the
  // low part of k ln 2.
  void Split(double x, double& head, double& tail, std::uint64_t& cell, double& r,
             double& lo) const
  {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // z in [0.6875, 1.375): both binades' tables points lie near 1, where the series is best.
    const std::uint64_t t = bits - kOffset;
    cell = t >> kShift;
    const int i = static_cast<int>(cell & (kSize - 1));
    const double k = static_cast<double>(static_cast<std::int64_t>(t) >> 52);
    const std::uint64_t zBits = bits - (t & (std::uint64_t{0xfff} << 52));
    double z;
    std::memcpy(&z, &zBits, sizeof z);
    r = (z - mCentre[i]) * mInverse[i];
    const double r2 = r * r;
    const double p = r2 * (-0.5 + r * (1.0 / 3.0)) + (r2 * r2) * (-0.25 + r * 0.2);
    head = k * vmath::detail::kLn2Hi + mLogCentre[i];
    lo = k * vmath::detail::kLn2Lo;
    tail = r + (p + lo);
  }

  // 1 / (c 2^k) for the cell x falls in, or 0 where that is not a normal number (levels
  // within a few binades of the largest double): x times it, less 1, is r again.
  double CellReciprocal(double x) const
  {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const std::uint64_t t = bits - kOffset;
    const int i = static_cast<int>((t >> kShift) & (kSize - 1));
    const int k = static_cast<int>(static_cast<std::int64_t>(t) >> 52);
    const double reciprocal = std::ldexp(mInverse[i], -k);
    return reciprocal >= 2.2250738585072014e-308 ? reciprocal : 0.0;
  }

private:
  static constexpr int kSize = 256;
  static constexpr int kShift = 52 - 8;
  static constexpr std::uint64_t kOffset = 0x3fe6000000000000ULL;
  double mCentre[kSize];
  double mInverse[kSize];
  double mLogCentre[kSize];
};

// Built at load time, before any audio thread runs.
const FastLog gFastLog;

// The gain curve for feedback, where each gain waits for the one before: in natural-log units,
// with the dB scalings folded into the constants (only rounding differs from the dB form), and
// the work arranged so that little of it waits for the level.
struct FeedbackCurve
{
  double quietBelow, lower, upper, kneeFactor, threshold, lineFactor;
  double power1, power2, power3, power4, power5;
  bool knee, normalLevels;
  // The knee as a series within each cell, for every knee but the narrowest: there the
  // quadratic bends too much across a cell for five terms.
  bool kneeSeries;

  template <class Curve>
  explicit FeedbackCurve(const Curve& c)
      : quietBelow(c.quietBelow)
      , lower(c.lower / CompressorEngine::kLinearToDb)
      , upper(c.upper / CompressorEngine::kLinearToDb)
      , kneeFactor(-(CompressorEngine::kLinearToDb * CompressorEngine::kLinearToDb) * c.kneeScale *
                   c.slope * CompressorEngine::kDbToLinear)
      , threshold(c.threshold / CompressorEngine::kLinearToDb)
      , lineFactor(c.slope * CompressorEngine::kLinearToDb * CompressorEngine::kDbToLinear)
      , knee(c.width > 0.0)
      , normalLevels(c.quietBelow >= 2.2250738585072014e-308)
      , kneeSeries(std::fabs(kneeFactor) <= 4.0)
  {
    // Binomial coefficients of (1 + r)^-s.
    const double a = -lineFactor;
    power1 = a;
    power2 = power1 * (a - 1.0) / 2.0;
    power3 = power2 * (a - 2.0) / 3.0;
    power4 = power3 * (a - 3.0) / 4.0;
    power5 = power4 * (a - 4.0) / 5.0;
  }

  // The gain's factors for the last cell (and part of the curve) a channel's level was in:
  // followed levels move slowly, so most frames stay in the cell of the frame before and take
  // the same factors without waiting for their exponential (the same values a new call would
  // give).
  struct EarlyFactor
  {
    std::uint64_t key = ~std::uint64_t{0};
    double value = 1.0;    // the gain at the cell's centre
    double powers[5] = {}; // value times the series' coefficients of r, r^2, ...
    double reciprocal = 0.0; // FastLog::CellReciprocal of the cell
  };

  double Gain(double envelope, EarlyFactor& last) const
  {
    if (envelope < quietBelow)
      return 1.0;
    if (!normalLevels)
      return GainOf(std::log(std::fabs(envelope)));
    // Levels that reach here are positive, normal and finite.
    double head, tail, r, lo;
    std::uint64_t cell;
    gFastLog.Split(envelope, head, tail, cell, r, lo);
    // The whole level only decides which part of the curve applies (a branch the processor
    // predicts); the gain itself is a series in r, whose coefficients depend only on the cell.
    const double level = head + tail;
    std::uint64_t key = cell << 1;
    if (knee && level > lower && level < upper)
    {
      key |= 1;
      if (!kneeSeries)
        return NarrowKneeGain(head, tail, key, last);
      if (key != last.key)
        KneeFactors(head - lower + lo, envelope, key, last);
    }
    else
    {
      // (T - head - tail) s, with e^(-s tail) = (1 + r)^-s e^(-s lo).
      if (!((threshold - level) * lineFactor < 0.0))
        return 1.0; // exp(0)
      if (key != last.key)
        LineFactors(((threshold - head) - lo) * lineFactor, envelope, key, last);
    }
    // r once more, from the level and the cell's reciprocal: for a frame in the cell of the
    // frame before, the series then waits for one multiplication rather than the table (the
    // product's rounding moves r by some 1e-16).
    if (last.reciprocal > 0.0)
      r = envelope * last.reciprocal - 1.0;
    // value (1 + c1 r + ... + c5 r^5) with the value multiplied in beforehand, which takes the
    // last multiplication off the chain.
    const double* const v = last.powers;
    const double r2 = r * r;
    return (last.value + v[0] * r) + (r2 * (v[1] + v[2] * r) + (r2 * r2) * (v[3] + v[4] * r));
  }

  // The factors of a cell, in functions of their own, as few frames need them. On the line:
  // e^early times the binomial coefficients of (1 + r)^-s.
  __attribute__((noinline)) void LineFactors(double early, double envelope, std::uint64_t key,
                                             EarlyFactor& last) const
  {
    Keep(last, key, std::exp(early), {power1, power2, power3, power4, power5}, envelope);
  }

  // In the knee: with b the level at the cell's centre less the knee's lower end and
  // u = ln(1 + r), the gain is e^(K (b + u)^2) = e^(K b^2) e^h with h = K (2 b u + u^2), a
  // series in r whose exponential's coefficients follow from the recurrence
  // e_n = (1/n) sum k h_k e_(n-k).
  __attribute__((noinline)) void KneeFactors(double b, double envelope, std::uint64_t key,
                                             EarlyFactor& last) const
  {
    const double twoKb = 2.0 * kneeFactor * b;
    const double k = kneeFactor;
    // Coefficients of u (1, -1/2, 1/3, -1/4, 1/5) and u^2 (0, 1, -1, 11/12, -5/6).
    const double h1 = twoKb;
    const double h2 = twoKb * -0.5 + k;
    const double h3 = twoKb * (1.0 / 3.0) - k;
    const double h4 = twoKb * -0.25 + k * (11.0 / 12.0);
    const double h5 = twoKb * 0.2 + k * (-5.0 / 6.0);
    const double e1 = h1;
    const double e2 = (h1 * e1 + 2.0 * h2) * 0.5;
    const double e3 = (h1 * e2 + 2.0 * h2 * e1 + 3.0 * h3) * (1.0 / 3.0);
    const double e4 = (h1 * e3 + 2.0 * h2 * e2 + 3.0 * h3 * e1 + 4.0 * h4) * 0.25;
    const double e5 = (h1 * e4 + 2.0 * h2 * e3 + 3.0 * h3 * e2 + 4.0 * h4 * e1 + 5.0 * h5) * 0.2;
    Keep(last, key, std::exp(b * b * kneeFactor), {e1, e2, e3, e4, e5}, envelope);
  }

  static void Keep(EarlyFactor& last, std::uint64_t key, double value,
                   const double (&coefficients)[5], double envelope)
  {
    last.key = key;
    last.value = value;
    for (int n = 0; n < 5; ++n)
      last.powers[n] = value * coefficients[n];
    last.reciprocal = gFastLog.CellReciprocal(envelope);
  }

  // Knees too narrow for a short series within a cell: e^early of the head alone (cached per
  // cell) times e^late of the tail, a series of its own (late is below the knee's whole
  // reduction in magnitude).
  __attribute__((noinline)) double NarrowKneeGain(double head, double tail, std::uint64_t key,
                                                  EarlyFactor& last) const
  {
    // (a + tail)^2 K = a^2 K + tail (2a + tail) K
    const double above = head - lower;
    const double late = tail * (above + above + tail) * kneeFactor;
    const double late2 = late * late;
    const double lateFactor =
        1.0 + (late + (late2 * (0.5 + late * (1.0 / 6.0)) +
                       (late2 * late2) * (1.0 / 24.0 + late * (1.0 / 120.0))));
    if (key != last.key)
    {
      last.key = key;
      last.value = std::exp(above * above * kneeFactor);
    }
    return last.value * lateFactor;
  }

  double GainOf(double level) const
  {
    double exponent;
    if (knee && level > lower && level < upper)
    {
      const double above = level - lower;
      exponent = above * above * kneeFactor;
    }
    else
    {
      exponent = (threshold - level) * lineFactor;
      if (!(exponent < 0.0))
        return 1.0; // exp(0)
    }
    return std::exp(exponent);
  }
};

// Turns count followed levels into gains in place, as many lanes at a time as V holds; returns
// how many it did (a multiple of the lane count).
template <class V, class Curve>
int GainsInPlace(const Curve& curve, double* values, int count)
{
  constexpr int kLanes = sizeof(V) / sizeof(double);
  const CurveLanes<V> lanes(curve);
  int i = 0;
  for (; i + kLanes <= count; i += kLanes)
  {
    V e;
    std::memcpy(&e, values + i, sizeof e);
    V g;
    lanes.Gains(e, g);
    std::memcpy(values + i, &g, sizeof g);
  }
  return i;
}

#ifdef TO_ENGINE_AVX
// The four-lane pass compiled for AVX, and for AVX2, whose 256-bit integer operations serve the
// exponent arithmetic of log and exp: flatten inlines the whole computation here, so these
// instructions exist only inside functions that run only where the CPU has them. (Neither
// target enables fused multiply-add, so the arithmetic stays the same.)
template <class Curve>
__attribute__((target("avx"), flatten)) int GainsInPlaceAvx(const Curve& curve, double* values,
                                                            int count)
{
  return GainsInPlace<V4>(curve, values, count);
}

template <class Curve>
__attribute__((target("avx2"), flatten)) int GainsInPlaceAvx2(const Curve& curve,
                                                              double* values, int count)
{
  return GainsInPlace<V4>(curve, values, count);
}
#endif

template <class Curve>
void ComputeGains(const Curve& curve, double* values, int count)
{
  int done = 0;
#ifdef TO_ENGINE_AVX
  if (gVectorUnit == VectorUnit::kAvx2)
    done = GainsInPlaceAvx2(curve, values, count);
  else if (gVectorUnit == VectorUnit::kAvx)
    done = GainsInPlaceAvx(curve, values, count);
#endif
  done += GainsInPlace<V2>(curve, values + done, count - done);
  if (done < count)
  {
    const V2 last = {values[done], values[done]};
    V2 gains;
    CurveLanes<V2>(curve).Gains(last, gains);
    values[done] = gains[0];
  }
}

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
} // namespace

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

// Minimum gains of a call.
namespace
{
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
