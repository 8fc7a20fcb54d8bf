/*
 * Checks vmath::Log and vmath::Exp against std::log and std::exp on both the two-lane and
 * four-lane vector types. Apply packs an input list into vectors lane by lane, runs the function
 * and unpacks the results, and each result must lie within one representable double of the library
 * value as measured by UlpDistance. The input lists mix fixed edge values with seeded random ones,
 * so the same set comes back on every run. A separate table requires exact agreement, or NaN for
 * NaN, at zeros, infinities, NaN and out-of-range arguments.
 */
#include "VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "UlpDistance.h"

// The four-lane forms run here without AVX code generation; the values never cross a call
// boundary of another translation unit, so their calling convention does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Works in whole groups of kLanes values, where kLanes is the vector's size over a double's, so 16
// bytes gives 2 lanes. Both input lists hold 12 + 2 x 20000 = 40012 values, a multiple of 2 and of
// 4, so no group is left short.
template <class V, class F>
std::vector<double> Apply(const std::vector<double>& in, F f)
{
  constexpr int kLanes = sizeof(V) / sizeof(double);
  std::vector<double> out(in.size());
  for (size_t i = 0; i + kLanes <= in.size(); i += kLanes)
  {
    V v;
    for (int l = 0; l < kLanes; ++l)
      v[l] = in[i + l];
    V r;
    f(v, r);
    for (int l = 0; l < kLanes; ++l)
      out[i + l] = r[l];
  }
  return out;
}

// Inputs spread over the whole range the gain computer meets, and the edges.
std::vector<double> LogInputs()
{
  std::vector<double> v = {1.0, 0.5, 2.0, 0.7071067811865476, 1.4142135623730951, 1e-300,
                           4.9e-324, 2.2250738585072014e-308, 1e-310, 1.7976931348623157e308,
                           0.9999999999999999, 1.0000000000000002};
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> exponent(-320.0, 300.0);
  std::uniform_real_distribution<double> near1(0.9, 1.1);
  for (int i = 0; i < 20000; ++i)
  {
    // Powers of ten from 1e-320 to 1e300, spread evenly in exponent, so subnormal inputs come up
    // as well as huge ones.
    v.push_back(std::pow(10.0, exponent(rng)));
    v.push_back(near1(rng));
  }
  return v;
}

std::vector<double> ExpInputs()
{
  std::vector<double> v = {0.0, -0.0, 1.0, -1.0, 0.34657359027997264, -0.34657359027997264,
                           709.7, -708.3, -740.0, -745.0, 1e-20, -1e-20};
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> wide(-745.0, 709.0);
  std::uniform_real_distribution<double> gains(-12.0, 0.0); // dB x 0.115 of deep reduction
  for (int i = 0; i < 20000; ++i)
  {
    v.push_back(wide(rng));
    v.push_back(gains(rng));
  }
  return v;
}

template <class V>
void ExpectLogWithinOneUlp()
{
  const std::vector<double> in = LogInputs();
  const std::vector<double> out = Apply<V>(in, [](const V& x, V& r) { r = vmath::Log(x); });
  double worst = 0.0;
  for (size_t i = 0; i < in.size(); ++i)
  {
    // The bar scales with the size of the result: one unit at log(2.0), about 0.69, is near 1e-16,
    // while at log(1e300), about 690.8, it is near 1e-13.
    const double d = UlpDistance(out[i], std::log(in[i]));
    ASSERT_LE(d, 1.0) << "log(" << in[i] << ") = " << out[i] << ", libm " << std::log(in[i]);
    worst = std::max(worst, d);
  }
}

template <class V>
void ExpectExpWithinOneUlp()
{
  const std::vector<double> in = ExpInputs();
  const std::vector<double> out = Apply<V>(in, [](const V& x, V& r) { r = vmath::Exp(x); });
  for (size_t i = 0; i < in.size(); ++i)
  {
    const double expected = std::exp(in[i]);
    // Subnormal results carry fewer digits: there one unit of the last place is the bar.
    ASSERT_LE(UlpDistance(out[i], expected), 1.0)
        << "exp(" << in[i] << ") = " << out[i] << ", libm " << expected;
  }
}
} // namespace

TEST(VectorMath, LogIsWithinOneUlpOfTheLibrary)
{
  ExpectLogWithinOneUlp<vmath::V2>();
  ExpectLogWithinOneUlp<vmath::V4>();
}

TEST(VectorMath, ExpIsWithinOneUlpOfTheLibrary)
{
  ExpectExpWithinOneUlp<vmath::V2>();
  ExpectExpWithinOneUlp<vmath::V4>();
}

TEST(VectorMath, EdgeValuesMatchTheLibrary)
{
  struct Case
  {
    double x, log, exp;
  };
  // Both zeros give minus infinity from log, and every negative argument gives NaN, minus infinity
  // included. Exp of 1000 and 710 overflows to infinity, and exp of -1000 and -746 comes out as 0.
  const Case cases[] = {
    {0.0, -kInf, 1.0},
    {-0.0, -kInf, 1.0},
    {kInf, kInf, kInf},
    {-kInf, kNaN, 0.0},
    {kNaN, kNaN, kNaN},
    {-1.0, kNaN, std::exp(-1.0)},
    {1000.0, std::log(1000.0), kInf},
    {-1000.0, kNaN, 0.0},
    {710.0, std::log(710.0), kInf},
    {-746.0, kNaN, 0.0},
  };
  for (const Case& c : cases)
  {
    // Both lanes hold the same argument, and Log is read from lane 1 while Exp is read from lane
    // 0, so each lane is checked by one of the two functions.
    const vmath::V2 x = {c.x, c.x};
    const double log = vmath::Log(x)[1];
    const double exp = vmath::Exp(x)[0];
    // NaN never compares equal to itself, so NaN expectations go through std::isnan rather than
    // EXPECT_EQ.
    if (std::isnan(c.log))
      EXPECT_TRUE(std::isnan(log)) << c.x;
    else
      EXPECT_EQ(log, c.log) << c.x;
    if (std::isnan(c.exp))
      EXPECT_TRUE(std::isnan(exp)) << c.x;
    else
      EXPECT_EQ(exp, c.exp) << c.x;
  }
}
