// The main job's picture: the command-line host shows the VST2 plug-in's own editor while the
// last second of a "Detect" render plays, and writes what the window shows. The picture must be
// the editor as that render left it: the settings chosen, the tempo it detected, the input
// level and the gain reduction at the end of the audio.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "TestTempFiles.h"

namespace {

struct Rgb {
  int r, g, b;
};

// A PNG file's pixels.
class Picture {
public:
  explicit Picture(const std::string& path) : mSurface(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Picture() { cairo_surface_destroy(mSurface); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  bool Ok() const { return cairo_surface_status(mSurface) == CAIRO_STATUS_SUCCESS; }
  int Width() const { return cairo_image_surface_get_width(mSurface); }
  int Height() const { return cairo_image_surface_get_height(mSurface); }
  Rgb At(int x, int y) const {
    const unsigned char* row = cairo_image_surface_get_data(mSurface) + y * cairo_image_surface_get_stride(mSurface);
    const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    return {static_cast<int>(p >> 16 & 0xff), static_cast<int>(p >> 8 & 0xff), static_cast<int>(p & 0xff)};
  }
  // Pixels of column x from y0 to y1 brighter than the dark of an unlit meter.
  int LitInColumn(int x, int y0, int y1) const {
    int n = 0;
    for (int y = y0; y <= y1; ++y) n += At(x, y).r > 60 ? 1 : 0;
    return n;
  }
  // Whether the rectangle shows the same pixels in both pictures.
  bool SameIn(const Picture& other, int x0, int y0, int x1, int y1) const {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const Rgb a = At(x, y), b = other.At(x, y);
        if (a.r != b.r || a.g != b.g || a.b != b.b) return false;
      }
    return true;
  }

private:
  cairo_surface_t* mSurface;
};

// One "Detect" render of four bars of the synthesised loop with preset 1 and the given extra
// arguments; returns the picture's path and the tempo the summary reports.
std::string RenderWithPicture(const std::string& name, const std::string& extra, int& tempo) {
  const std::string png = testfiles::TempPath(name + ".png").string();
  const std::string wav = testfiles::TempPath(name + ".wav").string();
  std::remove(png.c_str());
  const std::string command = std::string(TO_RENDER_PATH) + " --plugin " + TO_VST2_PLUGIN_PATH +
                              " --loop-bars 4 --preset 1 --param 'Tempo Mode=Detect' " + extra + " --output " + wav +
                              " --editor-png " + png;
  tempo = -1;
  FILE* out = popen(command.c_str(), "r");
  if (!out) return png;
  char line[512];
  while (std::fgets(line, sizeof line, out)) std::sscanf(line, "tempo: %d BPM (detected", &tempo);
  EXPECT_EQ(pclose(out), 0) << command;
  std::remove(wav.c_str());
  return png;
}

TEST(RenderEditorPng, ShowsTheEditorAsTheDetectRenderLeftIt) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  int tempo = 0, tempoFlat = 0, tempoSlow = 0;
  const std::string preset = RenderWithPicture("render-preset", "", tempo);
  const std::string flat = RenderWithPicture("render-ratio-1", "--param Ratio=1", tempoFlat);
  const std::string slow = RenderWithPicture("render-slow-loop", "--loop-tempo 100", tempoSlow);
  Picture a(preset), b(flat), c(slow);
  ASSERT_TRUE(a.Ok() && b.Ok() && c.Ok());
  for (const std::string& path : {preset, flat, slow}) std::remove(path.c_str());

  // The whole editor, at its first size.
  EXPECT_EQ(a.Width(), 800);
  EXPECT_EQ(a.Height(), 600);
  const Rgb background = a.At(5, 300);
  EXPECT_EQ(background.r, 48);
  EXPECT_EQ(background.g, 48);
  EXPECT_EQ(background.b, 48);
  // "Detect" is the chosen tempo mode: its tab is lit.
  const Rgb detect = a.At(740, 75);
  EXPECT_GT(detect.r, 200);
  EXPECT_LT(detect.g, 200);
  // The left input meter is lit up to the loop's level at the end (about -25 dBFS); unlit it
  // is nearly black.
  EXPECT_GT(a.At(28, 380).b, 50);
  // The left gain-reduction meter (preset 1 unlinks the channels) shows the reduction at the
  // end of the loop; with "Ratio" 1 there is none.
  const int lit = a.LitInColumn(228, 34, 305), litFlat = b.LitInColumn(228, 34, 305);
  EXPECT_GT(lit, litFlat + 10) << "lit pixels: " << lit << " with preset 1, " << litFlat << " at ratio 1";
  // The tempo caption shows the detected tempo: the same tempo draws the same caption.
  EXPECT_EQ(tempo, 120);
  EXPECT_EQ(tempoFlat, 120);
  EXPECT_EQ(tempoSlow, 100);
  EXPECT_TRUE(a.SameIn(b, 458, 28, 582, 120));
  EXPECT_FALSE(a.SameIn(c, 458, 28, 582, 120));
}

} // namespace
