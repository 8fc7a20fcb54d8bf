// The graph display: value mapping, marker lists, grid divisions and drawing on both axes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ControlsFixture.h"
#include "TVGraphDisplay.h"

using namespace controlstest;

namespace {

struct GraphTest : Controls {
  TVGraphDisplay* Add(int n, float xMin, float xMax, float yMin, float yMax, bool logX,
                      IRECT r = IRECT(100, 100, 500, 300), bool xGrid = true, bool yGrid = true) {
    auto* gd = new TVGraphDisplay(r, n, xMin, xMax, yMin, yMax, xGrid, yGrid, logX, Style());
    g.AddControl(gd);
    return gd;
  }
  // Grid red, curve blue, labels green: each part of the drawing has a channel of its own.
  static IVStyle Style() {
    IVStyle style;
    style.labelText.mSize = 16.f;
    style.labelText.mFGColor = IColor(255, 0, 255, 0);
    style.colorSpec[kFG] = IColor(255, 0, 0, 255);
    style.colorSpec[kFR] = IColor(255, 255, 0, 0);
    return style;
  }
  int RedAround(int x, int y) const {
    int red = 0;
    for (int dx = -1; dx <= 1; ++dx) red = std::max(red, g.GetPixel(x + dx, y).R);
    return red;
  }
};

// The given texts drawn in the graph style's label text: what the graph's labels must look like.
struct TextsControl : IControl {
  TextsControl(std::vector<std::pair<std::string, IRECT>> texts) : IControl(IRECT(0, 0, 800, 600)), mTexts(std::move(texts)) {}
  void Draw(IGraphics& gr) override {
    for (const auto& [str, r] : mTexts) gr.DrawText(GraphTest::Style().labelText, str.c_str(), r);
  }
  std::vector<std::pair<std::string, IRECT>> mTexts;
};

// Compares the green channel (the labels') of the graph with the reference texts over a region;
// false also when the region holds no text at all.
::testing::AssertionResult SameLabels(const IGraphics& graph, const std::vector<std::pair<std::string, IRECT>>& texts,
                                      const IRECT& region) {
  Delegate dlg;
  IGraphics ref(dlg, 800, 600, 60, 1.f);
  ref.UseManualClock();
  ref.AddControl(new TextsControl(texts));
  ref.DrawAll();
  int inked = 0;
  for (int y = static_cast<int>(region.T); y < static_cast<int>(region.B); ++y)
    for (int x = static_cast<int>(region.L); x < static_cast<int>(region.R); ++x) {
      const int want = ref.GetPixel(x, y).G, got = graph.GetPixel(x, y).G;
      if (std::abs(want - got) > 1)
        return ::testing::AssertionFailure() << "label pixel (" << x << ", " << y << "): " << got << " instead of " << want;
      if (want > 100) ++inked;
    }
  if (inked == 0) return ::testing::AssertionFailure() << "no label text in the region";
  return ::testing::AssertionSuccess();
}

TEST_F(GraphTest, ValuesMapToTheRangeWithMagnitudesInDecibels) {
  TVGraphDisplay* gd = Add(4, 0, 3, -60, 0, false);
  const double linear[] = {-60.0, -30.0, 0.0, -90.0};
  gd->SetValues(linear, true);
  EXPECT_FLOAT_EQ(gd->YValues()[0], 0.f);
  EXPECT_FLOAT_EQ(gd->YValues()[1], 0.5f);
  EXPECT_FLOAT_EQ(gd->YValues()[2], 1.f);
  EXPECT_FLOAT_EQ(gd->YValues()[3], 0.f) << "values below the range are raised to it";
  const double magnitudes[] = {1.0, 0.0, 0.001, 10.0};
  gd->SetValues(magnitudes, false);
  EXPECT_FLOAT_EQ(gd->YValues()[0], 1.f);  // 0 dB
  EXPECT_FLOAT_EQ(gd->YValues()[1], 0.f);  // minus infinity lands at the bottom
  EXPECT_NEAR(gd->YValues()[2], 0.0f, 1e-5f);  // -60 dB
  EXPECT_NEAR(gd->YValues()[3], 20.f / 60.f + 1.f, 1e-5f) << "no upper clamp";
  EXPECT_TRUE(gd->IsDirty());
}

TEST_F(GraphTest, MarkersKeepOneCopyAndRemoveAllEqualOnes) {
  TVGraphDisplay* gd = Add(2, 0, 10, 0, 10, false);
  gd->AddXMarker(3.f);
  gd->AddXMarker(5.f);
  gd->AddXMarker(3.f);
  EXPECT_EQ(gd->XMarkers(), (std::vector<double>{3.0, 5.0}));
  gd->AddYMarker(1.f);
  gd->AddYMarker(2.f);
  gd->RemoveYMarker(1.f);
  EXPECT_EQ(gd->YMarkers(), (std::vector<double>{2.0}));
  gd->ClearXMarkers();
  EXPECT_TRUE(gd->XMarkers().empty());
}

TEST_F(GraphTest, HorizontalGridHasOneDivisionPerUnitUnlessLabelsCrowd) {
  // A 100-pixel plot (bounds 132 high minus 2 x 16 for the labels) over 60 units: 5 divisions.
  TVGraphDisplay* gd = Add(8, 0, 7, -60, 0, false, IRECT(100, 100, 500, 232));
  EXPECT_EQ(gd->PlotBounds(), IRECT(148, 100, 500, 200));
  EXPECT_EQ(gd->YGridDivisions(100.f), 5);
  TVGraphDisplay* few = Add(8, 0, 7, 0, 4, false);
  EXPECT_EQ(few->YGridDivisions(168.f), 4);
  TVGraphDisplay* none = Add(8, 0, 7, 0, 0.5f, false);
  EXPECT_EQ(none->YGridDivisions(168.f), 0);
}

TEST_F(GraphTest, HorizontalGridLinesCarryTheirUnitLabelsFromTopToBottom) {
  // 60 units over a 100-pixel plot: 5 divisions, lines at 100, 120, ..., 200 labelled 0 .. 60.
  TVGraphDisplay* gd = Add(8, 0, 7, -60, 0, false, IRECT(100, 100, 500, 232), false, true);
  const double bottom[8] = {-60, -60, -60, -60, -60, -60, -60, -60};
  gd->SetValues(bottom, true);
  g.DrawAll();
  std::vector<std::pair<std::string, IRECT>> labels;
  for (int j = 0; j <= 5; ++j) {
    const float y = 100.f + 20.f * j;
    labels.push_back({std::to_string(12 * j), IRECT(100, y, 164, y + 16)});
    EXPECT_GT(RedAround(110, static_cast<int>(y)), 100) << "grid line " << j; // left of the curve
  }
  // Left of the plot, where neither the curve nor anything else is drawn over them.
  EXPECT_TRUE(SameLabels(g, labels, IRECT(100, 100, 148, 216)));
}

TEST_F(GraphTest, LogarithmicGridHasLabelledDecadesAndShortLinesBetween) {
  // Plot x from 148 to 500 for 10 Hz .. 20 kHz: 10, 100, 1000, 10000 Hz at 148, 255, 361, 468.
  TVGraphDisplay* gd = Add(16, 0, 20000, -60, 0, true, IRECT(100, 100, 500, 300), true, false);
  gd->SetSampleRate(48000);
  std::vector<double> bottom(16, -60.0);
  gd->SetValues(bottom.data(), true);
  g.DrawAll();
  const struct { int f, x; } decades[] = {{10, 148}, {100, 255}, {1000, 361}, {10000, 468}};
  std::vector<std::pair<std::string, IRECT>> labels;
  for (const auto& d : decades) {
    EXPECT_GT(RedAround(d.x, 110), 100) << d.f << " Hz line at the top";
    EXPECT_GT(RedAround(d.x, 290), 100) << d.f << " Hz line reaches the bottom";
    const std::string text = std::to_string(d.f);
    labels.push_back({text, IRECT(static_cast<float>(d.x), 268.f, static_cast<float>(d.x) + 16.f * text.size(), 300.f)});
  }
  // 20 Hz (x 180) and 200 Hz (x 287): lines that stop 1.5 label heights above the bottom.
  for (int x : {180, 287}) {
    EXPECT_GT(RedAround(x, 110), 100) << x;
    EXPECT_GT(RedAround(x, 270), 100) << x;
    EXPECT_LT(RedAround(x, 290), 30) << x;
  }
  // Below the ends of the short lines (276) and inside the frame: both are drawn over the labels.
  EXPECT_TRUE(SameLabels(g, labels, IRECT(148, 277, 499, 299)));
}

TEST_F(GraphTest, LinearCurveIsDrawnAcrossThePlot) {
  TVGraphDisplay* gd = Add(2, 0, 1, 0, 1, false);
  const double v[] = {0.5, 0.5};
  gd->SetValues(v, true);
  g.DrawAll();
  EXPECT_FLOAT_EQ(gd->XPositions()[0], 0.f);
  EXPECT_FLOAT_EQ(gd->XPositions()[1], 1.f);
  // A flat line half way up the plot (100..268) at y = 184.
  EXPECT_GT(g.GetPixel(300, 184).B, 200);
}

TEST_F(GraphTest, LogarithmicAxisPlacesBinsByFrequency) {
  TVGraphDisplay* gd = Add(512, 0, 20000, -60, 0, true);
  gd->SetSampleRate(48000);
  g.DrawAll(); // decade lines up to 90 kHz lie beyond the plot and are simply clipped
  // Bin i is i x 48000 / 1024 (integer: 46 Hz); bin 0 is at minus infinity.
  EXPECT_TRUE(std::isinf(gd->XPositions()[0]));
  EXPECT_NEAR(gd->XPositions()[1], std::log(46.0 / 10.0) / std::log(2000.0), 1e-5);
  // Without a sample rate every position is infinite, and drawing still works.
  gd->SetSampleRate(0);
  g.DrawAll();
  EXPECT_TRUE(std::isinf(gd->XPositions()[100]));
}

TEST_F(GraphTest, DegenerateRangesAndCountsDrawWithoutHanging) {
  Add(0, 0, 0, 0, 0, false);
  Add(1, 5, 5, 3, 3, true);
  Add(3, 0, 100000, 0, 1, false, IRECT(0, 0, 50, 50)); // x range wider than the plot in pixels
  TVGraphDisplay* gd = Add(4, 0, 1, 0, 1, false);
  gd->SetPointCount(-3);
  EXPECT_EQ(gd->PointCount(), 0);
  g.DrawAll();
}

} // namespace
