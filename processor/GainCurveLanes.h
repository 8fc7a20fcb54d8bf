#pragma once

#include "GainCurve.h"

namespace compressor
{
// Turns count followed levels into linear gains in place, as many at a time as the processor's
// vector unit holds (four lanes where the CPU has AVX, else two): the level in dB, the quadratic
// knee strictly inside (lower, upper) when there is a knee, else the straight line clipped at
// 0 dB, back to linear, evaluated in the same order as the plain formula.
void ComputeGains(const GainCurve& curve, double* values, int count);
} // namespace compressor
