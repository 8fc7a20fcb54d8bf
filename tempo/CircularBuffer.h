#pragma once

#include <vector>

// Fixed-length history. Logical index 0 is the oldest entry; a push overwrites it and the
// next oldest becomes index 0.
struct CircularBuffer
{
  std::vector<double> samples;
  int writePos = 0;

  int Size() const { return static_cast<int>(samples.size()); }

  // Allocates; new entries are 0.
  void Resize(int n)
  {
    samples.resize(static_cast<size_t>(n), 0.0);
    writePos = 0;
  }

  void Push(double x)
  {
    samples[writePos] = x;
    if (++writePos == Size())
      writePos = 0;
  }

  int Physical(int logical) const
  {
#if defined(_GLIBCXX_ASSERTIONS) || !defined(NDEBUG)
    // A logical index outside the history would wrap silently into valid memory.
    if (logical < 0 || logical >= Size())
      __builtin_trap();
#endif
    const int i = writePos + logical;
    return i >= Size() ? i - Size() : i;
  }

  double& operator[](int logical) { return samples[Physical(logical)]; }
  double operator[](int logical) const { return samples[Physical(logical)]; }
};
