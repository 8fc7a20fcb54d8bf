#pragma once

#include <algorithm>
#include <cmath>

#include "CompressorEngine.h"
#include "PortableMath.h"

namespace compressor
{
// Knee geometry and slope, fixed for one Process call.
struct GainCurve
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
      quietBelow = pmath::Exp(quietDb * CompressorEngine::kDbToLinear) * (1.0 - 1e-6);
  }
};
} // namespace compressor
