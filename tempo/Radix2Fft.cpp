#include "Radix2Fft.h"

#include "PortableMath.h"

Radix2Fft::Complex Radix2Fft::Twiddle(int k, int n)
{
  const double angle = -2.0 * 3.14159265358979323846 * static_cast<double>(k) / static_cast<double>(n);
  return Complex(pmath::Cos(angle), pmath::Sin(angle));
}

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
  mCos.assign(static_cast<size_t>(points / 2), 0.0);
  mSin.assign(static_cast<size_t>(points / 2), 0.0);
  mNegSin.assign(static_cast<size_t>(points / 2), 0.0);
  for (int k = 0; k < points / 2; ++k)
  {
    const Complex w = Twiddle(k, points);
    mCos[static_cast<size_t>(k)] = w.real();
    mSin[static_cast<size_t>(k)] = w.imag();
    mNegSin[static_cast<size_t>(k)] = -w.imag();
  }
}

void Radix2Fft::Release()
{
  std::vector<int>().swap(mBitReverse);
  std::vector<double>().swap(mCos);
  std::vector<double>().swap(mSin);
  std::vector<double>().swap(mNegSin);
}

template <bool kInverse>
void Radix2Fft::Transform(const Complex* in, Complex* out) const
{
  const int points = Points();
  for (int j = 0; j < points; ++j)
    out[mBitReverse[static_cast<size_t>(j)]] = in[j];
  // The butterflies on the interleaved real and imaginary parts (the layout std::complex
  // guarantees), each product written out: the complex product's checks for infinities would
  // cost more than the butterfly. The inverse turns with the conjugate twiddles: the same
  // products with the sine's sign turned, which rounds alike, and no negation per butterfly.
  //
  // Both parts of the turned value are a difference: xr wi + xi wr is written xi wr - xr (-wi),
  // the same bits (negation is exact and a - (-b) is a + b). A subtraction beside an addition
  // is what GCC 12's vectoriser pairs into an add-subtract, into which it then fuses the
  // products whatever -ffp-contract says (vfmaddsub once FMA is there); two subtractions stay
  // a plain multiply and subtract.
  double* const data = reinterpret_cast<double*>(out);
  const double* const cosines = mCos.data();
  const double* const realSines = kInverse ? mNegSin.data() : mSin.data();
  const double* const imagSines = kInverse ? mSin.data() : mNegSin.data();
  for (int length = 2; length <= points; length *= 2)
  {
    const int half = length / 2;
    const int step = points / length;
    for (int start = 0; start < points; start += length)
    {
      double* const upper = data + 2 * start;
      double* const lower = data + 2 * (start + half);
      for (int j = 0; j < half; ++j)
      {
        const double wr = cosines[j * step];
        const double xr = lower[2 * j];
        const double xi = lower[2 * j + 1];
        const double vr = xr * wr - xi * realSines[j * step];
        const double vi = xi * wr - xr * imagSines[j * step];
        const double ur = upper[2 * j];
        const double ui = upper[2 * j + 1];
        upper[2 * j] = ur + vr;
        upper[2 * j + 1] = ui + vi;
        lower[2 * j] = ur - vr;
        lower[2 * j + 1] = ui - vi;
      }
    }
  }
}

void Radix2Fft::Forward(const Complex* in, Complex* out) const { Transform<false>(in, out); }

void Radix2Fft::Inverse(const Complex* in, Complex* out) const { Transform<true>(in, out); }
