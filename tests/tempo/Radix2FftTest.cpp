#include "Radix2Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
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

// FNV-1a over the bits of the transform of `n` points drawn exactly (53 random bits each, no
// library function involved), so every platform starts from the same input.
std::uint64_t TransformHash(int n, bool inverse)
{
  std::mt19937_64 rng(static_cast<std::uint64_t>(n));
  auto draw = [&rng] { return static_cast<double>(rng() >> 11) * 0x1p-52 - 1.0; };
  std::vector<Complex> in(static_cast<size_t>(n));
  for (Complex& x : in)
  {
    const double re = draw();
    x = Complex(re, draw());
  }
  Radix2Fft fft;
  fft.Init(n);
  std::vector<Complex> out(static_cast<size_t>(n));
  if (inverse)
    fft.Inverse(in.data(), out.data());
  else
    fft.Forward(in.data(), out.data());
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const Complex& x : out)
  {
    for (double part : {x.real(), x.imag()})
    {
      std::uint64_t bits;
      std::memcpy(&bits, &part, sizeof bits);
      for (int b = 0; b < 8; ++b)
        hash = (hash ^ ((bits >> (8 * b)) & 0xff)) * 0x100000001b3ULL;
    }
  }
  return hash;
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

// The detected tempo rests on these bits. The numbers are the Linux build's; the Windows build
// under wine and builds for newer processors must match them. A build that fuses the
// butterfly's multiply and add (which rounds once instead of twice) fails here.
TEST(Radix2Fft, GivesTheSameBitsOnEveryPlatform)
{
  struct Case
  {
    int points;
    bool inverse;
    std::uint64_t expected;
  };
  const Case cases[] = {
      {8, false, 0xdf2727cd2aa0a0bfULL},
      {8, true, 0x73abec0c8f9d0982ULL},
      {512, false, 0xe29ef914f4069bb6ULL},
      {512, true, 0xf48084d174376484ULL},
      {4096, false, 0x96ee0a651a93c13eULL},
      {4096, true, 0xb3e44b49338f2976ULL},
  };
  for (const Case& c : cases)
  {
    const std::uint64_t hash = TransformHash(c.points, c.inverse);
    EXPECT_EQ(hash, c.expected) << c.points << (c.inverse ? " points, inverse" : " points, forward") << std::hex
                                << ": 0x" << hash;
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
