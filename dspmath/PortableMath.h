#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "VectorMath.h"

// The elementary functions whose results reach the audio or the detected tempo, written with
// IEEE basic operations only (+ - * /, comparisons, exact conversions and bit manipulation),
// so that every platform and compiler we build with gives the same bits. The C libraries do
// not: glibc and mingw-w64 round some exponentials, cosines and the like differently in the
// last place, and one such coefficient is enough to change a render.
//
// The same bits also need every operation rounded on its own: the build passes
// -ffp-contract=off everywhere (no multiply-add fused into one rounding, whatever the target
// processor), and x86-64 does double arithmetic in SSE2 registers, never in the x87's wider
// ones. Nothing here depends on the rounding mode being other than the default.
//
// Accuracy: the largest errors seen against 64-bit long double over millions of arguments, in
// units in the last place (tests/dsp/PortableMathTest.cpp keeps them within their bounds).
// - Exp: 0.51 (0.75 for subnormal results): 2^(j/64) from a table of the nearest double and
//   its rest, times a short series, as most C libraries do it. Coefficients and gains then
//   come out as glibc's in all but some 0.2 % of arguments.
// - Log: 0.81, the fdlibm algorithm of vmath::Log.
// - Sin 0.78, Cos 0.79, Tan 0.87: fdlibm's polynomials after a reduction by pi/2 in up to
//   three steps, for |x| below 2^20 pi/2 (about 1.6e6; every caller stays below a few
//   thousand). Larger arguments are first taken exactly modulo the double nearest 2 pi (an
//   IEEE remainder): the result stays in range and the same everywhere, but its error grows
//   with |x| (about |x| 4e-17 absolute).
// - Atan2: 0.84, fdlibm's arctangent of the rounded quotient y / x, corrected for what that
//   rounding lost, and left of the y axis pi - atan with a single rounding at the end.
//
// Edge values as in the C library: Exp(NaN) = NaN, Exp(+inf) = +inf, Exp(-inf) = 0, overflow
// to +inf above 709.78 and gradual underflow to 0 below -745.13; Log(0) = -inf,
// Log(x < 0) = NaN, Log(+inf) = +inf; Sin, Cos and Tan of an infinity or NaN give NaN, Sin and
// Tan keep the sign of zero; Atan2 follows C for signed zeros and infinities (atan2(+-0, -0) =
// +-pi, atan2(+-0, +0) = +-0, atan2(+-inf, +-inf) = +-pi/4 or +-3pi/4).
namespace pmath
{
namespace detail
{
inline std::uint64_t Bits(double x)
{
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

inline double FromBits(std::uint64_t b)
{
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// Biased exponent field of x.
inline int ExponentField(double x) { return static_cast<int>((Bits(x) >> 52) & 0x7ff); }

// 2^k for -1022 <= k <= 1023.
inline double PowerOfTwo(std::int64_t k) { return FromBits(static_cast<std::uint64_t>(k + 1023) << 52); }

// ---- exponential ------------------------------------------------------------------------------

struct Exp2Entry
{
  double hi; // 2^(j/64), rounded to nearest
  double lo; // 2^(j/64) - hi, rounded to nearest
};

// Computed in 300-bit arithmetic; the accuracy test draws arguments from every entry.
inline constexpr Exp2Entry kExp2Table[64] = {
    {0x1.0000000000000p+0, 0.0},
    {0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.1429aaea92de0p+0, -0x1.32fbf9af1369ep-54},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
    {0x1.486a2b5c13cd0p+0, 0x1.3c1a3b69062f0p-56},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6623882552225p+0, -0x1.bb60987591c34p-54},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.97d829fde4e50p+0, -0x1.d185b7c1b85d1p-54},
    {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
    {0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.da9e603db3285p+0, 0x1.c2300696db532p-54},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6b0p-54},
    {0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54},
    {0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55},
};

// e^x = y 2^k for |x| below 746, with y within a factor e^(ln 2 / 128) of [1, 2): x = n ln2/64 + r
// with n = 64 k + j, then y = 2^(j/64) e^r.
inline double ExpScaled(double x, std::int64_t& k)
{
  constexpr double kStepsPerUnit = 0x1.71547652b82fep+6; // 64 / ln 2
  // ln 2 / 64 in two parts; the first has 36 significant bits, so n times it is exact for
  // every |n| below 2^17 (|x| < 746 keeps |n| below 68900).
  constexpr double kStepHi = 0x1.62e42fefa0000p-7;
  constexpr double kStepLo = 0x1.cf79abc9e3b3ap-46;
  const double t = x * kStepsPerUnit + vmath::detail::kRoundMagic;
  const double dn = t - vmath::detail::kRoundMagic;
  const std::int64_t n = static_cast<std::int64_t>(Bits(t)) - vmath::detail::kRoundMagicBits;
  // x and n kStepHi lie within a factor of two of each other (or n is 0): the difference is
  // exact. |r| <= ln 2 / 128, plus rounding.
  const double r = (x - dn * kStepHi) - dn * kStepLo;
  // e^r - 1 to six terms: the first left out is below 2^-61 of the result.
  const double r2 = r * r;
  const double p = r + (r2 * (0.5 + r * (1.0 / 6.0)) +
                        (r2 * r2) * ((1.0 / 24.0) + r * (1.0 / 120.0) + r2 * (1.0 / 720.0)));
  const Exp2Entry& e = kExp2Table[n & 63];
  k = n >> 6;
  return e.hi + (e.lo + e.hi * p);
}

// e^x where the result is not a normal number, or nearly: overflow, gradual underflow, NaN.
inline double ExpOutsideNormalRange(double x)
{
  if (x != x)
    return x;
  if (x > 709.79) // beyond ln(largest double), +inf included
    return std::numeric_limits<double>::infinity();
  if (x < -745.2) // below ln(2^-1075), -inf included: rounds to 0
    return 0.0;
  std::int64_t k;
  const double y = ExpScaled(x, k);
  // 2^k in two factors, each a normal number for k from -1076 to 1025, so that only the last
  // multiplication rounds (into the subnormal range, or to +inf, where it must).
  const std::int64_t k1 = k >> 1;
  return y * PowerOfTwo(k1) * PowerOfTwo(k - k1);
}

// ---- sine, cosine, tangent ----------------------------------------------------------------

constexpr double kQuarterPi = 7.85398163397448278999e-01;
constexpr double kQuarterPiLo = 3.06161699786838301793e-17; // pi/4 - kQuarterPi

// sin(x + y) for |x + y| <= about pi/4, y a tail below half an ulp of x (0 when exact).
inline double SinKernel(double x, double y, bool hasTail)
{
  constexpr double kS1 = -1.66666666666666324348e-01;
  constexpr double kS2 = 8.33333333332248946124e-03;
  constexpr double kS3 = -1.98412698298579493134e-04;
  constexpr double kS4 = 2.75573137070700676789e-06;
  constexpr double kS5 = -2.50507602534068634195e-08;
  constexpr double kS6 = 1.58969099521155010221e-10;
  const double z = x * x;
  const double w = z * z;
  const double r = kS2 + z * (kS3 + z * kS4) + z * w * (kS5 + z * kS6);
  const double v = z * x;
  if (!hasTail)
    return x + v * (kS1 + z * r);
  return x - ((z * (0.5 * y - v * r) - y) - v * kS1);
}

// cos(x + y) for |x + y| <= about pi/4.
inline double CosKernel(double x, double y)
{
  constexpr double kC1 = 4.16666666666666019037e-02;
  constexpr double kC2 = -1.38888888888741095749e-03;
  constexpr double kC3 = 2.48015872894767294178e-05;
  constexpr double kC4 = -2.75573143513906633035e-07;
  constexpr double kC5 = 2.08757232129817482790e-09;
  constexpr double kC6 = -1.13596475577881948265e-11;
  const double z = x * x;
  const double w = z * z;
  const double r = z * (kC1 + z * (kC2 + z * kC3)) + w * w * (kC4 + z * (kC5 + z * kC6));
  const double hz = 0.5 * z;
  const double a = 1.0 - hz;
  // a plus what its rounding lost, then the series.
  return a + (((1.0 - a) - hz) + (z * r - x * y));
}

// Clears the low 32 bits: a value whose products with a few-bit factor stay exact.
inline double HighPart(double x) { return FromBits(Bits(x) & 0xffffffff00000000ULL); }

// tan(x + y) for |x + y| <= about pi/4, or -1 / tan(x + y) when `reciprocal`.
inline double TanKernel(double x, double y, bool reciprocal)
{
  constexpr double kT[13] = {
      3.33333333333334091986e-01, 1.33333333333201242699e-01, 5.39682539762260521377e-02,
      2.18694882948595424599e-02, 8.86323982359930005737e-03, 3.59207910759131235356e-03,
      1.45620945432529025516e-03, 5.88041240820264096874e-04, 2.46463134818469906812e-04,
      7.81794442939557092300e-05, 7.14072491382608190305e-05, -1.85586374855275456654e-05,
      2.59073051863633712884e-05,
  };
  const bool negative = x < 0.0;
  // From 0.6743 on the series converges slowly: tan(pi/4 - x') from x' = pi/4 - |x| instead.
  const bool turned = std::fabs(x) >= 0x1.59428p-1;
  if (turned)
  {
    if (negative)
    {
      x = -x;
      y = -y;
    }
    x = (kQuarterPi - x) + (kQuarterPiLo - y);
    y = 0.0;
  }
  const double z = x * x;
  const double w = z * z;
  // x^5 (T1 + x^2 T2 + ...) as an odd and an even half in x^4.
  double r = kT[1] + w * (kT[3] + w * (kT[5] + w * (kT[7] + w * (kT[9] + w * kT[11]))));
  double v = z * (kT[2] + w * (kT[4] + w * (kT[6] + w * (kT[8] + w * (kT[10] + w * kT[12])))));
  const double s = z * x;
  r = y + z * (s * (r + v) + y);
  r += kT[0] * s;
  const double sum = x + r;
  if (turned)
  {
    const double u = reciprocal ? -1.0 : 1.0;
    const double t = u - 2.0 * (x - (sum * sum / (sum + u) - r));
    return negative ? -t : t;
  }
  if (!reciprocal)
    return sum;
  // -1 / (x + r), with the division's error corrected from the parts of x + r.
  const double sumHi = HighPart(sum);
  v = r - (sumHi - x); // sumHi + v = x + r
  const double a = -1.0 / sum;
  const double t = HighPart(a);
  const double e = 1.0 + t * sumHi;
  return t + a * (e + t * v);
}

// x = n pi/2 + (hi + lo) with |hi + lo| <= about pi/4 and lo a tail of hi; n modulo 4 is what
// callers need. For finite |x| > pi/4.
inline int ReduceByHalfPi(double x, double& hi, double& lo)
{
  // pi/2 in three 33-bit parts with the rest of each: n times a part is exact for n < 2^20.
  constexpr double kInvHalfPi = 6.36619772367581382433e-01;
  constexpr double kHalfPi1 = 1.57079632673412561417e+00;
  constexpr double kHalfPi1Tail = 6.07710050650619224932e-11;
  constexpr double kHalfPi2 = 6.07710050630396597660e-11;
  constexpr double kHalfPi2Tail = 2.02226624879595063154e-21;
  constexpr double kHalfPi3 = 2.02226624871116645580e-21;
  constexpr double kHalfPi3Tail = 8.47842766036889956997e-32;
  constexpr double kLargestReduced = 1647099.0; // below 2^20 pi/2
  constexpr double kTwoPi = 6.28318530717958623200e+00;

  if (!(std::fabs(x) < kLargestReduced))
    x = std::remainder(x, kTwoPi); // exact, within [-pi, pi]
  const double ax = std::fabs(x);
  const int n = static_cast<int>(ax * kInvHalfPi + 0.5);
  const double fn = n;
  double r = ax - fn * kHalfPi1; // exact: ax and fn kHalfPi1 are within a factor of two
  double w = fn * kHalfPi1Tail;
  hi = r - w;
  // Where x lies close to a multiple of pi/2 the first step cancels; the next parts restore
  // what the cancellation took (some 118 and then 151 bits of pi/2 in all).
  const int exponent = ExponentField(ax);
  if (exponent - ExponentField(hi) > 16)
  {
    double t = r;
    w = fn * kHalfPi2;
    r = t - w;
    w = fn * kHalfPi2Tail - ((t - r) - w);
    hi = r - w;
    if (exponent - ExponentField(hi) > 49)
    {
      t = r;
      w = fn * kHalfPi3;
      r = t - w;
      w = fn * kHalfPi3Tail - ((t - r) - w);
      hi = r - w;
    }
  }
  lo = (r - hi) - w;
  if (x < 0.0)
  {
    hi = -hi;
    lo = -lo;
    return -n;
  }
  return n;
}

// ---- arctangent ---------------------------------------------------------------------------

// a b = p + e exactly (Dekker's product, without a fused multiply-add), for |a|, |b| and |a b|
// well inside the normal range.
inline void TwoProduct(double a, double b, double& p, double& e)
{
  constexpr double kSplitter = 134217729.0; // 2^27 + 1: splits a double into two 26-bit halves
  const double ta = kSplitter * a;
  const double tb = kSplitter * b;
  const double aHi = ta - (ta - a);
  const double aLo = a - aHi;
  const double bHi = tb - (tb - b);
  const double bLo = b - bHi;
  p = a * b;
  e = ((aHi * bHi - p) + aHi * bLo + aLo * bHi) + aLo * bLo;
}

// What the arctangent of ay / ax (both positive) differs by from that of q, their rounded
// quotient: the part of the quotient the rounding lost, divided by 1 + q^2. 0 for values near
// the ends of the range, where the product below could overflow or lose bits (and where no
// caller goes).
inline double QuotientTail(double ay, double ax, double q)
{
  const int ex = ExponentField(ax);
  const int ey = ExponentField(ay);
  if (ex < 600 || ex > 1400 || ey < 600 || ey > 1400) // 2^-423 to 2^377
    return 0.0;
  double p, e;
  TwoProduct(q, ax, p, e);
  return (((ay - p) - e) / ax) / (1.0 + q * q);
}

// atan(x + tail) for x >= 0 (NaN excluded), with |tail| at most about an ulp of x; or, as the
// `supplement`, pi - atan(x + tail), the angle of a point left of the y axis, with the same
// single rounding at the end.
inline double AtanOfNonNegative(double x, double tail, bool supplement)
{
  // atan of 0.5, 1, 1.5 and infinity, each as the nearest double and its rest; and pi less
  // each of them (then pi itself for the range below 0.4375).
  constexpr double kAtanHi[4] = {4.63647609000806093515e-01, 7.85398163397448278999e-01,
                                 9.82793723247329054082e-01, 1.57079632679489655800e+00};
  constexpr double kAtanLo[4] = {2.26987774529616870924e-17, 3.06161699786838301793e-17,
                                 1.39033110312309984516e-17, 6.12323399573676603587e-17};
  constexpr double kSupplementHi[5] = {2.677945044588987, 2.356194490192345, 2.158798930342464,
                                       1.5707963267948966, 3.1415926535897931160e+00};
  constexpr double kSupplementLo[5] = {1.5527705369303147e-16, 9.184850993605148e-17,
                                       2.1958367134601997e-16, 6.123233995736766e-17,
                                       1.2246467991473531772e-16};
  constexpr double kA[11] = {
      3.33333333333329318027e-01,  -1.99999999998764832476e-01, 1.42857142725034663711e-01,
      -1.11111104054623557880e-01, 9.09088713343650656196e-02,  -7.69187620504482999495e-02,
      6.66107313738753120669e-02,  -5.83357013379057348645e-02, 4.97687799461593236017e-02,
      -3.65315727442169155270e-02, 1.62858201153657823623e-02,
  };
  if (x >= 0x1p66)
    return kAtanHi[3] + kAtanLo[3]; // pi/2, also as the supplement
  // x is replaced by a reduced argument whose arctangent is atan(x) less that of c_id.
  int id;
  if (x < 0.4375)
    id = -1;
  else if (x < 1.1875)
  {
    if (x < 0.6875)
    {
      id = 0;
      x = (2.0 * x - 1.0) / (2.0 + x);
    }
    else
    {
      id = 1;
      x = (x - 1.0) / (x + 1.0);
    }
  }
  else if (x < 2.4375)
  {
    id = 2;
    x = (x - 1.5) / (1.0 + 1.5 * x);
  }
  else
  {
    id = 3;
    x = -1.0 / x;
  }
  // atan(x) = x - x (s1 + s2), the series in x^2 split into its odd and even terms; below
  // 2^-27 the series is below half an ulp of x.
  double series = 0.0;
  if (id >= 0 || x >= 0x1p-27)
  {
    const double z = x * x;
    const double w = z * z;
    const double s1 = z * (kA[0] + w * (kA[2] + w * (kA[4] + w * (kA[6] + w * (kA[8] + w * kA[10])))));
    const double s2 = w * (kA[1] + w * (kA[3] + w * (kA[5] + w * (kA[7] + w * kA[9]))));
    series = x * (s1 + s2);
  }
  // The tail enters with the low-order terms (the caller has divided it by 1 + x^2), and the
  // constant's large part is added last.
  if (supplement)
  {
    const int row = id < 0 ? 4 : id;
    return kSupplementHi[row] - (((tail - kSupplementLo[row]) - series) + x);
  }
  if (id < 0)
    return x - (series - tail);
  return kAtanHi[id] - ((series - (kAtanLo[id] + tail)) - x);
}
} // namespace detail

// e^x.
inline double Exp(double x)
{
  if (!(x > -708.0 && x < 709.0))
    return detail::ExpOutsideNormalRange(x);
  std::int64_t k;
  const double y = detail::ExpScaled(x, k);
  return y * detail::PowerOfTwo(k);
}

// ln x.
inline double Log(double x) { return vmath::Log(vmath::V2{x, x})[0]; }

// sin x.
inline double Sin(double x)
{
  const double ax = std::fabs(x);
  if (ax <= detail::kQuarterPi)
    return ax < 0x1p-26 ? x : detail::SinKernel(x, 0.0, false);
  if (!(ax <= std::numeric_limits<double>::max()))
    return x - x; // NaN for an infinity or NaN
  double hi, lo;
  switch (detail::ReduceByHalfPi(x, hi, lo) & 3)
  {
  case 0: return detail::SinKernel(hi, lo, true);
  case 1: return detail::CosKernel(hi, lo);
  case 2: return -detail::SinKernel(hi, lo, true);
  default: return -detail::CosKernel(hi, lo);
  }
}

// cos x.
inline double Cos(double x)
{
  const double ax = std::fabs(x);
  if (ax <= detail::kQuarterPi)
    return ax < 0x1.6a09e667f3bcdp-27 ? 1.0 : detail::CosKernel(x, 0.0); // below 2^-27 sqrt 2
  if (!(ax <= std::numeric_limits<double>::max()))
    return x - x;
  double hi, lo;
  switch (detail::ReduceByHalfPi(x, hi, lo) & 3)
  {
  case 0: return detail::CosKernel(hi, lo);
  case 1: return -detail::SinKernel(hi, lo, true);
  case 2: return -detail::CosKernel(hi, lo);
  default: return detail::SinKernel(hi, lo, true);
  }
}

// tan x.
inline double Tan(double x)
{
  const double ax = std::fabs(x);
  if (ax <= detail::kQuarterPi)
    return ax < 0x1p-27 ? x : detail::TanKernel(x, 0.0, false);
  if (!(ax <= std::numeric_limits<double>::max()))
    return x - x;
  double hi, lo;
  const int n = detail::ReduceByHalfPi(x, hi, lo);
  return detail::TanKernel(hi, lo, (n & 1) != 0);
}

// The angle of (x, y) from the positive x axis, in [-pi, pi].
inline double Atan2(double y, double x)
{
  constexpr double kPi = 3.1415926535897931160e+00;
  constexpr double kHalfPi = 1.5707963267948965580e+00;
  constexpr double kQuarterPi = detail::kQuarterPi;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  if (x != x || y != y)
    return x + y;
  const bool yNegative = std::signbit(y);
  const bool xNegative = std::signbit(x);
  if (y == 0.0) // +-0 towards +x (either zero), +-pi towards -x
    return xNegative ? (yNegative ? -kPi : kPi) : y;
  if (x == 0.0)
    return yNegative ? -kHalfPi : kHalfPi;
  const double ax = std::fabs(x);
  const double ay = std::fabs(y);
  double angle;
  if (ax == kInf)
    angle = ay == kInf ? (xNegative ? 3.0 * kQuarterPi : kQuarterPi) : (xNegative ? kPi : 0.0);
  else if (ay == kInf)
    angle = kHalfPi;
  else
  {
    // The exponents decide the extreme quotients before the division can overflow or vanish.
    const int k = detail::ExponentField(ay) - detail::ExponentField(ax);
    if (k > 60) // |y / x| > 2^60: pi/2 on either side
      angle = kHalfPi;
    else if (xNegative && k < -60)
      angle = kPi;
    else
    {
      const double q = ay / ax;
      angle = detail::AtanOfNonNegative(q, detail::QuotientTail(ay, ax, q), xNegative);
    }
  }
  return yNegative ? -angle : angle;
}
} // namespace pmath
