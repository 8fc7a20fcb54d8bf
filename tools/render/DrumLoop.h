#pragma once
// A synthesised stereo drum loop at a known tempo: kick on beats 1 and 3, snare on 2 and 4,
// closed hi-hats on every eighth, with a little stereo spread. The same parameters always give
// the same samples. Peaks are at -3 dBFS.
#include <vector>

namespace render {

struct DrumLoopSpec {
  double sampleRate = 48000.0;
  double tempo = 120.0;
  int bars = 8; // of 4/4
};

// Two channels of frames = bars * 4 beats at the tempo.
std::vector<std::vector<float>> SynthesiseDrumLoop(const DrumLoopSpec& spec);

} // namespace render
