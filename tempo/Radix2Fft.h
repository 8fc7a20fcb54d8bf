#pragma once

#include <complex>
#include <vector>

// Complex discrete Fourier transform of a power-of-two length, unscaled: forward with the
// exponent -2 pi i k n / N, inverse with +2 pi i k n / N. Its twiddle factors come from
// pmath, so every platform gets the same bits (kissfft takes its own from the C library's
// complex exponential, whose last bits differ between platforms).
//
// Threading: Init and Release allocate or free; Forward and Inverse never allocate, only read
// the tables, and may run on any thread.
class Radix2Fft
{
public:
  using Complex = std::complex<double>;

  static bool IsPowerOfTwo(int n) { return n >= 1 && (n & (n - 1)) == 0; }
  // e^(-2 pi i k / n), the forward transform's twiddle factor, from pmath.
  static Complex Twiddle(int k, int n);

  // Tables for `points` points, a power of two; any other count leaves the transform empty.
  void Init(int points);
  void Release();
  // 0 when empty.
  int Points() const { return static_cast<int>(mBitReverse.size()); }

  // `in` and `out` hold Points() values each and do not overlap.
  void Forward(const Complex* in, Complex* out) const;
  void Inverse(const Complex* in, Complex* out) const;

private:
  template <bool kInverse>
  void Transform(const Complex* in, Complex* out) const;

  std::vector<int> mBitReverse;
  // Twiddle(k, N) for k < N / 2, its real and imaginary parts apart, the imaginary parts also
  // negated: read as plain doubles, the butterfly never waits for a value packed through
  // memory, which made it six times slower, and never negates one itself.
  std::vector<double> mCos;
  std::vector<double> mSin;
  std::vector<double> mNegSin;
};
