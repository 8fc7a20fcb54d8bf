#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "VectorMath.h"

namespace compressor
{
// Natural logarithm of a positive, normal, finite number with a shorter latency than the C
// library's call (feedback waits for it every frame): ln x = k ln 2 + ln c + ln(1 + r), with
// x = 2^k z, z within 1/512 of a table point c and r = (z - c) / c, so that a degree-5 series
// in r suffices. z - c is exact, so r is accurate relative to itself, and the result within
// about one unit in its last place (absolute error some 1e-19 where x is near 1).
class FastLog
{
public:
  FastLog(); // fills the table

  // Bound on the magnitude of Split's tail: |r| < 1/512, and lo is at most some 2e-7.
  static constexpr double kTailBound = 0.002;

  // ln x as head + tail: the head (k ln 2 + ln c) is known as soon as the table is read, the
  // tail (below kTailBound in magnitude) only after the series. The head is a function of
  // cell, the table cell and binade x falls in. Also gives r (the tail is ln(1 + r) + lo) and
  // lo, the low part of k ln 2.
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

// The one table, built at load time, before any audio thread runs.
extern const FastLog gFastLog;
} // namespace compressor
