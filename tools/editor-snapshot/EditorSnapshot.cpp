// editor-snapshot: renders the editor of a default plug-in instance into a PNG.
//
//   editor-snapshot <out.png> [--scale S] [--signal]
//
// --scale draws at a scale between 0.5 and 2 (the window is 800 x 600 times S pixels).
// --signal plays one second of a 440 Hz sine at -6 dBFS through the instance first, with the
// timer ticking and frames drawn as in a host, so the meters and read-outs show something.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "IGraphics.h"
#include "TarvicOrvantis.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: editor-snapshot <out.png> [--scale S] [--signal]\n");
  return 2;
}

void PlaySine(TarvicOrvantis& plug, iplug::igraphics::IGraphics& g) {
  constexpr int kBlock = 512;
  std::vector<double> in(4 * kBlock, 0.0), out(2 * kBlock, 0.0);
  double* ins[4] = {in.data(), in.data() + kBlock, in.data() + 2 * kBlock, in.data() + 3 * kBlock};
  double* outs[2] = {out.data(), out.data() + kBlock};
  long n = 0;
  const double sr = plug.SampleRate();
  for (int b = 0; b < static_cast<int>(sr / kBlock); ++b) {
    for (int i = 0; i < kBlock; ++i, ++n) ins[0][i] = ins[1][i] = 0.5 * std::sin(2.0 * M_PI * 440.0 * n / sr);
    plug.ProcessBlock(ins, outs, kBlock);
    // About one timer tick (20 ms) and one drawn frame per two blocks.
    if (b % 2 == 0) {
      plug.HandleUITimer();
      g.OnFrame();
    }
  }
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const char* out = argv[1];
  float scale = 1.f;
  bool signal = false;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--scale") && i + 1 < argc) scale = std::strtof(argv[++i], nullptr);
    else if (!std::strcmp(argv[i], "--signal")) signal = true;
    else return Usage();
  }
  if (!std::isfinite(scale) || scale <= 0.f) return Usage();

  iplug::InstanceInfo info;
  info.mManualTimer = true;
  TarvicOrvantis plug(info);
  plug.InitialiseParams();
  plug.SetupProcessing(48000, 512);
  plug.SetHostTempo(120.0);
  iplug::igraphics::IGraphics* g = plug.OpenHeadless();
  if (!g) {
    std::fprintf(stderr, "editor-snapshot: the plug-in has no editor\n");
    return 1;
  }
  g->SetScale(scale);
  if (signal) PlaySine(plug, *g);
  plug.HandleUITimer();
  g->OnFrame();
  if (!g->WritePNG(out)) {
    std::fprintf(stderr, "editor-snapshot: cannot write %s\n", out);
    return 1;
  }
  std::printf("%s: %d x %d pixels at scale %.2f\n", out, g->WindowWidth(), g->WindowHeight(), g->GetDrawScale());
  return 0;
}
