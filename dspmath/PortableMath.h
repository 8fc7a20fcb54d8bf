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
// - Exp: 0.51 (0.75 for subnormal results): 2^(j/128) from a table of the nearest double and
//   its relative rest, times a short series, as most C libraries do it. Coefficients and gains
//   then come out as glibc's in all but some 0.1 % of arguments.
// - Log: 0.81, the fdlibm algorithm of vmath::Log.
// - Sin 0.78, Cos 0.79, Tan 0.87: fdlibm's polynomials after a reduction by pi/2 in up to
//   three steps, for |x| below 2^20 pi/2 (about 1.6e6; every caller stays below a few
//   thousand). Larger arguments are first taken exactly modulo the double nearest 2 pi (an
//   IEEE remainder): the result stays in range and the same everywhere, but its error grows
//   with |x| (about |x| 4e-17 absolute).
// - Atan2: 0.90, fdlibm's arctangent with its reduced argument taken from y and x directly
//   (a single division; where the rounded quotient y / x is the argument, what its rounding
//   lost comes back as a correction), and left of the y axis pi - atan with a single
//   rounding at the end.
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
  double value; // 2^(j/128), rounded to nearest
  double tail;  // (2^(j/128) - value) / value, rounded to nearest
};

// Computed in 300-bit arithmetic; the accuracy test draws arguments from every entry.
inline constexpr Exp2Entry kExp2Table[128] = {
    {0x1.0000000000000p+0, 0.0},
    {0x1.0163da9fb3335p+0, 0x1.b3b4f1a88bf6ep-54},
    {0x1.02c9a3e778061p+0, -0x1.160139cd8dc5dp-56},
    {0x1.04315e86e7f85p+0, -0x1.05e7a108766d1p-54},
    {0x1.059b0d3158574p+0, 0x1.cd2523567f613p-55},
    {0x1.0706b29ddf6dep+0, -0x1.bce8023f98efap-55},
    {0x1.0874518759bc8p+0, 0x1.0f74e61e6c861p-57},
    {0x1.09e3ecac6f383p+0, 0x1.0a3e45b33d399p-54},
    {0x1.0b5586cf9890fp+0, 0x1.79aa65d837b6dp-54},
    {0x1.0cc922b7247f7p+0, 0x1.eb51a92fdeffcp-55},
    {0x1.0e3ec32d3d1a2p+0, 0x1.ebe3d702f9cd1p-60},
    {0x1.0fb66affed31bp+0, -0x1.a033489906e0bp-57},
    {0x1.11301d0125b51p+0, -0x1.556522a2fbd0ep-54},
    {0x1.12abdc06c31ccp+0, -0x1.080ef8c4eea55p-58},
    {0x1.1429aaea92de0p+0, -0x1.1c923b9d5f416p-54},
    {0x1.15a98c8a58e51p+0, 0x1.0d3e3e95c55afp-55},
    {0x1.172b83c7d517bp+0, -0x1.01b15eaa59348p-55},
    {0x1.18af9388c8deap+0, -0x1.f1ff055de323dp-55},
    {0x1.1a35beb6fcb75p+0, 0x1.b898c3f1353bfp-55},
    {0x1.1bbe084045cd4p+0, -0x1.6d99c7611eb26p-54},
    {0x1.1d4873168b9aap+0, 0x1.aecf73e3a2f60p-54},
    {0x1.1ed5022fcd91dp+0, -0x1.fe782cb86389dp-55},
    {0x1.2063b88628cd6p+0, 0x1.a6f4144a6c38dp-55},
    {0x1.21f49917ddc96p+0, 0x1.07a05b0e4047dp-55},
    {0x1.2387a6e756238p+0, 0x1.68efde3a8a894p-54},
    {0x1.251ce4fb2a63fp+0, 0x1.75e18f274487dp-55},
    {0x1.26b4565e27cddp+0, 0x1.0472b981fe7f2p-55},
    {0x1.284dfe1f56381p+0, -0x1.6b87b3f71085ep-54},
    {0x1.29e9df51fdee1p+0, 0x1.2f7e16d09ab31p-55},
    {0x1.2b87fd0dad990p+0, -0x1.d219b1a6fbffap-60},
    {0x1.2d285a6e4030bp+0, 0x1.b3782720c0ab4p-55},
    {0x1.2ecafa93e2f56p+0, 0x1.e149289cecb8fp-57},
    {0x1.306fe0a31b715p+0, 0x1.34d754db0abb6p-55},
    {0x1.32170fc4cd831p+0, 0x1.64201e2ac744cp-55},
    {0x1.33c08b26416ffp+0, 0x1.fdd395dd3f84ap-55},
    {0x1.356c55f929ff1p+0, -0x1.6a3803b8e5b04p-55},
    {0x1.371a7373aa9cbp+0, -0x1.24aedcc4b5068p-54},
    {0x1.38cae6d05d866p+0, -0x1.907f81b512d8ep-54},
    {0x1.3a7db34e59ff7p+0, -0x1.1d1e83e9436d2p-56},
    {0x1.3c32dc313a8e5p+0, -0x1.91919b3ce1b15p-54},
    {0x1.3dea64c123422p+0, 0x1.59f48a72a4c6dp-55},
    {0x1.3fa4504ac801cp+0, -0x1.312607a28698ap-54},
    {0x1.4160a21f72e2ap+0, -0x1.8a78f4817895bp-58},
    {0x1.431f5d950a897p+0, -0x1.c2c9b67499a1bp-56},
    {0x1.44e086061892dp+0, 0x1.363ed60c2ac11p-59},
    {0x1.46a41ed1d0057p+0, 0x1.666093b0664efp-54},
    {0x1.486a2b5c13cd0p+0, 0x1.ecce1daa10379p-57},
    {0x1.4a32af0d7d3dep+0, 0x1.3ff8e3f0f1230p-54},
    {0x1.4bfdad5362a27p+0, 0x1.690cebb7aafb0p-56},
    {0x1.4dcb299fddd0dp+0, 0x1.31dbdeb54e077p-54},
    {0x1.4f9b2769d2ca7p+0, -0x1.f94340071a38ep-55},
    {0x1.516daa2cf6642p+0, -0x1.7deccdc93a349p-55},
    {0x1.5342b569d4f82p+0, -0x1.8dec6bd0f385fp-56},
    {0x1.551a4ca5d920fp+0, -0x1.61246ec7b5cf6p-55},
    {0x1.56f4736b527dap+0, 0x1.3350518fdd78ep-54},
    {0x1.58d12d497c7fdp+0, 0x1.b98b72f8a9b05p-56},
    {0x1.5ab07dd485429p+0, 0x1.063e1e21c5409p-54},
    {0x1.5c9268a5946b7p+0, 0x1.4c7855019c6eap-60},
    {0x1.5e76f15ad2148p+0, 0x1.432e62b64c035p-54},
    {0x1.605e1b976dc09p+0, -0x1.ce44a6199769fp-55},
    {0x1.6247eb03a5585p+0, -0x1.c33c53bef4da8p-55},
    {0x1.6434634ccc320p+0, -0x1.45378892be9aep-55},
    {0x1.6623882552225p+0, -0x1.3cedd78565858p-54},
    {0x1.68155d44ca973p+0, 0x1.710aa807e1964p-58},
    {0x1.6a09e667f3bcdp+0, -0x1.3b3efbf5e2228p-54},
    {0x1.6c012750bdabfp+0, -0x1.a12ad8734b982p-57},
    {0x1.6dfb23c651a2fp+0, -0x1.367efb86da9eep-57},
    {0x1.6ff7df9519484p+0, -0x1.0dc3d54e08851p-55},
    {0x1.71f75e8ec5f74p+0, -0x1.81f647e5a3ecfp-56},
    {0x1.73f9a48a58174p+0, -0x1.6ee4ac08b7db0p-55},
    {0x1.75feb564267c9p+0, -0x1.619321e55e68ap-55},
    {0x1.780694fde5d3fp+0, 0x1.09ccb5e09d4d3p-54},
    {0x1.7a11473eb0187p+0, -0x1.b32dcb94da51dp-56},
    {0x1.7c1ed0130c132p+0, 0x1.4ecfd5467c06bp-54},
    {0x1.7e2f336cf4e62p+0, 0x1.5ebe1abd66c55p-57},
    {0x1.80427543e1a12p+0, -0x1.8a1c52fb3cf42p-55},
    {0x1.82589994cce13p+0, -0x1.369b6f13b3734p-54},
    {0x1.8471a4623c7adp+0, -0x1.05e843a19ff1ep-55},
    {0x1.868d99b4492edp+0, -0x1.4d450d872576ep-54},
    {0x1.88ac7d98a6699p+0, 0x1.0ad675b0e8a00p-54},
    {0x1.8ace5422aa0dbp+0, 0x1.db72fc1f0eab4p-55},
    {0x1.8cf3216b5448cp+0, -0x1.5b6609cc5e7ffp-57},
    {0x1.8f1ae99157736p+0, 0x1.bf68359f35f44p-56},
    {0x1.9145b0b91ffc6p+0, -0x1.3091fa71e3d83p-54},
    {0x1.93737b0cdc5e5p+0, -0x1.da9b88b6c1e29p-58},
    {0x1.95a44cbc8520fp+0, -0x1.c23f97c90b959p-57},
    {0x1.97d829fde4e50p+0, -0x1.2434322f4f9aap-54},
    {0x1.9a0f170ca07bap+0, -0x1.5ca6cd7668e4bp-55},
    {0x1.9c49182a3f090p+0, 0x1.1affc2b91ce27p-56},
    {0x1.9e86319e32323p+0, 0x1.dd235e10a73bbp-57},
    {0x1.a0c667b5de565p+0, -0x1.7c50422622263p-55},
    {0x1.a309bec4a2d33p+0, 0x1.b1c86e3e231d5p-55},
    {0x1.a5503b23e255dp+0, -0x1.1bbd1d3bcbb15p-54},
    {0x1.a799e1330b358p+0, 0x1.0cc319cee31d2p-54},
    {0x1.a9e6b5579fdbfp+0, 0x1.469846e735ab3p-55},
    {0x1.ac36bbfd3f37ap+0, -0x1.2dfcd978e9db4p-55},
    {0x1.ae89f995ad3adp+0, 0x1.c1a7792cb3387p-55},
    {0x1.b0e07298db666p+0, -0x1.07b8f4ad1d9fap-54},
    {0x1.b33a2b84f15fbp+0, -0x1.5c3d956dcaebap-58},
    {0x1.b59728de5593ap+0, -0x1.0a40e3da6f640p-54},
    {0x1.b7f76f2fb5e47p+0, -0x1.8d6f438ad9334p-57},
    {0x1.ba5b030a1064ap+0, -0x1.1eee26b588a35p-54},
    {0x1.bcc1e904bc1d2p+0, 0x1.4ffd70a5fddcdp-56},
    {0x1.bf2c25bd71e09p+0, -0x1.1bdfbfa9298acp-54},
    {0x1.c199bdd85529cp+0, 0x1.36eae30af0cb3p-56},
    {0x1.c40ab5fffd07ap+0, 0x1.ee3325c9ffd94p-55},
    {0x1.c67f12e57d14bp+0, 0x1.4e08fd10959acp-55},
    {0x1.c8f6d9406e7b5p+0, 0x1.3cdaf384e1a67p-57},
    {0x1.cb720dcef9069p+0, 0x1.76b2c6c921968p-57},
    {0x1.cdf0b555dc3fap+0, -0x1.08a1883ccb5d2p-55},
    {0x1.d072d4a07897cp+0, -0x1.fad5d3ffffa6fp-55},
    {0x1.d2f87080d89f2p+0, -0x1.00dae3875a949p-54},
    {0x1.d5818dcfba487p+0, 0x1.4a385a63d07a7p-56},
    {0x1.d80e316c98398p+0, -0x1.2919e2040220fp-55},
    {0x1.da9e603db3285p+0, 0x1.e5a50d5c192acp-55},
    {0x1.dd321f301b460p+0, 0x1.43a59ac016b4bp-55},
    {0x1.dfc97337b9b5fp+0, -0x1.2d52107b43e1fp-55},
    {0x1.e264614f5a129p+0, -0x1.92ab93b470dc9p-55},
    {0x1.e502ee78b3ff6p+0, 0x1.4b604603a88d3p-56},
    {0x1.e7a51fbc74c83p+0, 0x1.3c5ec519d7271p-55},
    {0x1.ea4afa2a490dap+0, -0x1.ff7128fd391f0p-55},
    {0x1.ecf482d8e67f1p+0, -0x1.dae98e223747dp-55},
    {0x1.efa1bee615a27p+0, 0x1.ec3bc41aa2008p-55},
    {0x1.f252b376bba97p+0, 0x1.42b94c3a9eb32p-55},
    {0x1.f50765b6e4540p+0, 0x1.a64a931d185eep-55},
    {0x1.f7bfdad9cbe14p+0, -0x1.e37bae43be3edp-55},
    {0x1.fa7c1819e90d8p+0, 0x1.7893b4d91cd9dp-56},
    {0x1.fd3c22b8f71f1p+0, 0x1.305c14160cc89p-58},
};

// The reduction and series shared by both paths: e^x = 2^k 2^(j/128) (1 + tail + p) with
// x = n ln2/128 + r, n = 128 k + j, |r| <= ln2/256 (plus rounding). Returns tail + p; for
// |x| below 746.
inline double ExpReduced(double x, std::int64_t& n)
{
  constexpr double kStepsPerUnit = 0x1.71547652b82fep+7; // 128 / ln 2
  // ln 2 / 128 in two parts; the first has 35 significant bits, so n times it is exact for
  // every |n| below 2^18 (|x| < 746 keeps |n| below 137800).
  constexpr double kStepHi = 0x1.62e42fefc0000p-8;
  constexpr double kStepLo = -0x1.c610ca86c3899p-44;
  const double t = x * kStepsPerUnit + vmath::detail::kRoundMagic;
  const double dn = t - vmath::detail::kRoundMagic;
  n = static_cast<std::int64_t>(Bits(t)) - vmath::detail::kRoundMagicBits;
  // x and n kStepHi lie within a factor of two of each other (or n is 0): the difference is
  // exact.
  const double r = (x - dn * kStepHi) - dn * kStepLo;
  // e^r - 1 to five terms, the first left out below 2^-60 of the result; evaluated in pairs,
  // so that few operations wait for one another.
  const double r2 = r * r;
  const double p = r2 * (0.5 + r * (1.0 / 6.0)) + (r2 * r2) * ((1.0 / 24.0) + r * (1.0 / 120.0));
  return (kExp2Table[n & 127].tail + r) + p;
}

// e^x where the result is not a normal number, or nearly (or where scaling it by its exponent
// alone would lose bits): overflow, gradual underflow, NaN.
inline double ExpOutsideNormalRange(double x)
{
  if (x != x)
    return x;
  if (x > 709.79) // beyond ln(largest double), +inf included
    return std::numeric_limits<double>::infinity();
  if (x < -745.2) // below ln(2^-1075), -inf included: rounds to 0
    return 0.0;
  std::int64_t n;
  const double tmp = ExpReduced(x, n);
  const double value = kExp2Table[n & 127].value;
  const double y = value + value * tmp;
  // 2^k in two factors, each a normal number for k from -1077 to 1025, so that only the last
  // multiplication rounds (into the subnormal range, or to +inf, where it must).
  const std::int64_t k = n >> 7;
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

// x with its low 32 bits cleared: 21 significant bits, so that the product of two such values
// is exact.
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

// The angle of (ax, ay), both positive and finite, ax in [1, 2) or near and ay / ax below
// 2^61: atan(ay / ax), or as the `supplement` pi less it, the angle of (-ax, ay), with the same
// single rounding at the end.
inline double AngleOfPositive(double ay, double ax, bool supplement)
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
  // The quotient q = ay / ax picks a reduced argument x whose arctangent is atan(q) less that
  // of c_id (0, 0.5, 1, 1.5 or infinity). Each comes straight from ay and ax with a single
  // division, not from a rounded q, its numerator exact wherever it cancels; only where q
  // itself is the argument does what the quotient's rounding lost come back as the tail:
  // atan(q + d) = atan(q) + d / (1 + q^2).
  int id;
  double x, tail = 0.0;
  if (ay < 0.4375 * ax)
  {
    id = -1;
    x = ay / ax;
    double p, e;
    TwoProduct(x, ax, p, e);
    tail = ((ay - p) - e) / (ax * (1.0 + x * x));
  }
  else if (ay < 0.6875 * ax)
  {
    id = 0;
    x = (2.0 * ay - ax) / (2.0 * ax + ay); // (2q - 1) / (2 + q)
  }
  else if (ay < 1.1875 * ax)
  {
    id = 1;
    x = (ay - ax) / (ay + ax); // (q - 1) / (q + 1)
  }
  else if (ay < 2.4375 * ax)
  {
    id = 2;
    x = ((ay - ax) - 0.5 * ax) / ((ax + ay) + 0.5 * ay); // (q - 1.5) / (1 + 1.5 q)
  }
  else
  {
    id = 3;
    x = -ax / ay; // -1 / q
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
  // The tail enters with the low-order terms, the constant's large part last.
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
  // Down to 2^-996 even the series' product below is a normal number.
  if (!(x > -690.0 && x < 709.0))
    return detail::ExpOutsideNormalRange(x);
  std::int64_t n;
  const double tmp = detail::ExpReduced(x, n);
  // 2^(j/128) with 2^k put straight into its exponent: the result is a normal number here.
  const double scale = detail::FromBits(detail::Bits(detail::kExp2Table[n & 127].value) +
                                        (static_cast<std::uint64_t>(n >> 7) << 52));
  return scale + scale * tmp;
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
      // Both scaled by one power of two that brings ax to [1, 2) (or as near as a normal
      // factor gets), exactly: the products and sums above then neither overflow nor lose
      // bits to the subnormal range.
      const int shift = 1023 - detail::ExponentField(ax);
      const double scale = detail::PowerOfTwo(shift < -1022 ? -1022 : shift);
      angle = detail::AngleOfPositive(ay * scale, ax * scale, xNegative);
    }
  }
  return yNegative ? -angle : angle;
}
} // namespace pmath
