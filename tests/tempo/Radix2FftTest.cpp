#include "Radix2Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
using Complex = std::complex<double>;

// The direct sum in long double; the angle's index is taken modulo n first, so the reference
// never needs a large argument.
std::vector<Complex> DirectTransform(const std::vector<Complex>& in, bool inverse)
{
  const size_t n = in.size();
  const long double pi = 3.141592653589793238462643383279503L;
  std::vector<Complex> out(n);
  for (size_t k = 0; k < n; ++k)
  {
    long double re = 0.0L, im = 0.0L;
    for (size_t j = 0; j < n; ++j)
    {
      const long double angle = (inverse ? 2.0L : -2.0L) * pi * static_cast<long double>((j * k) % n) / n;
      const long double c = std::cos(angle), s = std::sin(angle);
      re += in[j].real() * c - in[j].imag() * s;
      im += in[j].real() * s + in[j].imag() * c;
    }
    out[k] = Complex(static_cast<double>(re), static_cast<double>(im));
  }
  return out;
}
} // namespace

TEST(Radix2Fft, ForwardAndInverseMatchTheDirectTransform)
{
  for (int n : {1, 2, 8, 64, 512})
  {
    std::vector<Complex> in(static_cast<size_t>(n));
    double scale = 0.0;
    for (int j = 0; j < n; ++j)
    {
      in[static_cast<size_t>(j)] = Complex(std::sin(0.37 * j) + 0.25, std::cos(1.3 * j * j) - 0.5);
      scale += std::abs(in[static_cast<size_t>(j)]);
    }
    Radix2Fft fft;
    fft.Init(n);
    ASSERT_EQ(fft.Points(), n);
    for (bool inverse : {false, true})
    {
      std::vector<Complex> out(static_cast<size_t>(n));
      if (inverse)
        fft.Inverse(in.data(), out.data());
      else
        fft.Forward(in.data(), out.data());
      const std::vector<Complex> expected = DirectTransform(in, inverse);
      for (int k = 0; k < n; ++k)
        ASSERT_LE(std::abs(out[static_cast<size_t>(k)] - expected[static_cast<size_t>(k)]), 1e-13 * scale)
            << n << " points, bin " << k << (inverse ? ", inverse" : ", forward");
    }
  }
}

TEST(Radix2Fft, OtherSizesLeaveItEmpty)
{
  Radix2Fft fft;
  fft.Init(8);
  for (int n : {0, -4, 3, 6, 100})
  {
    fft.Init(n);
    EXPECT_EQ(fft.Points(), 0) << n;
  }
}
