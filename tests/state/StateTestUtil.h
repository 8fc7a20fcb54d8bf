#pragma once
// Shared helpers for the state, preset and message tests: a plug-in on the in-process wrapper
// with a manual timer, and a snapshot of everything a failed read must leave untouched.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TarvicOrvantis.h"

namespace state_test {

inline std::unique_ptr<TarvicOrvantis> MakePlug() {
  iplug::InstanceInfo info;
  info.mManualTimer = true;
  return std::make_unique<TarvicOrvantis>(info);
}

inline uint64_t Bits(double v) {
  uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Parameters, slots and the current index.
struct Snapshot {
  std::vector<uint64_t> values;
  std::vector<std::string> names;
  std::vector<bool> initialized;
  std::vector<std::vector<uint8_t>> contents;
  int current = -1;

  bool operator==(const Snapshot& o) const {
    return values == o.values && names == o.names && initialized == o.initialized && contents == o.contents &&
           current == o.current;
  }
};

inline Snapshot Take(const TarvicOrvantis& p) {
  Snapshot s;
  for (int i = 0; i < p.NParams(); ++i) s.values.push_back(Bits(p.GetParam(i)->Value()));
  for (int i = 0; i < p.NPresets(); ++i) {
    const iplug::IPreset* preset = p.GetPreset(i);
    s.names.push_back(preset->mName);
    s.initialized.push_back(preset->mInitialized);
    s.contents.emplace_back(preset->mChunk.GetData(), preset->mChunk.GetData() + preset->mChunk.Size());
  }
  s.current = p.GetCurrentPresetIdx();
  return s;
}

// A chunk holding a length-prefixed text, as the state writer lays it out.
inline iplug::IByteChunk StateChunk(const std::string& text) {
  iplug::IByteChunk c;
  const int32_t n = static_cast<int32_t>(text.size());
  c.Put(&n);
  c.PutBytes(text.data(), n);
  return c;
}

inline std::string ChunkText(const iplug::IByteChunk& c, int from = 0) {
  return std::string(reinterpret_cast<const char*>(c.GetData()) + from, static_cast<size_t>(c.Size() - from));
}

// The engine's input gain after OnParamChange has seen a value in dB: proof of an announcement,
// since IParam::Set alone does not notify.
inline double EngineGainFor(double dB) { return std::exp(dB * 0.1151292546497); }

} // namespace state_test
