/*
 * Fills the shared FastLog table once: for each cell, its centre, that centre's reciprocal and its
 * natural log, which Split and CellReciprocal read.
 */
#include "FastLog.h"

#include "PortableMath.h"

namespace compressor
{
FastLog::FastLog()
{
  for (int i = 0; i < kSize; ++i)
  {
    // The centre's bit pattern sits half a cell's step above the cell's first pattern, so every
    // value in the cell lies within half a cell of it.
    const std::uint64_t centre = kOffset + (static_cast<std::uint64_t>(i) << kShift) +
                                 (std::uint64_t{1} << (kShift - 1));
    double c;
    std::memcpy(&c, &centre, sizeof c);
    mCentre[i] = c;
    mInverse[i] = 1.0 / c;
    mLogCentre[i] = pmath::Log(c);
  }
}

const FastLog gFastLog;
} // namespace compressor
