// The level meter: clamping, peaks and their hold, ballistics per drawn frame, the cover and
// peak line in pixels, the disabled look and the automatic scale.
#include <cmath>

#include "ControlsFixture.h"
#include "EditorStyles.h"
#include "TVMeter.h"

using namespace controlstest;

namespace {

struct MeterTest : Controls {
  // A -48..0 dB meter 96 pixels high (2 pixels per dB), scale off so pixels show only the bar.
  TVMeter* Add(bool reversed = false, float minDb = -48.f, bool scale = false) {
    auto* m = new TVMeter(IRECT(100, 100, 120, 196), kLevelMeterStyle, minDb, 0.f, scale);
    g.AddControl(m);
    m->SetReversed(reversed);
    return m;
  }
  void Frame(TVMeter* m) {
    m->MarkDirty(false);
    g.DrawAll();
  }
  // Whether the bar at row y is covered (dark) rather than lit.
  bool Covered(int y) { return g.GetPixel(110, y).R < 60; }
};

TEST_F(MeterTest, LevelsAreClampedToTheRange) {
  TVMeter* m = Add();
  const struct { double in, stored; } cases[] = {
    {-10.0, -10.0}, {3.0, 0.0}, {-60.0, -48.0}, {-INFINITY, -48.0}, {NAN, -48.0}, {0.0, 0.0}};
  for (const auto& c : cases) {
    m->SetLevelDb(c.in);
    EXPECT_EQ(m->LevelDb(), c.stored) << c.in;
  }
}

TEST_F(MeterTest, PeakHoldsForTwoSecondsOfFramesThenReturnsToTheEmptyEnd) {
  TVMeter* m = Add();
  m->SetLevelDb(-10.0);
  EXPECT_EQ(m->PeakDb(), 0.0) << "the initial peak sits at 0 dB";
  Frame(m); // no new peak: the counter runs out at once and the peak goes to the bottom
  EXPECT_EQ(m->PeakDb(), -48.0);
  m->SetLevelDb(-10.0);
  EXPECT_EQ(m->PeakDb(), -10.0);
  Frame(m);
  EXPECT_EQ(m->PeakHoldCounter(), 120);
  m->SetLevelDb(-10.0); // equal: no new peak, no restart
  for (int i = 0; i < 120; ++i) Frame(m);
  EXPECT_EQ(m->PeakDb(), -10.0);
  EXPECT_EQ(m->PeakHoldCounter(), 0);
  Frame(m);
  EXPECT_EQ(m->PeakDb(), -48.0);
  Frame(m);
  EXPECT_EQ(m->PeakDb(), -48.0);
}

TEST_F(MeterTest, ReversedMeterHoldsTheLowestValueAndResetsToTheTop) {
  auto* m = new TVMeter(IRECT(100, 100, 120, 196), kGainReductionMeterStyle, -20.f, 0.f, false);
  g.AddControl(m);
  m->SetReversed(true);
  m->SetLevelDb(-5.0);
  EXPECT_EQ(m->PeakDb(), -5.0);
  m->SetLevelDb(-3.0);
  EXPECT_EQ(m->PeakDb(), -5.0) << "a higher level is no new peak on a reversed meter";
  m->SetLevelDb(-8.0);
  EXPECT_EQ(m->PeakDb(), -8.0);
  for (int i = 0; i < 122; ++i) Frame(m);
  EXPECT_EQ(m->PeakDb(), 0.0);
}

TEST_F(MeterTest, DrawnValueAttacksAtOnceAndReleasesAt300Milliseconds) {
  TVMeter* m = Add();
  m->SetLevelDb(-30.0);
  Frame(m); // from the initial 0 dB toward -30: release
  const double cr = std::exp(-1.0 / (0.3 * 60.0));
  EXPECT_NEAR(m->DisplayDb(), (1 - cr) * -30.0, 1e-9);
  for (int i = 0; i < 200; ++i) Frame(m);
  EXPECT_NEAR(m->DisplayDb(), -30.0, 1e-3);
  m->SetLevelDb(-6.0); // rising: attack
  Frame(m);
  EXPECT_NEAR(m->DisplayDb(), -6.0, 1e-3);
  const double before = m->DisplayDb();
  m->SetLevelDb(-12.0);
  Frame(m);
  EXPECT_NEAR(m->DisplayDb(), before * cr - 12.0 * (1 - cr), 1e-9);
}

TEST_F(MeterTest, CoverHidesTheBarAboveTheDrawnLevel) {
  TVMeter* m = Add();
  m->SetLevelDb(0.0);
  Frame(m);
  EXPECT_FALSE(Covered(102));
  EXPECT_FALSE(Covered(190));
  m->SetLevelDb(-24.0); // halfway: 48 pixels covered from the top
  for (int i = 0; i < 200; ++i) Frame(m);
  EXPECT_TRUE(Covered(140));
  EXPECT_FALSE(Covered(156));
  m->SetLevelDb(-48.0);
  for (int i = 0; i < 200; ++i) Frame(m);
  EXPECT_TRUE(Covered(190));

  auto* r = new TVMeter(IRECT(200, 100, 220, 180), kGainReductionMeterStyle, -20.f, 0.f, false);
  g.AddControl(r);
  r->SetReversed(true);
  r->SetLevelDb(-5.0); // a quarter lit from the top, the rest covered
  Frame(r);
  EXPECT_GT(g.GetPixel(210, 105).R, 60);
  EXPECT_LT(g.GetPixel(210, 150).R, 60);
}

TEST_F(MeterTest, DisabledMeterIsFullyCoveredWithThePeakLineAtTheBottom) {
  TVMeter* m = Add();
  m->SetLevelDb(0.0);
  Frame(m);
  m->SetDisabled(true);
  Frame(m);
  EXPECT_TRUE(Covered(102));
  EXPECT_TRUE(Covered(150));
  // The peak line (2 pixels on the bottom edge, drawn at weight 0.4) is the only light left.
  EXPECT_GT(g.GetPixel(110, 195).R, 60);
}

TEST_F(MeterTest, AutomaticScaleStepKeepsLabelsApart) {
  EXPECT_EQ(TVMeter::AutoScaleStepDb(382.f, 16.f, 48.0), 13); // labels -48, -35, -22, -9
  EXPECT_EQ(TVMeter::AutoScaleStepDb(2000.f, 16.f, 48.0), 15);
  EXPECT_EQ(TVMeter::AutoScaleStepDb(2000.f, 100.f, 48.0), 1) << "labels fit at every dB";
  EXPECT_EQ(TVMeter::AutoScaleStepDb(3.f, 16.f, 48.0), 1) << "a tiny bar still ends the loop";
  EXPECT_EQ(TVMeter::AutoScaleStepDb(382.f, 0.f, 48.0), 1);
  // Drawing with automatic spacing, and a range below 1 dB, finishes.
  TVMeter* m = Add(false, -48.f, true);
  m->SetMarks({});
  Frame(m);
  auto* tiny = new TVMeter(IRECT(300, 100, 320, 110), kLevelMeterStyle, -0.5f, 0.f, true);
  g.AddControl(tiny);
  Frame(tiny);
}

} // namespace
