// to_wav_compare A.wav B.wav TOLERANCE: compares two renders sample by sample. Prints the largest
// difference and where it is; exits 0 when both have the same channels, length and rate and no
// sample differs by more than TOLERANCE, else 1 (2 for unreadable files or arguments).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AudioFile.h"
#include "RenderDifference.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: to_wav_compare A.wav B.wav TOLERANCE\n");
    return 2;
  }
  std::vector<std::vector<float>> a, b;
  double rateA = 0, rateB = 0;
  std::string error;
  if (!ReadWav(argv[1], a, rateA, error) || !ReadWav(argv[2], b, rateB, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  const double tolerance = std::atof(argv[3]);
  const tohost::RenderDifference d = tohost::CompareRenders(a, b);
  if (rateA != rateB || !d.sameShape) {
    std::printf("differ in shape: %zu x %zu at %g Hz against %zu x %zu at %g Hz\n", a.size(), a[0].size(), rateA,
                b.size(), b[0].size(), rateB);
    return 1;
  }
  double peak = 0.0;
  for (const auto& channel : a)
    for (float x : channel) peak = std::fmax(peak, std::fabs(static_cast<double>(x)));
  std::printf("%zu frames, peak %.6f, largest difference %.3g (channel %zu, frame %zu)\n", a[0].size(), peak,
              d.largest, d.channel, d.frame);
  return d.largest <= tolerance ? 0 : 1;
}
