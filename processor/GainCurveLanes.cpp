#include "GainCurveLanes.h"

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

namespace compressor
{
namespace
{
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

// The gain curve with every setting in all lanes.
template <class V>
struct CurveLanes
{
  V threshold, width, lower, upper, slope, quietBelow, kneeScale;
  // Every level that reaches the logarithm is then a normal number (levels are finite), so the
  // logarithm's edge cases can be left out.
  bool normalLevels;

  explicit CurveLanes(const GainCurve& c)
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

// Turns count followed levels into gains in place, as many lanes at a time as V holds; returns
// how many it did (a multiple of the lane count).
template <class V>
int GainsInPlace(const GainCurve& curve, double* values, int count)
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
__attribute__((target("avx"), flatten)) int GainsInPlaceAvx(const GainCurve& curve,
                                                            double* values, int count)
{
  return GainsInPlace<V4>(curve, values, count);
}

__attribute__((target("avx2"), flatten)) int GainsInPlaceAvx2(const GainCurve& curve,
                                                              double* values, int count)
{
  return GainsInPlace<V4>(curve, values, count);
}
#endif
} // namespace

void ComputeGains(const GainCurve& curve, double* values, int count)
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
} // namespace compressor
