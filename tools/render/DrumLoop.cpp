/*
 * Builds the loop additively in a zeroed stereo buffer sized for bars * 4 beats: each beat gets a
 * kick or a snare, a closed hat on the beat and another hat half a beat later, and each hit adds
 * its decaying sound until its length or the buffer's end. The whole loop is then scaled to its
 * peak. One Noise feeds the snare and both hats, so the order of the calls fixes which noise each
 * hit gets, and reordering them changes the samples.
 */
#include "DrumLoop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace render {

namespace {

// A small deterministic noise source (xorshift).
struct Noise {
  uint32_t state = 0x12345678u;
  float Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // The state divided by 2^31 runs from 0 to just under 2, so subtracting 1 gives values in [-1,
    // 1).
    return static_cast<float>(state) / 2147483648.0f - 1.0f;
  }
};

void AddKick(std::vector<std::vector<float>>& out, size_t start, double sr) {
  const size_t len = static_cast<size_t>(0.35 * sr);
  double phase = 0.0;
  // A hit that starts near the end is cut off at the buffer's last frame instead of writing past
  // it.
  for (size_t i = 0; i < len && start + i < out[0].size(); ++i) {
    const double t = static_cast<double>(i) / sr;
    const double freq = 50.0 + 110.0 * std::exp(-t * 30.0); // pitch drop
    // The phase is summed step by step rather than taken as freq * t, so the falling pitch stays
    // continuous.
    phase += 2.0 * M_PI * freq / sr;
    const float v = static_cast<float>(0.9 * std::exp(-t * 9.0) * std::sin(phase));
    out[0][start + i] += v;
    out[1][start + i] += v;
  }
}

void AddSnare(std::vector<std::vector<float>>& out, size_t start, double sr, Noise& noise) {
  const size_t len = static_cast<size_t>(0.25 * sr);
  for (size_t i = 0; i < len && start + i < out[0].size(); ++i) {
    const double t = static_cast<double>(i) / sr;
    const double tone = 0.3 * std::exp(-t * 25.0) * std::sin(2.0 * M_PI * 185.0 * t);
    const double env = 0.45 * std::exp(-t * 18.0);
    out[0][start + i] += static_cast<float>(tone + env * noise.Next());
    out[1][start + i] += static_cast<float>(tone + env * noise.Next());
  }
}

void AddHat(std::vector<std::vector<float>>& out, size_t start, double sr, Noise& noise, bool open) {
  const size_t len = static_cast<size_t>((open ? 0.18 : 0.05) * sr);
  float previous = 0.f;
  for (size_t i = 0; i < len && start + i < out[0].size(); ++i) {
    const double t = static_cast<double>(i) / sr;
    const float n = noise.Next();
    const float bright = n - previous; // first difference: a crude high-pass
    previous = n;
    const float v = static_cast<float>(0.12 * std::exp(-t * (open ? 15.0 : 70.0))) * bright;
    out[0][start + i] += 0.7f * v;
    out[1][start + i] += v;
  }
}

} // namespace

std::vector<std::vector<float>> SynthesiseDrumLoop(const DrumLoopSpec& spec) {
  const double sr = spec.sampleRate;
  // The beat length in frames: at 120 BPM and 48000 Hz it is 0.5 s, or 24000 frames, so 8 bars of
  // 32 beats come to 768000 frames.
  const double beat = 60.0 / spec.tempo * sr;
  const int beats = spec.bars * 4;
  const size_t frames = static_cast<size_t>(std::ceil(beats * beat));
  std::vector<std::vector<float>> out(2, std::vector<float>(frames, 0.f));
  Noise noise;
  for (int b = 0; b < beats; ++b) {
    const size_t at = static_cast<size_t>(std::llround(b * beat));
    // Counting b from 0, even beats (1 and 3 of a bar) take the kick and odd beats (2 and 4) take
    // the snare.
    if (b % 2 == 0) AddKick(out, at, sr);
    else AddSnare(out, at, sr, noise);
    AddHat(out, at, sr, noise, false);
    // The off-beat hat is open only after the fourth beat of each bar (b % 4 == 3).
    AddHat(out, static_cast<size_t>(std::llround((b + 0.5) * beat)), sr, noise, b % 4 == 3);
  }
  // Peaks at -3 dBFS, so the loop never clips on its own.
  float peak = 0.f;
  for (const auto& ch : out)
    for (float x : ch) peak = std::max(peak, std::fabs(x));
  // Skipped for an all-silent buffer, such as bars = 0, so there is no division by zero. With a
  // peak of 1.2, every sample is multiplied by about 0.59.
  if (peak > 0.f)
    for (auto& ch : out)
      for (float& x : ch) x *= 0.7079f / peak;
  return out;
}

} // namespace render
