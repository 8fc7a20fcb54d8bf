#pragma once

#include <cstdint>

// Natural logarithm and exponential on vectors of doubles (two or four lanes), for the
// compressor's gain computer, which evaluates both for every sample of both channels.
//
// The algorithms are the classic fdlibm ones (as in most C libraries): range reduction by
// powers of two and ln 2, then a rational approximation; both stay within one unit in the last
// place of the exact result. Written with the compiler's generic vector types, so one template
// serves SSE2 (two lanes) and AVX (four lanes, in functions compiled for AVX), and any other
// processor gets plain code. No table lookups, no library calls, no errno.
//
// Edge values match the C library: Log(0) = -inf, Log(+inf) = +inf, Log(NaN) = NaN,
// Log(x < 0) = NaN; Exp overflows to +inf above 709.78, reaches 0 below -745.13 through the
// subnormal range, and Exp(NaN) = NaN.
// Four-lane values pass by value only between these inline helpers, which are compiled into
// the same function as their caller, so the calling convention of such values never matters.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vmath
{
typedef double V2 __attribute__((vector_size(16)));
typedef double V4 __attribute__((vector_size(32)));
typedef std::int64_t I2 __attribute__((vector_size(16)));
typedef std::int64_t I4 __attribute__((vector_size(32)));

template <class V>
struct IntOf;
template <>
struct IntOf<V2>
{
  using Type = I2;
};
template <>
struct IntOf<V4>
{
  using Type = I4;
};

template <class V>
using Mask = typename IntOf<V>::Type; // all bits set where a comparison holds

template <class V>
inline V Splat(double x)
{
  return V{} + x;
}

template <class V>
inline Mask<V> Bits(const V& v)
{
  return reinterpret_cast<const Mask<V>&>(v);
}

template <class V>
inline V FromBits(const Mask<V>& i)
{
  return reinterpret_cast<const V&>(i);
}

// m ? a : b, lane by lane.
template <class V>
inline V Select(const Mask<V>& m, const V& a, const V& b)
{
  return FromBits<V>((Bits(a) & m) | (Bits(b) & ~m));
}

template <class V>
inline V Abs(const V& v)
{
  return FromBits<V>(Bits(v) & 0x7fffffffffffffffLL);
}

// True when the comparison held in every lane.
inline bool AllOf(const I2& m)
{
#if defined(__SSE2__)
  return __builtin_ia32_movmskpd(reinterpret_cast<const V2&>(m)) == 3;
#else
  return m[0] != 0 && m[1] != 0;
#endif
}

inline bool AllOf(const I4& m)
{
  return AllOf(I2{m[0], m[1]} & I2{m[2], m[3]});
}

// Lanes holding a finite value (not NaN, not infinite).
template <class V>
inline Mask<V> IsFinite(const V& v)
{
  return Abs(v) < Splat<V>(__builtin_inf());
}

namespace detail
{
// 1.5 x 2^52: adding it rounds a double of magnitude below 2^51 to an integer, which then sits
// in the low bits of the sum's representation.
constexpr double kRoundMagic = 6755399441055744.0;
constexpr std::int64_t kRoundMagicBits = 0x4338000000000000LL;
constexpr double kLn2Hi = 6.93147180369123816490e-01; // ln 2, upper bits (k x this is exact)
constexpr double kLn2Lo = 1.90821492927058770002e-10; // ln 2 - kLn2Hi
} // namespace detail

// ln(x 2^extraExponent) for lanes holding positive, normal, finite numbers x (other lanes give
// meaningless values): the whole algorithm without its edge cases.
template <class V>
inline V LogOfNormal(const V& x, const V& extraExponent = V{})
{
  using I = Mask<V>;
  using namespace detail;
  constexpr double kLg1 = 6.666666666666735130e-01;
  constexpr double kLg2 = 3.999999999940941908e-01;
  constexpr double kLg3 = 2.857142874366239149e-01;
  constexpr double kLg4 = 2.222219843214978396e-01;
  constexpr double kLg5 = 1.818357216161805012e-01;
  constexpr double kLg6 = 1.531383769920937332e-01;
  constexpr double kLg7 = 1.479819860511658591e-01;

  // x = 2^k (1 + f) with 1 + f in [sqrt(2)/2, sqrt(2)).
  I hx = Bits(x) >> 32;
  hx += 0x3ff00000 - 0x3fe6a09e;
  const I k = (hx >> 20) - 0x3ff;
  hx = (hx & 0x000fffff) + 0x3fe6a09e;
  const V m = FromBits<V>((hx << 32) | (Bits(x) & 0xffffffffLL));
  const V dk = FromBits<V>(k + kRoundMagicBits) - Splat<V>(kRoundMagic) + extraExponent;

  const V f = m - 1.0;
  const V hfsq = 0.5 * f * f;
  const V s = f / (2.0 + f);
  const V z = s * s;
  const V w = z * z;
  const V t1 = w * (kLg2 + w * (kLg4 + w * kLg6));
  const V t2 = z * (kLg1 + w * (kLg3 + w * (kLg5 + w * kLg7)));
  const V r = t2 + t1;
  return s * (hfsq + r) + dk * kLn2Lo - hfsq + f + dk * kLn2Hi;
}

// ln(x) lane by lane.
template <class V>
inline V Log(const V& input)
{
  // Subnormals are scaled into the normal range first: ln(x 2^54) - 54 ln 2.
  const Mask<V> subnormal = input < Splat<V>(2.2250738585072014e-308);
  const V x = Select<V>(subnormal, input * Splat<V>(18014398509481984.0 /* 2^54 */), input);
  const V kOffset = Select<V>(subnormal, Splat<V>(-54.0), Splat<V>(0.0));
  V result = LogOfNormal(x, kOffset);

  result = Select<V>(input == Splat<V>(0.0), Splat<V>(-__builtin_inf()), result);
  result = Select<V>(input < Splat<V>(0.0), Splat<V>(__builtin_nan("")), result);
  // +inf and NaN give themselves.
  return Select<V>((input == Splat<V>(__builtin_inf())) | (input != input), input, result);
}

// e^x lane by lane.
template <class V>
inline V Exp(const V& input)
{
  using I = Mask<V>;
  using namespace detail;
  constexpr double kInvLn2 = 1.44269504088896338700e+00;
  constexpr double kP1 = 1.66666666666666019037e-01;
  constexpr double kP2 = -2.77777777770155933842e-03;
  constexpr double kP3 = 6.61375632143793436117e-05;
  constexpr double kP4 = -1.65339022054652515390e-06;
  constexpr double kP5 = 4.13813679705723846039e-08;

  // Where every lane's result is a normal number, 2^k is one normal factor; otherwise the
  // edges below take over.
  const bool normal = AllOf((input >= Splat<V>(-708.0)) & (input <= Splat<V>(709.0)));
  // Beyond these the result is +inf or 0 anyway; clamping keeps the scale factors in range.
  V x = input;
  if (!normal)
  {
    x = Select<V>(x > Splat<V>(710.0), Splat<V>(710.0), x);
    x = Select<V>(x < Splat<V>(-746.0), Splat<V>(-746.0), x);
  }

  // x = k ln 2 + r, |r| <= ln 2 / 2.
  const V t = x * kInvLn2 + kRoundMagic;
  const V dk = t - kRoundMagic;
  const I k = Bits(t) - kRoundMagicBits;
  const V hi = x - dk * kLn2Hi;
  const V lo = dk * kLn2Lo;
  const V r = hi - lo;

  const V rr = r * r;
  const V c = r - rr * (kP1 + rr * (kP2 + rr * (kP3 + rr * (kP4 + rr * kP5))));
  const V y = 1.0 + (r * c / (2.0 - c) - lo + hi);

  if (normal)
    return y * FromBits<V>((k + 1023) << 52);

  // 2^k in two factors, each a normal number for every k from -1076 to 1025, so that only the
  // last multiplication rounds (into the subnormal range where it must).
  const I k1 = k >> 1;
  const I k2 = k - k1;
  const V scale1 = FromBits<V>((k1 + 1023) << 52);
  const V scale2 = FromBits<V>((k2 + 1023) << 52);
  const V result = y * scale1 * scale2;
  return Select<V>(input != input, input, result);
}
} // namespace vmath

#pragma GCC diagnostic pop
