/*
 * Tests the pmath functions Exp, Log, Sin, Cos, Tan and Atan2 in three ways. First, each must meet
 * a table of arguments with correctly rounded results, including C's answers for zeros, infinities
 * and NaN, within one unit in the last place. Second, seeded sweeps compare each function with the
 * long double library over set ranges against a per-range error bound. Third, hashes of the result
 * bits over fixed argument streams must equal stored values, which pins the exact output on every
 * platform. Draw makes the arguments for the last two from raw 64-bit Mersenne twister output, so
 * the arguments are identical wherever the test runs.
 */
#include "PortableMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "UlpDistance.h"

namespace
{
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// NaN for NaN, the same infinity or signed zero for those, else within one unit in the last
// place.
void ExpectWithinOneUlp(double got, double expected, const std::string& what)
{
  // NaN compares unequal to everything, so it is checked with isnan rather than by distance.
  if (std::isnan(expected))
    EXPECT_TRUE(std::isnan(got)) << what << " gave " << got;
  else if (std::isinf(expected) || expected == 0.0)
    EXPECT_TRUE(got == expected && std::signbit(got) == std::signbit(expected))
        << what << " gave " << got << ", not " << expected;
  else
    EXPECT_LE(UlpDistance(got, expected), 1.0) << what << std::hexfloat << " gave " << got << ", not " << expected;
}

// Error of `got` in units in the last place of the double nearest `exact`.
double UlpError(double got, long double exact)
{
  // The ulp is taken at the double nearest the exact value, as the gap to the next double above
  // its magnitude. Near 1.0 that gap is 2^-52; at zero the smallest subnormal is used.
  const double nearest = static_cast<double>(exact);
  const double a = std::fabs(nearest);
  const double ulp = a == 0.0 ? std::numeric_limits<double>::denorm_min()
                              : std::nextafter(a, kInf) - a;
  // The difference is formed in long double so it is not rounded to a double before the division
  // by the ulp.
  return static_cast<double>(std::fabs(static_cast<long double>(got) - exact) / ulp);
}

// A double in [lo, hi) from the raw output of a 64-bit Mersenne twister (whose sequence the
// C++ standard fixes), scaled with basic operations only: the same arguments everywhere.
double Draw(std::mt19937_64& rng, double lo, double hi)
{
  // rng() >> 11 keeps the top 53 bits, and multiplying by 2^-53 gives a multiple of 2^-53 in [0,
  // 1). A raw value of 2^63 gives 0.5, which is the midpoint of [lo, hi).
  return lo + (hi - lo) * (static_cast<double>(rng() >> 11) * 0x1p-53);
}

// One table row: the function's name for messages, the function itself, a label, the argument, and
// the correctly rounded result.
struct Known
{
  const char* function;
  double (*f)(double);
  const char* what;
  double x;
  double expected;
};

// Results rounded to nearest from 400-bit arithmetic, for arguments the callers meet
// (coefficients, dB gains, filter pre-warps, windows, phases) and the edges.
const Known kKnown[] = {
    // exp
    {"exp", pmath::Exp, "zero", 0.0, 0x1.0000000000000p+0},
    {"exp", pmath::Exp, "minus zero", -0.0, 0x1.0000000000000p+0},
    {"exp", pmath::Exp, "one", 0x1.0000000000000p+0, 0x1.5bf0a8b145769p+1},
    {"exp", pmath::Exp, "minus one", -0x1.0000000000000p+0, 0x1.78b56362cef38p-2},
    {"exp", pmath::Exp, "half", 0x1.0000000000000p-1, 0x1.a61298e1e069cp+0},
    {"exp", pmath::Exp, "tiny", 0x1.56e1fc2f8f359p-997, 0x1.0000000000000p+0},
    {"exp", pmath::Exp, "subnormal", -0x0.0000000000001p-1022, 0x1.0000000000000p+0},
    {"exp", pmath::Exp, "coefficient, 1 ms at 44.1 kHz", -0x1.7384ef2a605cep-6, 0x1.f4854a597608fp-1},
    {"exp", pmath::Exp, "coefficient, 2 s at 705.6 kHz", -0x1.7c6f8c751f177p-21, 0x1.ffffe83907c60p-1},
    {"exp", pmath::Exp, "-6 dB", -0x1.61ad547a6659ep-1, 0x1.009b9cf334290p-1},
    {"exp", pmath::Exp, "+24 dB", 0x1.61ad547a6659ep+1, 0x1.fb2a73489767dp+3},
    {"exp", pmath::Exp, "-70.0", -0x1.1800000000000p+6, 0x1.02057d1245cebp-101},
    {"exp", pmath::Exp, "88.7", 0x1.62ccccccccccdp+6, 0x1.f4705bbffae5cp+127},
    {"exp", pmath::Exp, "700", 0x1.5e00000000000p+9, 0x1.d945df4f8ec8ep+1009},
    {"exp", pmath::Exp, "largest finite", 0x1.62e42fefa39efp+9, 0x1.fffffffffff2ap+1023},
    {"exp", pmath::Exp, "overflow", 0x1.62e51eb851eb8p+9, kInf},
    {"exp", pmath::Exp, "last normal", -0x1.6232bdd7abcd2p+9, 0x1.000000000007cp-1022},
    {"exp", pmath::Exp, "first subnormal", -0x1.6233333333333p+9, 0x0.ff15b469edf89p-1022},
    {"exp", pmath::Exp, "deep subnormal", -0x1.7200000000000p+9, 0x0.0000000000055p-1022},
    {"exp", pmath::Exp, "smallest subnormal", -0x1.74910d52d3051p+9, 0x0.0000000000001p-1022},
    {"exp", pmath::Exp, "underflow", -0x1.7491eb851eb85p+9, 0.0},
    {"exp", pmath::Exp, "minus thousand", -0x1.f400000000000p+9, 0.0},
    {"exp", pmath::Exp, "+inf", kInf, kInf},
    {"exp", pmath::Exp, "-inf", -kInf, 0.0},
    {"exp", pmath::Exp, "NaN", kNaN, kNaN},
    // log
    {"log", pmath::Log, "one", 0x1.0000000000000p+0, 0.0},
    {"log", pmath::Log, "two", 0x1.0000000000000p+1, 0x1.62e42fefa39efp-1},
    {"log", pmath::Log, "half", 0x1.0000000000000p-1, -0x1.62e42fefa39efp-1},
    {"log", pmath::Log, "just above one", 0x1.0000000000001p+0, 0x1.fffffffffffffp-53},
    {"log", pmath::Log, "just below one", 0x1.fffffffffffffp-1, -0x1.0000000000000p-53},
    {"log", pmath::Log, "FastLog centre", 0x1.6080000000000p-1, -0x1.7e3b8a49ac005p-2},
    {"log", pmath::Log, "tiny", 0x1.56e1fc2f8f359p-997, -0x1.5963447f87fb5p+9},
    {"log", pmath::Log, "smallest normal", 0x1.0000000000000p-1022, -0x1.6232bdd7abcd2p+9},
    {"log", pmath::Log, "smallest subnormal", 0x0.0000000000001p-1022, -0x1.74385446d71c3p+9},
    {"log", pmath::Log, "largest", 0x1.fffffffffffffp+1023, 0x1.62e42fefa39efp+9},
    {"log", pmath::Log, "score window", 0x1.8000000000000p-1, -0x1.269621134db92p-2},
    {"log", pmath::Log, "level", 0x1.040bfe3b03e21p-15, -0x1.4c357076bb4cap+3},
    {"log", pmath::Log, "zero", 0.0, -kInf},
    {"log", pmath::Log, "minus zero", -0.0, -kInf},
    {"log", pmath::Log, "negative", -1.0, kNaN},
    {"log", pmath::Log, "+inf", kInf, kInf},
    {"log", pmath::Log, "NaN", kNaN, kNaN},
    // sin
    {"sin", pmath::Sin, "tiny", 0x1.b7cdfd9d7bdbbp-34, 0x1.b7cdfd9d7bdbbp-34},
    {"sin", pmath::Sin, "subnormal", 0x0.0000000000001p-1022, 0x0.0000000000001p-1022},
    {"sin", pmath::Sin, "half", 0x1.0000000000000p-1, 0x1.eaee8744b05f0p-2},
    {"sin", pmath::Sin, "pi/4", 0x1.921fb54442d18p-1, 0x1.6a09e667f3bccp-1},
    {"sin", pmath::Sin, "-pi/4 and a bit", -0x1.921fb54442d19p-1, -0x1.6a09e667f3bcdp-1},
    {"sin", pmath::Sin, "pi/2", 0x1.921fb54442d18p+0, 0x1.0000000000000p+0},
    {"sin", pmath::Sin, "pi", 0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53},
    {"sin", pmath::Sin, "2 pi", 0x1.921fb54442d18p+2, -0x1.1a62633145c07p-52},
    {"sin", pmath::Sin, "-4 pi, a phase deviation", -0x1.921fb54442d18p+3, 0x1.1a62633145c07p-51},
    {"sin", pmath::Sin, "sinc tap", 0x1.6000000000000p+6, 0x1.21fb9f12663c8p-5},
    {"sin", pmath::Sin, "hundred", 0x1.9000000000000p+6, -0x1.03425b78c4db8p-1},
    {"sin", pmath::Sin, "-1000.5", -0x1.f440000000000p+9, -0x1.fd948c50a7a0dp-1},
    {"sin", pmath::Sin, "near 355", 0x1.6300000000000p+8, -0x1.f9bd0307d1de3p-16},
    {"sin", pmath::Sin, "million", 0x1.e848000000000p+19, -0x1.6664b2568d867p-2},
    {"sin", pmath::Sin, "edge of the domain", 0x1.921fa80000000p+20, -0x1.79884537efa1dp-1},
    {"sin", pmath::Sin, "zero", 0.0, 0.0},
    {"sin", pmath::Sin, "minus zero", -0.0, -0.0},
    {"sin", pmath::Sin, "+inf", kInf, kNaN},
    {"sin", pmath::Sin, "NaN", kNaN, kNaN},
    // cos
    {"cos", pmath::Cos, "tiny", 0x1.b7cdfd9d7bdbbp-34, 0x1.0000000000000p+0},
    {"cos", pmath::Cos, "subnormal", 0x0.0000000000001p-1022, 0x1.0000000000000p+0},
    {"cos", pmath::Cos, "half", 0x1.0000000000000p-1, 0x1.c1528065b7d50p-1},
    {"cos", pmath::Cos, "pi/4", 0x1.921fb54442d18p-1, 0x1.6a09e667f3bcdp-1},
    {"cos", pmath::Cos, "-pi/4 and a bit", -0x1.921fb54442d19p-1, 0x1.6a09e667f3bccp-1},
    {"cos", pmath::Cos, "pi/2", 0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54},
    {"cos", pmath::Cos, "pi", 0x1.921fb54442d18p+1, -0x1.0000000000000p+0},
    {"cos", pmath::Cos, "2 pi", 0x1.921fb54442d18p+2, 0x1.0000000000000p+0},
    {"cos", pmath::Cos, "-4 pi, a phase deviation", -0x1.921fb54442d18p+3, 0x1.0000000000000p+0},
    {"cos", pmath::Cos, "sinc tap", 0x1.6000000000000p+6, 0x1.ffaddae3eef21p-1},
    {"cos", pmath::Cos, "hundred", 0x1.9000000000000p+6, 0x1.b981dbf665fdfp-1},
    {"cos", pmath::Cos, "-1000.5", -0x1.f440000000000p+9, 0x1.8dbff75eb664fp-4},
    {"cos", pmath::Cos, "near 355", 0x1.6300000000000p+8, -0x1.fffffffc18e4cp-1},
    {"cos", pmath::Cos, "million", 0x1.e848000000000p+19, 0x1.df9df9906d32cp-1},
    {"cos", pmath::Cos, "edge of the domain", 0x1.921fa80000000p+20, 0x1.59da0529dd5e4p-1},
    {"cos", pmath::Cos, "zero", 0.0, 1.0},
    {"cos", pmath::Cos, "minus zero", -0.0, 1.0},
    {"cos", pmath::Cos, "-inf", -kInf, kNaN},
    {"cos", pmath::Cos, "NaN", kNaN, kNaN},
    // tan
    {"tan", pmath::Tan, "tiny", 0x1.b7cdfd9d7bdbbp-34, 0x1.b7cdfd9d7bdbbp-34},
    {"tan", pmath::Tan, "subnormal", 0x0.0000000000001p-1022, 0x0.0000000000001p-1022},
    {"tan", pmath::Tan, "sidechain 20 Hz at 44.1 kHz", 0x1.757dede765a6ap-10, 0x1.757dfe775de49p-10},
    {"tan", pmath::Tan, "sidechain 500 Hz at 8 kHz", 0x1.921fb54442d18p-3, 0x1.975f5e0553158p-3},
    {"tan", pmath::Tan, "0.6744, the turn", 0x1.594af4f0d844dp-1, 0x1.995054ea00c37p-1},
    {"tan", pmath::Tan, "-0.7", -0x1.6666666666666p-1, -0x1.af406c2fc78aep-1},
    {"tan", pmath::Tan, "pi/4", 0x1.921fb54442d18p-1, 0x1.fffffffffffffp-1},
    {"tan", pmath::Tan, "0.49 pi, the cutoff limit", 0x1.8a14d57b373dfp+0, 0x1.fd20d55634e11p+4},
    {"tan", pmath::Tan, "pi/2", 0x1.921fb54442d18p+0, 0x1.d02967c31cdb5p+53},
    {"tan", pmath::Tan, "-3", -0x1.8000000000000p+1, 0x1.23ef71254b86fp-3},
    {"tan", pmath::Tan, "hundred", 0x1.9000000000000p+6, -0x1.2ca74d62b5d38p-1},
    {"tan", pmath::Tan, "million", 0x1.e848000000000p+19, -0x1.7e9768ab734c0p-2},
    {"tan", pmath::Tan, "zero", 0.0, 0.0},
    {"tan", pmath::Tan, "minus zero", -0.0, -0.0},
    {"tan", pmath::Tan, "+inf", kInf, kNaN},
    {"tan", pmath::Tan, "NaN", kNaN, kNaN},
};

// Arguments in atan2's order, y first and then x, followed by the expected angle.
struct KnownAngle
{
  const char* what;
  double y, x, expected;
};

// The rows cover all four quadrants, near-axis, tiny, huge and subnormal ratios, and then C's
// signed-zero, infinity and NaN cases.
const KnownAngle kKnownAngles[] = {
    {"first quadrant", 0x1.0000000000000p+0, 0x1.0000000000000p+0, 0x1.921fb54442d18p-1},
    {"3-4-5", 0x1.8000000000000p+1, 0x1.0000000000000p+2, 0x1.4978fa3269ee1p-1},
    {"second quadrant", 0x1.0000000000000p+0, -0x1.0000000000000p+0, 0x1.2d97c7f3321d2p+1},
    {"third", -0x1.0000000000000p+1, -0x1.8000000000000p+1, -0x1.46dc09ec29433p+1},
    {"fourth", -0x1.0000000000000p-1, 0x1.c000000000000p+2, -0x1.24134bd36a784p-4},
    {"bin", 0x1.f972474538ef3p-4, -0x1.6b645a1cac083p+2, 0x1.8f57ac4e3403bp+1},
    {"bin near the axis", -0x1.12e0be826d695p-30, -0x1.0000000000000p-2, -0x1.921fb53babcb9p+1},
    {"small ratio", 0x1.79ca10c924223p-67, 0x1.0000000000000p+0, 0x1.79ca10c924223p-67},
    {"x one", 0x1.3333333333333p-2, 0x1.0000000000000p+0, 0x1.2a73a661eaf06p-2},
    {"large ratio", 0x1.158e460913d00p+63, 0x1.8000000000000p+1, 0x1.921fb54442d18p+0},
    {"huge ratio", 0x1.7e43c8800759cp+996, 0x1.56e1fc2f8f359p-997, 0x1.921fb54442d18p+0},
    {"tiny left", 0x1.56e1fc2f8f359p-997, -0x1.0000000000000p+0, 0x1.921fb54442d18p+1},
    {"subnormal ratio", 0x0.0000000000001p-1022, 0x1.0000000000000p-1, 0x0.0000000000002p-1022},
    // Signed zeros and infinities as C's atan2.
    {"+0 right", 0.0, 1.0, 0.0},
    {"-0 right", -0.0, 1.0, -0.0},
    {"+0 left", 0.0, -1.0, 0x1.921fb54442d18p+1},
    {"-0 left", -0.0, -1.0, -0x1.921fb54442d18p+1},
    {"+0, +0", 0.0, 0.0, 0.0},
    {"-0, +0", -0.0, 0.0, -0.0},
    {"+0, -0", 0.0, -0.0, 0x1.921fb54442d18p+1},
    {"-0, -0", -0.0, -0.0, -0x1.921fb54442d18p+1},
    {"up, x zero", 1.0, 0.0, 0x1.921fb54442d18p+0},
    {"down, x minus zero", -1.0, -0.0, -0x1.921fb54442d18p+0},
    {"right, x +inf", 1.0, kInf, 0.0},
    {"down right, x +inf", -1.0, kInf, -0.0},
    {"left, x -inf", 1.0, -kInf, 0x1.921fb54442d18p+1},
    {"+inf, +inf", kInf, kInf, 0x1.921fb54442d18p-1},
    {"-inf, -inf", -kInf, -kInf, -0x1.2d97c7f3321d2p+1},
    {"y +inf", kInf, -5.0, 0x1.921fb54442d18p+0},
    {"NaN y", kNaN, 1.0, kNaN},
    {"NaN x", 1.0, kNaN, kNaN},
};
} // namespace

TEST(PortableMath, UnaryFunctionsMatchKnownValuesAndCEdgeCases)
{
  // The message joins function and label, as in "exp overflow", so a failure names its row.
  for (const Known& k : kKnown)
    ExpectWithinOneUlp(k.f(k.x), k.expected, std::string(k.function) + " " + k.what);
}

TEST(PortableMath, Atan2MatchesKnownValuesAndCEdgeCases)
{
  // Each row is checked with the same rule as the unary functions: exact for zeros, infinities and
  // NaN, otherwise within one ulp.
  for (const KnownAngle& k : kKnownAngles)
    ExpectWithinOneUlp(pmath::Atan2(k.y, k.x), k.expected, std::string("atan2 ") + k.what);
}

// Against 64-bit long double over the ranges the callers use and beyond. Exp stays this close
// to the nearest double only with its table's second parts right.
TEST(PortableMath, StayWithinTheirErrorBoundsOfLongDouble)
{
  // MinGW's long double sine, cosine and tangent are the x87's own instructions, which reduce
  // by a 66-bit pi and lose most digits near the zeros of larger arguments: there the sweep
  // keeps to |x| < pi/4 (the known values above, and the bit hashes below, which must equal
  // the Linux build's, cover the rest).
#ifdef _WIN32
  constexpr double kTrigRange = 0.78;
#else
  constexpr double kTrigRange = 2000.0;
#endif
  // A sweep draws uniformly from [lo, hi) and compares with the long double function at the same
  // argument; bound is the largest error allowed, in ulps of the result.
  struct Sweep
  {
    const char* function;
    double (*f)(double);
    long double (*exact)(long double);
    double lo, hi;
    double bound; // in units in the last place
  };
  // Exp must stay within 0.52 ulp wherever its results are normal; for subnormal results and for
  // the other functions, 1 ulp is allowed.
  const Sweep sweeps[] = {
      {"exp, follower coefficients", pmath::Exp, [](long double x) { return std::exp(x); }, -0.01, 0.0, 0.52},
      {"exp, gains", pmath::Exp, [](long double x) { return std::exp(x); }, -12.0, 12.0, 0.52},
      {"exp, normal results", pmath::Exp, [](long double x) { return std::exp(x); }, -708.0, 709.78, 0.52},
      {"exp, subnormal results", pmath::Exp, [](long double x) { return std::exp(x); }, -745.0, -708.4, 1.0},
      {"log, near one", pmath::Log, [](long double x) { return std::log(x); }, 0.5, 2.0, 1.0},
      {"log, levels", pmath::Log, [](long double x) { return std::log(x); }, 1e-9, 1e3, 1.0},
      {"sin", pmath::Sin, [](long double x) { return std::sin(x); }, -kTrigRange, kTrigRange, 1.0},
      {"cos", pmath::Cos, [](long double x) { return std::cos(x); }, -kTrigRange, kTrigRange, 1.0},
      {"tan", pmath::Tan, [](long double x) { return std::tan(x); }, -kTrigRange, kTrigRange, 1.0},
      {"tan, filter pre-warps", pmath::Tan, [](long double x) { return std::tan(x); }, 0.0, 1.54, 1.0},
  };
  // A single generator, seeded once, runs through all the sweeps in order. Each sweep's arguments
  // therefore depend on the draws before it, and adding or reordering rows changes the points
  // tested.
  std::mt19937_64 rng(20);
  for (const Sweep& s : sweeps)
  {
    // Only the largest error and its argument are kept; the message prints that argument in
    // hexfloat so the exact value can be fed back in.
    double worst = 0.0, worstX = 0.0;
    for (int i = 0; i < 50000; ++i)
    {
      const double x = Draw(rng, s.lo, s.hi);
      // s.exact(x) receives x converted to long double, so both sides see the same argument.
      const double error = UlpError(s.f(x), s.exact(x));
      if (error > worst)
      {
        worst = error;
        worstX = x;
      }
    }
    EXPECT_LE(worst, s.bound) << s.function << std::hexfloat << " at " << worstX;
  }
  // Atan2 gets its own sweep after the others and continues on the same generator.
  double worst = 0.0;
  for (int i = 0; i < 50000; ++i)
  {
    // Spectrum bins: both parts of either sign, magnitudes over many decades.
    const double y = Draw(rng, -1.0, 1.0) * pmath::Exp(Draw(rng, -30.0, 30.0));
    // Each coordinate is a uniform factor in [-1, 1) times e to a power in [-30, 30). So |y| and
    // |x| each span about 26 decades and their ratio about 52, built with pmath::Exp so the points
    // are identical everywhere.
    const double x = Draw(rng, -1.0, 1.0) * pmath::Exp(Draw(rng, -30.0, 30.0));
    // Given a long double y, std::atan2 promotes x as well, so the reference is computed wholly in
    // long double.
    worst = std::max(worst, UlpError(pmath::Atan2(y, x), std::atan2(static_cast<long double>(y), x)));
  }
  EXPECT_LE(worst, 1.0) << "atan2";
}

namespace
{
// FNV-1a over the bits of f's results for `count` arguments drawn from [lo, hi).
template <class F>
std::uint64_t ResultHash(F f, double lo, double hi, int count)
{
  // Every call seeds a new generator with 2024, so each hash is independent of whatever ran
  // before.
  std::mt19937_64 rng(2024);
  // The 64-bit FNV offset basis. Each result's eight bytes are XORed in lowest first, and after
  // each one the hash is multiplied by the 64-bit FNV prime.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (int i = 0; i < count; ++i)
  {
    const double r = f(rng, lo, hi);
    std::uint64_t bits;
    // memcpy reads the double's bit pattern without breaking aliasing rules, so the hash also sees
    // the sign of zero and NaN payload bits.
    std::memcpy(&bits, &r, sizeof bits);
    for (int b = 0; b < 8; ++b)
      hash = (hash ^ ((bits >> (8 * b)) & 0xff)) * 0x100000001b3ULL;
  }
  return hash;
}

// Adapts a unary pmath function to the (rng, lo, hi) form that ResultHash calls, with one Draw per
// result.
template <double (*F)(double)>
double Unary(std::mt19937_64& rng, double lo, double hi)
{
  return F(Draw(rng, lo, hi));
}

double Angle(std::mt19937_64& rng, double lo, double hi)
{
  // y is drawn in its own statement before x. As two arguments of one call, the order of the draws
  // would be unspecified and could differ between compilers.
  const double y = Draw(rng, lo, hi);
  return pmath::Atan2(y, Draw(rng, lo, hi));
}
} // namespace

// The point of these functions: the same bits whatever the platform. The numbers below are
// the Linux build's; the Windows build runs this test under wine and must match them. They
// change only with a deliberate change of an algorithm (or a build that fuses multiply-adds,
// which is then the fault).
TEST(PortableMath, GiveTheSameBitsOnEveryPlatform)
{
  // A case pairs a capture-free lambda, which converts to a plain function pointer, with the hash
  // that lambda must reproduce.
  struct Case
  {
    const char* function;
    std::uint64_t (*hash)();
    std::uint64_t expected;
  };
  // The ranges run past the sweeps': exp from -750 to 712 goes beyond both underflow to zero and
  // overflow to infinity, and one cos case draws 10000 arguments between 1e6 and 1e12.
  const Case cases[] = {
      {"exp", [] { return ResultHash(Unary<pmath::Exp>, -750.0, 712.0, 100000); }, 0xf89f85a502001274ULL},
      {"exp, gains", [] { return ResultHash(Unary<pmath::Exp>, -12.0, 12.0, 100000); }, 0xd0d556ea8a03c46aULL},
      {"log", [] { return ResultHash(Unary<pmath::Log>, 0.0, 4.0, 100000); }, 0x8a9e4806796408e1ULL},
      {"sin", [] { return ResultHash(Unary<pmath::Sin>, -2000.0, 2000.0, 100000); }, 0x7f00bdcb3aa5fb02ULL},
      {"cos", [] { return ResultHash(Unary<pmath::Cos>, -2000.0, 2000.0, 100000); }, 0x27b3813f6dbc1871ULL},
      {"cos, beyond the reduction", [] { return ResultHash(Unary<pmath::Cos>, 1e6, 1e12, 10000); }, 0x557c768a421ef7b7ULL},
      {"tan", [] { return ResultHash(Unary<pmath::Tan>, -2000.0, 2000.0, 100000); }, 0xbaf04dbcc4670891ULL},
      {"atan2", [] { return ResultHash(Angle, -100.0, 100.0, 100000); }, 0xb13cb2e75bc8cd65ULL},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.hash(), c.expected) << c.function << std::hex << ": 0x" << c.hash();
}
