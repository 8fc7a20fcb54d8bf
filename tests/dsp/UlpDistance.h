#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Distance in representable doubles between two finite values (any signs; +0 and -0 are 0
// apart).
inline double UlpDistance(double a, double b)
{
  std::int64_t ia, ib;
  std::memcpy(&ia, &a, sizeof a);
  std::memcpy(&ib, &b, sizeof b);
  if (ia < 0)
    ia = std::numeric_limits<std::int64_t>::min() - ia;
  if (ib < 0)
    ib = std::numeric_limits<std::int64_t>::min() - ib;
  return std::fabs(static_cast<double>(ia - ib));
}
