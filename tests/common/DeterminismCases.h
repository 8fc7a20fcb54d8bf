#pragma once
// What the format tests of render determinism share: about a second of 512-frame blocks at
// 48 kHz, the pause a "real-time" host makes after each block, the tempo modes and "Oversample"
// settings as normalised values with the latency each reports, and the bit-for-bit comparison.
#include <gtest/gtest.h>

#include <vector>

#include "RenderDifference.h"

namespace determinism {

constexpr int kBlock = 512, kBlocks = 94;
constexpr double kRate = 48000.0;
constexpr int kPauseMs = 3;

// Normalised values: "Tempo Mode" has three steps, "Oversample" five.
struct Mode { const char* name; double value; };
constexpr Mode kModes[] = {{"Sync to DAW", 0.0}, {"Manual", 0.5}, {"Detect", 1.0}};
struct Factor { const char* name; double value; int latency; };
constexpr Factor kNone{"None", 0.0, 0}, k2x{"2x", 0.25, 4}, k4x{"4x", 0.5, 5}, k16x{"16x", 1.0, 5};

using Audio = std::vector<std::vector<double>>;

// Equal sample for sample; otherwise where they differ most.
inline testing::AssertionResult BitIdentical(const Audio& a, const Audio& b) {
  if (a == b) return testing::AssertionSuccess();
  const tohost::RenderDifference d = tohost::CompareRenders(a, b);
  if (!d.sameShape) return testing::AssertionFailure() << "renders of different lengths";
  return testing::AssertionFailure() << "largest difference " << d.largest << " (channel " << d.channel << ", frame "
                                     << d.frame << ")";
}

} // namespace determinism
