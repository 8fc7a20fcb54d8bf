#pragma once

#include <cmath>

// The 2x stages of the half-band oversampler: polyphase IIR half-band filters made of two
// branches of first-order all-pass sections. Section k uses coefficient k; branch A holds the
// even sections, branch B the odd ones, each in increasing order. One all-pass step is
//   v = (u - y[k]) x c[k] + x[k];  x[k] = u;  y[k] = v
// evaluated exactly in that order (difference, product, sum).
//
// ProcessLanes runs the same filter type of up to four channels at once on vector registers
// (one lane per channel). It keeps the state in registers and uses that x[k] of a section past
// the first two always equals y[k - 2] (the output of the section before it on the branch),
// so the results and the stored state are bit-identical to ProcessSample.

namespace halfband
{
template <int L>
struct Lanes;
template <>
struct Lanes<1>
{
  using V = double;
};
template <>
struct Lanes<2>
{
  typedef double V __attribute__((vector_size(16)));
};
template <>
struct Lanes<4>
{
  typedef double V __attribute__((vector_size(32)));
};

inline void SetLane(double& v, int, double x) { v = x; }
inline double GetLane(const double& v, int) { return v; }
template <class V>
inline void SetLane(V& v, int lane, double x) { v[lane] = x; }
template <class V>
inline double GetLane(const V& v, int lane) { return v[lane]; }

// One value for every lane.
template <class V>
inline void Broadcast(V& v, double x) { v = V{} + x; }
inline void Broadcast(double& v, double x) { v = x; }

// A state value that is NaN or infinite would stay in the filter for good (every later
// sample reads it); it restarts from 0. Finite values are untouched.
template <int N>
inline void SanitizeState(double (&x)[N], double (&y)[N])
{
  for (int k = 0; k < N; ++k)
  {
    if (!std::isfinite(x[k]))
      x[k] = 0.0;
    if (!std::isfinite(y[k]))
      y[k] = 0.0;
  }
}

// Shared part of both directions: coefficients and state of N sections.
template <int N>
class AllPassSections
{
public:
  static_assert(N >= 2, "a half-band stage needs both branches");
  static constexpr int kNumCoefs = N;

  void SetCoefficients(const double* coefs)
  {
    for (int k = 0; k < N; ++k)
      mCoefs[k] = coefs[k];
  }

  void ClearBuffers()
  {
    for (int k = 0; k < N; ++k)
      mX[k] = mY[k] = 0.0;
  }

  const double* Coefs() const { return mCoefs; }
  const double* X() const { return mX; }
  const double* Y() const { return mY; }

protected:
  // Runs value u through the sections first, first + 2, ... in place.
  double Branch(double u, int first)
  {
    for (int k = first; k < N; k += 2)
    {
      const double v = (u - mY[k]) * mCoefs[k] + mX[k];
      mX[k] = u;
      mY[k] = v;
      u = v;
    }
    return u;
  }

  // Loads lane `lane` of the register state from this filter.
  template <class V>
  void LoadState(V (&y)[N], V& x0, V& x1, int lane) const
  {
    for (int k = 0; k < N; ++k)
      SetLane(y[k], lane, mY[k]);
    SetLane(x0, lane, mX[0]);
    SetLane(x1, lane, mX[1]);
  }

  // Stores lane `lane` of the register state back into this filter.
  template <class V>
  void StoreState(const V (&y)[N], const V& x0, const V& x1, int lane)
  {
    for (int k = 0; k < N; ++k)
      mY[k] = GetLane(y[k], lane);
    mX[0] = GetLane(x0, lane);
    mX[1] = GetLane(x1, lane);
    for (int k = 2; k < N; ++k)
      mX[k] = mY[k - 2];
    SanitizeState(mX, mY);
  }

  // One step of both branches on register state: a through the even sections, b through the
  // odd ones; x0 and x1 are the inputs the first two sections received last.
  template <class V>
  static void StepBranches(V& a, V& b, V (&y)[N], const V& x0, const V& x1, const V (&c)[N])
  {
    V prevA = x0;
#pragma GCC unroll 16
    for (int k = 0; k < N; k += 2)
    {
      const V v = (a - y[k]) * c[k] + prevA;
      prevA = y[k];
      y[k] = v;
      a = v;
    }
    V prevB = x1;
#pragma GCC unroll 16
    for (int k = 1; k < N; k += 2)
    {
      const V v = (b - y[k]) * c[k] + prevB;
      prevB = y[k];
      y[k] = v;
      b = v;
    }
  }

  double mCoefs[N] = {};
  double mX[N] = {};
  double mY[N] = {};
};
} // namespace halfband

// Upsampler: one input sample gives two output samples (branch A's, then branch B's).
template <int N>
class HalfBandUpsampler2x : public halfband::AllPassSections<N>
{
  using Base = halfband::AllPassSections<N>;

public:
  void ProcessSample(double input, double* output)
  {
    output[0] = this->Branch(input, 0);
    output[1] = this->Branch(input, 1);
    halfband::SanitizeState(this->mX, this->mY);
  }

  // n inputs to 2n outputs: outputs 2i and 2i + 1 come from input i.
  void ProcessSamples(const double* input, double* output, int n)
  {
    HalfBandUpsampler2x* self = this;
    ProcessLanes<1>(&self, &input, &output, n);
  }

  // Filters channel l of `input` with filters[l] into channel l of `output`, l < L.
  template <int L>
  static void ProcessLanes(HalfBandUpsampler2x* const* filters, const double* const* input,
                           double* const* output, int n)
  {
    using V = typename halfband::Lanes<L>::V;
    V y[N], c[N], last, unused;
    for (int k = 0; k < N; ++k)
      halfband::Broadcast(c[k], filters[0]->mCoefs[k]);
    for (int l = 0; l < L; ++l)
      filters[l]->LoadState(y, last, unused, l);

    for (int i = 0; i < n; ++i)
    {
      V u;
#pragma GCC unroll 4
      for (int l = 0; l < L; ++l)
        halfband::SetLane(u, l, input[l][i]);
      V a = u, b = u;
      Base::StepBranches(a, b, y, last, last, c);
      last = u;
#pragma GCC unroll 4
      for (int l = 0; l < L; ++l)
      {
        output[l][2 * i] = halfband::GetLane(a, l);
        output[l][2 * i + 1] = halfband::GetLane(b, l);
      }
    }

    for (int l = 0; l < L; ++l)
      filters[l]->StoreState(y, last, last, l);
  }
};

// Downsampler: two input samples (earlier p, later q) give one output sample:
// (A(q) + B(p)) x 0.5.
template <int N>
class HalfBandDownsampler2x : public halfband::AllPassSections<N>
{
  using Base = halfband::AllPassSections<N>;

public:
  double ProcessSample(double earlier, double later)
  {
    const double a = this->Branch(later, 0);
    const double b = this->Branch(earlier, 1);
    halfband::SanitizeState(this->mX, this->mY);
    return (a + b) * 0.5;
  }

  // 2n inputs to n outputs: output i comes from inputs 2i and 2i + 1.
  void ProcessSamples(const double* input, double* output, int n)
  {
    HalfBandDownsampler2x* self = this;
    ProcessLanes<1>(&self, &input, &output, n);
  }

  template <int L>
  static void ProcessLanes(HalfBandDownsampler2x* const* filters, const double* const* input,
                           double* const* output, int n)
  {
    using V = typename halfband::Lanes<L>::V;
    V y[N], c[N], lastLater, lastEarlier;
    for (int k = 0; k < N; ++k)
      halfband::Broadcast(c[k], filters[0]->mCoefs[k]);
    for (int l = 0; l < L; ++l)
      filters[l]->LoadState(y, lastLater, lastEarlier, l);

    for (int i = 0; i < n; ++i)
    {
      V p, q;
#pragma GCC unroll 4
      for (int l = 0; l < L; ++l)
      {
        halfband::SetLane(p, l, input[l][2 * i]);
        halfband::SetLane(q, l, input[l][2 * i + 1]);
      }
      V a = q, b = p;
      Base::StepBranches(a, b, y, lastLater, lastEarlier, c);
      lastLater = q;
      lastEarlier = p;
      const V out = (a + b) * 0.5;
#pragma GCC unroll 4
      for (int l = 0; l < L; ++l)
        output[l][i] = halfband::GetLane(out, l);
    }

    for (int l = 0; l < L; ++l)
      filters[l]->StoreState(y, lastLater, lastEarlier, l);
  }
};
