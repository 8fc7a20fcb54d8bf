#pragma once
// What every fuzz target checks after each input: the plug-in is left in a state it could have
// reached by normal use.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "TarvicOrvantis.h"

namespace fuzz {

inline TarvicOrvantis& Plug() {
  static std::unique_ptr<TarvicOrvantis> sPlug = [] {
    iplug::InstanceInfo info;
    info.mManualTimer = true;
    return std::make_unique<TarvicOrvantis>(info);
  }();
  return *sPlug;
}

[[noreturn]] inline void Fail(const char* what, int idx) {
  std::fprintf(stderr, "invariant broken: %s (%d)\n", what, idx);
  std::abort();
}

// Every parameter finite and inside its range, every slot name within its limit, and the
// current state written and read back again.
inline void CheckInvariants(TarvicOrvantis& p) {
  for (int i = 0; i < p.NParams(); ++i) {
    const iplug::IParam* param = p.GetParam(i);
    const double v = param->Value();
    if (!std::isfinite(v) || v < param->Min() || v > param->Max()) Fail("parameter out of range", i);
  }
  for (int s = 0; s < p.NPresets(); ++s)
    if (p.GetPreset(s)->mName.size() > 255) Fail("slot name too long", s);
  if (p.GetCurrentPresetIdx() < 0 || p.GetCurrentPresetIdx() >= p.NPresets()) Fail("current slot", p.GetCurrentPresetIdx());
  iplug::IByteChunk state;
  p.SerializeState(state);
  if (p.UnserializeState(state, 0) != state.Size()) Fail("own state unreadable", state.Size());
}

} // namespace fuzz
