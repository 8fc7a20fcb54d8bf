#pragma once
// Where two renders of the same audio differ most, for the hosts of our own (the WAV comparer
// and the tests' render checks).
#include <cmath>
#include <cstddef>
#include <vector>

namespace tohost {

struct RenderDifference {
  bool sameShape = true;
  double largest = 0.0;  // infinite where only one of the two samples is a number
  size_t channel = 0;
  size_t frame = 0;
};

template <class T>
RenderDifference CompareRenders(const std::vector<std::vector<T>>& a, const std::vector<std::vector<T>>& b) {
  RenderDifference d;
  d.sameShape = a.size() == b.size();
  for (size_t c = 0; d.sameShape && c < a.size(); ++c) d.sameShape = a[c].size() == b[c].size();
  if (!d.sameShape) return d;
  for (size_t c = 0; c < a.size(); ++c)
    for (size_t i = 0; i < a[c].size(); ++i) {
      const double x = std::fabs(static_cast<double>(a[c][i]) - static_cast<double>(b[c][i]));
      if (x > d.largest || std::isnan(x)) {
        d.largest = std::isnan(x) ? INFINITY : x;
        d.channel = c;
        d.frame = i;
      }
    }
  return d;
}

} // namespace tohost
