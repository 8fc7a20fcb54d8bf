// Drawing core on the headless back end: fills, text in each embedded font, layer shadows, the
// same picture at every scale, PNG output, and guards against non-finite coordinates.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "IControls.h"
#include "TestDelegate.h"
#include "TestTempFiles.h"

using namespace gfxtest;

namespace {

// A control that paints whatever the test gives it.
class PaintControl : public IControl {
public:
  // The callback is moved in and then called on every Draw. The fixture gives this control the
  // whole graphics bounds, so the callback may paint anywhere in the 800x600 area.
  PaintControl(const IRECT& r, std::function<void(IGraphics&)> f) : IControl(r), mPaint(std::move(f)) {}
  void Draw(IGraphics& g) override { mPaint(g); }

private:
  std::function<void(IGraphics&)> mPaint;
};

// Each of the four channels, alpha included, must lie within tol of the wanted value. For example,
// (255,48,48,48) against (255,50,47,48) differs by 0,2,1,0, so it passes at the default tol of 2.
// That slack absorbs antialiasing and rounding in the renderer.
bool Near(const IColor& a, const IColor& b, int tol = 2) {
  return std::abs(a.A - b.A) <= tol && std::abs(a.R - b.R) <= tol && std::abs(a.G - b.G) <= tol && std::abs(a.B - b.B) <= tol;
}

::testing::AssertionResult PixelIs(IGraphics& g, int x, int y, const IColor& want, int tol = 2) {
  // Returning an AssertionResult instead of a bool makes a failing EXPECT_TRUE print the actual
  // and the wanted ARGB values.
  const IColor c = g.GetPixel(x, y);
  if (Near(c, want, tol)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is A" << c.A << " R" << c.R << " G" << c.G
                                       << " B" << c.B << ", want A" << want.A << " R" << want.R << " G" << want.G << " B" << want.B;
}

// The fixture paints this opaque colour as the background panel, so any pixel that no test draws
// on must read back as kBg.
const IColor kBg(255, 48, 48, 48);

struct Fixture {
  TestDelegate dlg;
  // 1.f is the draw scale; the scale test below reads the same argument back with GetDrawScale.
  IGraphics g{dlg, 800, 600, 60, 1.f};
  Fixture() { g.SetBackgroundPanel(IPattern(kBg)); }
  // Each call adds one more full-size control and redraws everything at once, so a second Paint
  // would draw over the first.
  void Paint(std::function<void(IGraphics&)> f) {
    g.AddControl(new PaintControl(g.GetBounds(), std::move(f)));
    g.DrawAll();
  }
};

} // namespace

TEST(IGraphicsDrawing, FillsLandOnTheirPixelsAndNowhereElse) {
  Fixture fx;
  fx.Paint([](IGraphics& g) {
    g.FillRect(COLOR_RED, IRECT(10, 10, 50, 50));
    g.FillRoundRect(COLOR_GREEN, IRECT(100, 10, 200, 110), 30.f);
    // The corners (781,599), (799,581) and (799,599) make a right triangle whose hypotenuse is
    // x+y=1380. Its alpha of 128 makes it translucent.
    g.FillTriangle(IColor(128, 255, 205, 67), 781, 599, 799, 581, 799, 599);
    g.FillEllipse(COLOR_BLUE, IRECT(300, 10, 400, 110));
    g.DrawLine(COLOR_WHITE, 10, 200, 300, 200, nullptr, 4.f);
  });
  auto& g = fx.g;
  EXPECT_TRUE(PixelIs(g, 30, 30, COLOR_RED));
  EXPECT_TRUE(PixelIs(g, 60, 30, kBg));
  EXPECT_TRUE(PixelIs(g, 150, 60, COLOR_GREEN));
  // (101,11) lies inside the rectangle's bounds but outside the 30-pixel corner arc.
  EXPECT_TRUE(PixelIs(g, 101, 11, kBg)) << "rounded corner must stay background";
  EXPECT_TRUE(PixelIs(g, 350, 60, COLOR_BLUE));
  // (302,12) lies in the corner of the ellipse's bounding box, outside the curve.
  EXPECT_TRUE(PixelIs(g, 302, 12, kBg)) << "outside the ellipse";
  EXPECT_TRUE(PixelIs(g, 150, 200, COLOR_WHITE));
  // The 4-pixel line covers roughly y 198 to 202, so y=205 must be untouched.
  EXPECT_TRUE(PixelIs(g, 150, 205, kBg));
  // The translucent corner triangle blends with the background: lower right half only.
  const IColor blended(255, (255 * 128 + 48 * 127) / 255, (205 * 128 + 48 * 127) / 255, (67 * 128 + 48 * 127) / 255);
  // Worked numbers: R=(255*128+48*127)/255=151, G=126, B=57 with integer division. The tolerance
  // is 3 because the renderer may round differently. (797,597) has x+y=1394, beyond the
  // hypotenuse, so it is inside the triangle.
  EXPECT_TRUE(PixelIs(g, 797, 597, blended, 3));
  // (783,583) has x+y=1366, below 1380, so it is outside the triangle.
  EXPECT_TRUE(PixelIs(g, 783, 583, kBg));
}

TEST(IGraphicsDrawing, NonFiniteCoordinatesAreSkippedAndLaterDrawingStillWorks) {
  Fixture fx;
  const float nan = std::nanf(""), inf = INFINITY;
  fx.Paint([&](IGraphics& g) {
    // Had the NaN left edge been treated as zero, this would fill (50,50) red; the kBg check below
    // rules that out.
    g.FillRect(COLOR_RED, IRECT(nan, 0, 100, 100));
    g.DrawLine(COLOR_RED, 0, 0, inf, 10);
    g.FillTriangle(COLOR_RED, 0, 0, nan, 5, 5, 5);
    g.DrawText(IText(20.f), "x", IRECT(0, 0, nan, 20));
    // The path mixes non-finite points with a NaN rectangle before the stroke.
    g.PathMoveTo(nan, 0);
    g.PathLineTo(10, inf);
    g.PathAddRect(IRECT(0, 0, 5, nan));
    g.StrokePath(COLOR_RED, 2.f);
    const float ys[] = {0.5f, nan, 0.5f};
    // With ys normalized to the strip from y=300 to 400, 0.5 lands on y=350. The check at (50,350)
    // needs red there even though the middle sample is NaN.
    g.DrawPolyline(COLOR_RED, IRECT(0, 300, 100, 400), ys, 3, nullptr, nullptr, 2.f);
    // A layer begun with NaN bounds is still finished, so the begin and finish calls stay paired
    // before the later drawing.
    g.BeginLayer(nullptr, IRECT(0, 0, nan, 10));
    g.FinishLayer();
    g.BeginLayer(nullptr, IRECT(0, 0, 1e30f, 10)); // finite but absurd
    ILayerPtr huge = g.FinishLayer();
    // The shadow's blur of 1e30 is finite but absurd, as are the blur radius and the rectangle
    // width in the two blurred shapes below.
    g.AddLayerShadow(huge, IShadow(IPattern(COLOR_RED), 1e30f, 0, 0, 1.f));
    g.CompositeLayer(huge);
    g.DrawBlurredShape(COLOR_RED, IRECT(0, 0, 10, 10), 0.f, false, 1e30f);
    g.DrawBlurredShape(COLOR_RED, IRECT(0, 0, 1e30f, 10), 0.f, true, 4.f);
    // This rectangle is the target of the gradient fill; the blue check at (450,450) shows the
    // fill still covers it.
    g.PathAddRect(IRECT(400, 400, 500, 500));
    g.FillPath(IPattern::LinearGradient(0, 400, 0, 500, {{COLOR_BLUE, nan}, {COLOR_BLUE, 1.f}})); // the NaN stop is left out
    // The green square is the probe: if any earlier call had left the context broken, (210,210)
    // would not be green.
    g.FillRect(COLOR_GREEN, IRECT(200, 200, 220, 220));
  });
  EXPECT_TRUE(PixelIs(fx.g, 210, 210, COLOR_GREEN));
  EXPECT_TRUE(PixelIs(fx.g, 50, 50, kBg));
  EXPECT_TRUE(PixelIs(fx.g, 50, 350, COLOR_RED)) << "finite points of the polyline are still drawn";
  EXPECT_TRUE(PixelIs(fx.g, 450, 450, COLOR_BLUE));
}

TEST(IGraphicsDrawing, PolylineStartsAtTheLeftEdgeWhateverTheFirstX) {
  Fixture fx;
  const float ys[] = {0.5f, 0.5f};
  const float xs[] = {INFINITY, 1.f};
  // The first x is infinite and the second is 1.f. Red near both ends of the 100..300 span at
  // y=350 shows the line runs across the full width.
  fx.Paint([&](IGraphics& g) { g.DrawPolyline(COLOR_RED, IRECT(100, 300, 300, 400), ys, 2, xs, nullptr, 4.f); });
  EXPECT_TRUE(PixelIs(fx.g, 110, 350, COLOR_RED));
  EXPECT_TRUE(PixelIs(fx.g, 290, 350, COLOR_RED));
}

TEST(IGraphicsDrawing, EachEmbeddedFontRegistersAndDrawsItsOwnShapes) {
  Fixture fx;
  auto& g = fx.g;
  ASSERT_TRUE(g.RegisterFont("Roboto-Regular", "Roboto-Regular.ttf"));
  ASSERT_TRUE(g.RegisterFont("text", "TitilliumWeb-Regular.ttf"));
  ASSERT_TRUE(g.RegisterFont("title", "Oxanium-Medium.ttf"));
  // A missing file returns false and registers no id under that name.
  EXPECT_FALSE(g.RegisterFont("none", "NoSuchFont.ttf"));
  EXPECT_FALSE(g.HasFont("none"));

  const char* ids[] = {"Roboto-Regular", "text", "title"};
  float widths[3];
  for (int i = 0; i < 3; ++i) {
    IRECT r(0, 0, 400, 100);
    // Every width must fall between 150 and 400 at 40 points. The three pairwise-unequal widths
    // show that each id resolves to a different face.
    widths[i] = g.MeasureText(IText(40.f, COLOR_WHITE, ids[i]), "TarvicOrvantis", r);
    EXPECT_GT(widths[i], 150.f) << ids[i];
    EXPECT_LT(widths[i], 400.f) << ids[i];
  }
  EXPECT_NE(widths[0], widths[1]);
  EXPECT_NE(widths[1], widths[2]);
  EXPECT_NE(widths[0], widths[2]);

  fx.Paint([&](IGraphics& gg) {
    // Each font draws an "H" centred in its own 100x100 cell, at x from 100, 300 and 500.
    for (int i = 0; i < 3; ++i)
      gg.DrawText(IText(60.f, COLOR_WHITE, ids[i], EAlign::Center, EVAlign::Middle), "H", IRECT(100.f + 200.f * i, 100, 200.f + 200.f * i, 200));
  });
  for (int i = 0; i < 3; ++i) {
    int lit = 0;
    for (int y = 100; y < 200; ++y)
      for (int x = 100 + 200 * i; x < 200 + 200 * i; ++x) lit += g.GetPixel(x, y).R > 200 ? 1 : 0;
    EXPECT_GT(lit, 150) << "the glyph of font " << ids[i] << " is drawn";
    // More than 150 lit pixels means a glyph was drawn. Fewer than 5000 of the cell's 10000 means
    // it is not a solid block.
    EXPECT_LT(lit, 5000) << ids[i];
  }
}

TEST(IGraphicsDrawing, TextAlignmentPlacesTheTextInItsBounds) {
  Fixture fx;
  auto& g = fx.g;
  g.RegisterFont("Roboto-Regular", "Roboto-Regular.ttf");
  const IRECT box(100, 100, 500, 200);
  struct Case { EAlign a; EVAlign v; float minX, maxX, minY, maxY; };
  const Case cases[] = {
    {EAlign::Near, EVAlign::Top, 100, 180, 100, 130},
    {EAlign::Far, EVAlign::Bottom, 420, 500, 170, 200},
    {EAlign::Center, EVAlign::Middle, 260, 340, 135, 165},
  };
  for (const auto& c : cases) {
    IRECT r = box;
    // MeasureText narrows r to the text's placed bounds inside the 400x100 box. Each case then
    // checks those bounds against its expected band, with 1 pixel of slack.
    g.MeasureText(IText(24.f, COLOR_WHITE, "Roboto-Regular", c.a, c.v), "WWW", r);
    EXPECT_GE(r.L, c.minX - 1); EXPECT_LE(r.R, c.maxX + 1);
    EXPECT_GE(r.T, c.minY - 1); EXPECT_LE(r.B, c.maxY + 1);
  }
}

TEST(IGraphicsDrawing, LayerShadowFallsBelowTheContentBlurredAndOffset) {
  Fixture fx;
  fx.Paint([](IGraphics& g) {
    g.BeginLayer(nullptr, IRECT(100, 100, 300, 300));
    g.FillRect(COLOR_WHITE, IRECT(150, 150, 230, 230));
    ILayerPtr layer = g.FinishLayer();
    // Black, blur 8, offset by 20 in x and y: the shadow shape spans 170..250, while the content
    // spans 150..230.
    g.AddLayerShadow(layer, IShadow(IPattern(COLOR_BLACK), 8.f, 20.f, 20.f, 1.f, true));
    g.CompositeLayer(layer);
  });
  auto& g = fx.g;
  EXPECT_TRUE(PixelIs(g, 190, 190, COLOR_WHITE)) << "content drawn over its shadow";
  // (240,240) lies inside the offset shape but past the white content, so it shows the shadow's
  // dark core.
  EXPECT_LT(g.GetPixel(240, 240).R, 20) << "shadow core below right is dark";
  EXPECT_TRUE(PixelIs(g, 120, 120, kBg)) << "no shadow above left";
  const int edge = g.GetPixel(249, 220).R; // inside the offset shape's edge zone: blurred
  EXPECT_GT(edge, 5);
  EXPECT_LT(edge, 48);
  // (290,290) is 40 pixels past the shadow shape's edge, well beyond a blur of 8.
  EXPECT_TRUE(PixelIs(g, 290, 290, kBg)) << "nothing leaks past the blur";
}

TEST(IGraphicsDrawing, SamePictureAtHalfSingleAndDoubleScale) {
  const float scales[] = {0.5f, 1.f, 2.f};
  for (float s : scales) {
    TestDelegate dlg;
    IGraphics g(dlg, 800, 600, 60, s);
    ASSERT_EQ(g.GetDrawScale(), s);
    g.SetBackgroundPanel(IPattern(kBg));
    g.AddControl(new PaintControl(g.GetBounds(), [](IGraphics& gg) {
      gg.FillRect(COLOR_RED, IRECT(100, 100, 200, 200));
      gg.FillRoundRect(COLOR_GREEN, IRECT(400, 300, 600, 500), 20.f);
    }));
    const std::string path =
        testfiles::TempPath("igraphics_scale_" + std::to_string(static_cast<int>(s * 10)) + ".png").string();
    ASSERT_TRUE(g.WritePNG(path.c_str()));
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    // The PNG holds device pixels: 400x300 at half scale and 1600x1200 at double scale.
    EXPECT_EQ(cairo_image_surface_get_width(png), static_cast<int>(800 * s));
    EXPECT_EQ(cairo_image_surface_get_height(png), static_cast<int>(600 * s));
    cairo_surface_destroy(png);
    std::remove(path.c_str());
    // at maps logical coordinates to device pixels; at(150,150) reads pixel (300,300) at scale 2.
    auto at = [&](float x, float y) { return g.GetPixel(static_cast<int>(x * s), static_cast<int>(y * s)); };
    EXPECT_TRUE(Near(at(150, 150), COLOR_RED)) << "scale " << s;
    EXPECT_TRUE(Near(at(500, 400), COLOR_GREEN)) << "scale " << s;
    EXPECT_TRUE(Near(at(300, 250), kBg)) << "scale " << s;
    // (205,150) is 5 logical pixels right of the red square, so it must stay background at every
    // scale.
    EXPECT_TRUE(Near(at(205, 150), kBg)) << "scale " << s;
  }
}

TEST(IGraphicsDrawing, ScaleIsLimitedToHalfAndDouble) {
  TestDelegate dlg;
  IGraphics g(dlg, 800, 600, 60, 1.f);
  // A requested scale of 5 is held at 2, so the window becomes 1600x1200. A scale of 0.1 below is
  // held at 0.5.
  g.Resize(800, 600, 5.f);
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 2.f);
  EXPECT_EQ(g.WindowWidth(), 1600);
  EXPECT_EQ(g.WindowHeight(), 1200);
  g.Resize(800, 600, 0.1f);
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 0.5f);
  g.Resize(800, 600, std::nanf(""));
  EXPECT_FLOAT_EQ(g.GetDrawScale(), 0.5f) << "a NaN scale changes nothing";
  g.Resize(1 << 30, 1 << 30, 2.f); // a remembered size from anywhere stays within the limits
  // A size of 1<<30 ends up with a logical size of 1600x1200 at scale 2.
  EXPECT_EQ(g.Width(), 1600);
  EXPECT_EQ(g.Height(), 1200);
  EXPECT_LE(g.WindowWidth(), 3200);
}

TEST(IGraphicsDrawing, AFrameWithNothingChangedDrawsNothing) {
  Fixture fx;
  auto& g = fx.g;
  auto* c = g.AddControl(new PaintControl(IRECT(100, 100, 150, 150), [](IGraphics& gg) { gg.FillRect(COLOR_RED, IRECT(100, 100, 150, 150)); }));
  // The first frame draws because the new control has not been drawn yet. The following frames
  // find nothing dirty, return false and leave FramesDrawn unchanged.
  EXPECT_TRUE(g.OnFrame());
  const int drawn = g.FramesDrawn();
  EXPECT_FALSE(g.OnFrame());
  EXPECT_FALSE(g.OnFrame());
  EXPECT_EQ(g.FramesDrawn(), drawn);
  c->MarkDirty(false);
  EXPECT_TRUE(g.OnFrame());
  EXPECT_TRUE(g.LastDrawnRegion().Contains(IRECT(100, 100, 150, 150)));
  // The full window is 480000 square pixels. A redraw region under 40000 that still contains the
  // 50x50 control shows that only the dirty area was drawn.
  EXPECT_LT(g.LastDrawnRegion().Area(), 200.f * 200.f) << "only the dirty area is redrawn";
}
