#pragma once

#include <cmath>
#include <cstdint>

#include "FastLog.h"
#include "GainCurve.h"
#include "PortableMath.h"

namespace compressor
{
// The gain curve for feedback, where each gain waits for the one before: in natural-log units,
// with the dB scalings folded into the constants (only rounding differs from the dB form), and
// the work arranged so that little of it waits for the level.
// Defined whole in this header: with the cell-factor functions compiled apart from the
// engine's feedback loop, the loop measured some 20 % slower.
struct FeedbackCurve
{
  double quietBelow, lower, upper, kneeFactor, threshold, lineFactor;
  double power1, power2, power3, power4, power5;
  bool knee, normalLevels;
  // The knee as a series within each cell, for every knee but the narrowest: there the
  // quadratic bends too much across a cell for five terms.
  bool kneeSeries;
  // Knees narrower still (at ratio 20, below some 0.003 dB; a cell spans 0.017 to 0.034 dB):
  // NarrowKneeGain's factors would outgrow its series, so the knee's gain comes from the level
  // itself.
  bool kneeExact;
  // Largest |late| for NarrowKneeGain's five terms of e^late: the first term left out is then
  // below 4e-16 (relative), about the rounding of the product.
  static constexpr double kLateBound = 1.0 / 128.0;

  explicit FeedbackCurve(const GainCurve& c)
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
    // late = K tail (2 above + tail), with |tail| below the bound and the level head + tail
    // inside the knee, so that |2 above + tail| < 2 (upper - lower) + |tail|. When the knee is
    // far narrower than a cell, above (from the cell's centre) is far larger than the knee.
    const double tail = FastLog::kTailBound;
    kneeExact = std::fabs(kneeFactor) * tail * (2.0 * (upper - lower) + tail) > kLateBound;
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
      return GainOf(pmath::Log(std::fabs(envelope)));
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
    Keep(last, key, pmath::Exp(early), {power1, power2, power3, power4, power5}, envelope);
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
    Keep(last, key, pmath::Exp(b * b * kneeFactor), {e1, e2, e3, e4, e5}, envelope);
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
  // cell) times e^late of the tail, a series of its own, where late stays below kLateBound in
  // magnitude; the narrowest knees take the exact gain.
  __attribute__((noinline)) double NarrowKneeGain(double head, double tail, std::uint64_t key,
                                                  EarlyFactor& last) const
  {
    if (kneeExact)
      return GainOf(head + tail);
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
      last.value = pmath::Exp(above * above * kneeFactor);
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
    return pmath::Exp(exponent);
  }
};
} // namespace compressor
