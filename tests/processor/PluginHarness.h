#pragma once
// Drives one plug-in instance the way a host does, on the in-process wrapper.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "PortableMath.h"
#include "TarvicOrvantis.h"

namespace plugtest {

constexpr double kDbToLinear = 0.1151292546497;
// The plug-in's own conversion, so that gains compare exactly on every platform.
inline double DbToGain(double dB) { return pmath::Exp(dB * kDbToLinear); }

// A new instance after the host's start-up pass and processing set-up, host tempo 120; its
// timer ticks only when a test calls HandleUITimer.
inline std::unique_ptr<TarvicOrvantis> MakePlugin(double sampleRate = 48000.0, int maxBlock = 512) {
  iplug::InstanceInfo info;
  info.mManualTimer = true;
  auto p = std::make_unique<TarvicOrvantis>(info);
  p->InitialiseParams();
  p->SetHostTempo(120.0);
  p->SetupProcessing(sampleRate, maxBlock);
  return p;
}

// Stores a plain value and notifies the plug-in as a host call does.
inline void SetParam(TarvicOrvantis& p, int idx, double plain) {
  iplug::IParam* param = p.GetParam(idx);
  param->Set(param->ClampValue(plain));
  p.OnParamChange(idx, iplug::kHost, -1);
}

// Four input channels (main L, R, sidechain L, R) and two outputs of one length.
struct Buffers {
  std::vector<double> in[4];
  std::vector<double> out[2];
  explicit Buffers(int frames) {
    for (auto& c : in) c.assign(static_cast<size_t>(frames), 0.0);
    for (auto& c : out) c.assign(static_cast<size_t>(frames), 0.0);
  }
  int Frames() const { return static_cast<int>(in[0].size()); }
};

// Runs frames [start, start + n) of the buffers through ProcessBuffers.
inline void Process(TarvicOrvantis& p, Buffers& b, int start, int n) {
  const double* in[4] = {b.in[0].data() + start, b.in[1].data() + start, b.in[2].data() + start,
                         b.in[3].data() + start};
  double* out[2] = {b.out[0].data() + start, b.out[1].data() + start};
  p.ProcessBuffers(in, 4, out, 2, n);
}

// Runs the whole buffers in blocks of `block` frames.
inline void ProcessAll(TarvicOrvantis& p, Buffers& b, int block) {
  for (int start = 0; start < b.Frames(); start += block)
    Process(p, b, start, std::min(block, b.Frames() - start));
}

} // namespace plugtest
