/*
 * Checks IParam's flags for each kind, how ClampValue rounds and limits values, the linear mapping
 * to and from 0..1, and display text and parsing at the precision of the step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "IPlugParameter.h"

using iplug::IParam;

TEST(Parameter, SteppedKindsGetTheSteppedFlagAndKeepTheirOwn) {
  IParam i, e, b, d;
  i.DefineInt("Tempo", 120, 10, 400, "", 16, "");
  e.DefineEnum("Mode", 0, 3, "", 0, "");
  b.DefineBool("On", false);
  d.DefineDouble("Gain", 0., -30., 30., 0.1, "dB");
  EXPECT_EQ(i.Flags(), 18);
  EXPECT_EQ(e.Flags(), IParam::kFlagStepped);
  EXPECT_EQ(b.Flags(), IParam::kFlagStepped);
  EXPECT_EQ(d.Flags(), 0);
}

TEST(Parameter, ClampRoundsSteppedValuesThenLimitsAndMapsNaNToDefault) {
  IParam e, d;
  e.DefineEnum("Div", 2, 10, "", 0, "");
  d.DefineDouble("Thr", 0., -60., 0., 0.1, "dB");
  // The enum has 10 values, 0 to 9: 2.6 rounds to 3 before limiting, and 12 clamps to 9; NaN
  // yields the default and infinity the maximum.
  struct Case { const IParam* p; double in, out; } cases[] = {
    {&e, 2.6, 3.0}, {&e, 2.4, 2.0}, {&e, 12.0, 9.0}, {&e, -3.0, 0.0},
    {&d, -39.999999, -39.999999}, {&d, 5.0, 0.0}, {&d, -100.0, -60.0},
    {&e, std::nan(""), 2.0}, {&d, std::nan(""), 0.0},
    {&d, std::numeric_limits<double>::infinity(), 0.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.p->ClampValue(c.in), c.out) << c.in;
}

TEST(Parameter, NormalisationIsLinearAndLimited) {
  IParam d;
  d.DefineDouble("Dry/Wet", 100., 0., 100., 1., "%");
  d.Set(25.0);
  EXPECT_DOUBLE_EQ(d.NormalizedValue(), 0.25);
  // 150 lies above 0..100; the normalised value still stops at 1.
  d.Set(150.0);
  EXPECT_DOUBLE_EQ(d.NormalizedValue(), 1.0);
  EXPECT_DOUBLE_EQ(d.ValueFromNormalized(0.5), 50.0);
  EXPECT_DOUBLE_EQ(d.ValueFromNormalized(2.0), 100.0);
}

TEST(Parameter, DisplayPrecisionFollowsTheStep) {
  IParam a, b, c, e;
  a.DefineDouble("Gain", 0., -30., 30., 0.1, "dB");
  b.DefineDouble("Knee", 0.5, 0., 1., 0.01);
  c.DefineDouble("Dry/Wet", 100., 0., 100., 1., "%");
  e.DefineEnum("Mod", 0, 3);
  e.AddDisplayText(0, "N");
  e.AddDisplayText(1, "D");
  e.AddDisplayText(2, "T");
  // Decimals follow the step: 0.1 gives one, 0.01 two, and 1 none.
  EXPECT_EQ(a.FormatValue(-12.34), "-12.3");
  EXPECT_EQ(b.FormatValue(0.5), "0.50");
  EXPECT_EQ(c.FormatValue(42.0), "42");
  EXPECT_EQ(e.FormatValue(1.0), "D");
  double v = 0;
  // Parsing an enum looks up its display text, so "T" gives index 2.
  ASSERT_TRUE(e.StringToValue("T", &v));
  EXPECT_EQ(v, 2.0);
  ASSERT_TRUE(a.StringToValue("-6.04", &v));
  EXPECT_DOUBLE_EQ(v, -6.04);
  // Text that is no number is refused.
  EXPECT_FALSE(a.StringToValue("loud", &v));
}
