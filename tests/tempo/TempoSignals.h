#pragma once

// Synthetic test material for the tempo detector: click tracks and a simple drum pattern,
// generated deterministically so every run hears the same audio.

#include <cmath>
#include <cstdint>
#include <vector>

namespace tempotest
{
// Small deterministic noise source (xorshift), uniform in [-1, 1).
class Noise
{
public:
  explicit Noise(uint32_t seed) : mState(seed ? seed : 1u) {}
  double Next()
  {
    mState ^= mState << 13;
    mState ^= mState >> 17;
    mState ^= mState << 5;
    return mState * (2.0 / 4294967296.0) - 1.0;
  }

private:
  uint32_t mState;
};

inline constexpr double kTwoPi = 6.283185307179586;

// A 1 kHz click of 10 ms with a fast exponential decay on every beat.
inline std::vector<double> ClickTrack(double bpm, int sampleRate, double seconds)
{
  std::vector<double> out(static_cast<size_t>(seconds * sampleRate), 0.0);
  const double beat = 60.0 / bpm * sampleRate;
  const int clickLength = sampleRate / 100;
  for (double t = 0.0; t < out.size(); t += beat)
  {
    const size_t start = static_cast<size_t>(std::lround(t));
    for (int i = 0; i < clickLength && start + i < out.size(); ++i)
      out[start + i] += 0.8 * std::exp(-i / (0.002 * sampleRate)) * std::sin(kTwoPi * 1000.0 * i / sampleRate);
  }
  return out;
}

// Kick on beats 1 and 3, snare on 2 and 4, closed hat on every eighth note.
inline std::vector<double> DrumPattern(double bpm, int sampleRate, double seconds)
{
  std::vector<double> out(static_cast<size_t>(seconds * sampleRate), 0.0);
  const double eighth = 30.0 / bpm * sampleRate;
  Noise noise(12345u);
  auto add = [&](size_t start, int length, auto&& voice) {
    for (int i = 0; i < length && start + i < out.size(); ++i)
      out[start + i] += voice(i);
  };
  int step = 0;
  for (double t = 0.0; t < out.size(); t += eighth, ++step)
  {
    const size_t start = static_cast<size_t>(std::lround(t));
    if (step % 4 == 0)
    {
      double phase = 0.0;
      add(start, sampleRate / 4, [&](int i) {
        const double f = 50.0 + 100.0 * std::exp(-i / (0.03 * sampleRate));
        phase += kTwoPi * f / sampleRate;
        return 0.9 * std::exp(-i / (0.08 * sampleRate)) * std::sin(phase);
      });
    }
    else if (step % 4 == 2)
    {
      add(start, sampleRate / 5, [&](int i) {
        const double env = std::exp(-i / (0.05 * sampleRate));
        return env * (0.4 * noise.Next() + 0.3 * std::sin(kTwoPi * 190.0 * i / sampleRate));
      });
    }
    double previous = 0.0;
    add(start, sampleRate / 25, [&](int i) {
      const double white = noise.Next();
      const double high = white - previous; // first difference: a crude high-pass
      previous = white;
      return 0.15 * std::exp(-i / (0.008 * sampleRate)) * high;
    });
  }
  return out;
}
} // namespace tempotest
