#include "Radix2Fft.h"

#include "PortableMath.h"

void Radix2Fft::Init(int points)
{
  Release();
  if (!IsPowerOfTwo(points))
    return;
  int bits = 0;
  while ((1 << bits) < points)
    ++bits;
  mBitReverse.assign(static_cast<size_t>(points), 0);
  for (int j = 0; j < points; ++j)
  {
    int r = 0;
    for (int b = 0; b < bits; ++b)
      r |= ((j >> b) & 1) << (bits - 1 - b);
    mBitReverse[static_cast<size_t>(j)] = r;
  }
  mTwiddles.assign(static_cast<size_t>(points / 2), Complex());
  for (int k = 0; k < points / 2; ++k)
  {
    const double angle = -2.0 * 3.14159265358979323846 * static_cast<double>(k) / static_cast<double>(points);
    mTwiddles[static_cast<size_t>(k)] = Complex(pmath::Cos(angle), pmath::Sin(angle));
  }
}

void Radix2Fft::Release()
{
  std::vector<int>().swap(mBitReverse);
  std::vector<Complex>().swap(mTwiddles);
}

template <bool kInverse>
void Radix2Fft::Transform(const Complex* in, Complex* out) const
{
  const int points = Points();
  for (int j = 0; j < points; ++j)
    out[mBitReverse[static_cast<size_t>(j)]] = in[j];
  for (int length = 2; length <= points; length *= 2)
  {
    const int half = length / 2;
    const int step = points / length;
    for (int start = 0; start < points; start += length)
      for (int j = 0; j < half; ++j)
      {
        // Written out in reals: the complex product's checks for infinities cost more here
        // than the butterfly itself. The inverse turns with the conjugate twiddle.
        const Complex w = mTwiddles[static_cast<size_t>(j * step)];
        const double wr = w.real();
        const double wi = kInverse ? -w.imag() : w.imag();
        const Complex x = out[start + j + half];
        const Complex v(x.real() * wr - x.imag() * wi, x.real() * wi + x.imag() * wr);
        const Complex u = out[start + j];
        out[start + j] = Complex(u.real() + v.real(), u.imag() + v.imag());
        out[start + j + half] = Complex(u.real() - v.real(), u.imag() - v.imag());
      }
  }
}

void Radix2Fft::Forward(const Complex* in, Complex* out) const { Transform<false>(in, out); }

void Radix2Fft::Inverse(const Complex* in, Complex* out) const { Transform<true>(in, out); }
