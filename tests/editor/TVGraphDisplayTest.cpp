// The graph display: value mapping, marker lists, grid divisions and drawing on both axes.
#include <cmath>

#include "ControlsFixture.h"
#include "TVGraphDisplay.h"

using namespace controlstest;

namespace {

struct GraphTest : Controls {
  TVGraphDisplay* Add(int n, float xMin, float xMax, float yMin, float yMax, bool logX,
                      IRECT r = IRECT(100, 100, 500, 300)) {
    IVStyle style;
    style.labelText.mSize = 16.f;
    style.colorSpec[kFG] = COLOR_WHITE;
    auto* gd = new TVGraphDisplay(r, n, xMin, xMax, yMin, yMax, true, true, logX, style);
    g.AddControl(gd);
    return gd;
  }
};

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

TEST_F(GraphTest, LinearCurveIsDrawnAcrossThePlot) {
  TVGraphDisplay* gd = Add(2, 0, 1, 0, 1, false);
  const double v[] = {0.5, 0.5};
  gd->SetValues(v, true);
  g.DrawAll();
  EXPECT_FLOAT_EQ(gd->XPositions()[0], 0.f);
  EXPECT_FLOAT_EQ(gd->XPositions()[1], 1.f);
  // A flat line half way up the plot (100..268) at y = 184.
  EXPECT_GT(g.GetPixel(300, 184).R, 200);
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
