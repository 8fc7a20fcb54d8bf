/*
 * Draws a decibel bar that eases toward the last level set. SetLevelDb stores the clamped target
 * and flags new peaks. Draw, once per frame, moves mDisplayDb toward that target with coefficients
 * taken from the UI frame rate, then paints the zones, the gradient, the cover, the peak line and
 * the scale. The peak hold counts frames inside Draw, so it only advances while the control is
 * drawn. mReversed flips which direction counts as rising and as peak.
 */
#include "TVMeter.h"

#include <cmath>
#include <cstdio>

#include "IGraphics.h"

using namespace iplug::igraphics;

TVMeter::TVMeter(const IRECT& bounds, const IVStyle& style, float minDb, float maxDb, bool showScale)
  : IControl(bounds), IVectorBase(style), mMinDb(minDb), mMaxDb(maxDb), mLevelDb(minDb), mShowScale(showScale) {
  AttachIControl(this, "");
}

TVMeter::~TVMeter() = default;

// Truncated: -60.5 to 0 gives 60.
double TVMeter::Range() const { return std::trunc(mMaxDb - mMinDb); }

void TVMeter::SetLevelDb(double dB) {
  double a = std::isnan(dB) ? mMinDb : dB;
  if (a < mMinDb) a = mMinDb;
  if (a > mMaxDb) a = mMaxDb;
  mLevelDb = a;
  // A peak is the highest level, or the lowest when reversed. mNewPeak tells Draw to restart the
  // hold.
  if ((!mReversed && a > mPeakDb) || (mReversed && a < mPeakDb)) {
    mPeakDb = a;
    mNewPeak = true;
  }
  MarkDirty(false);
}

int TVMeter::AutoScaleStepDb(float h, float s, double range) {
  // A non-positive label size or a span under 1 dB falls back to 1.
  if (!(s > 0.f) || !(range >= 1.0)) return 1;
  const double x = h / s + 4.0;
  // Example: h 300, s 10 gives x 34. 34 exceeds 300 / 60 = 5, so the step is 300 / 34 = 8 dB.
  const int step = x > h / range ? static_cast<int>(h / x) : 1;
  return step < 1 ? 1 : step;
}

void TVMeter::Draw(IGraphics& g) {
  const bool disabled = IsDisabled();
  mBlend.mWeight = disabled ? 0.4f : 1.f;
  const float L = mRECT.L, T = mRECT.T, R = mRECT.R, B = mRECT.B, H = mRECT.H();

  DrawBackground(g, mRECT);
  const double range = Range();
  // Without at least 1 dB of span, only the background is drawn.
  if (range < 1.0) return; // no span to measure positions against

  // Fraction of the height measured from the top: -12 dB in a 60 dB range gives 0.2.
  auto frac = [range](double v) { return static_cast<float>(std::fabs(v / range)); };
  const IColor& low = GetColor(kFG);
  const IColor& mid = GetColor(kX1);
  const IColor& top = GetColor(kX2);

  // Zones: low below -12 dB, middle from -12 to -6 dB, top above -6 dB.
  g.FillRect(low, IRECT(L, B - H * (1.f - frac(kZoneLowDb)), R, B), &mBlend);
  g.FillRect(mid, IRECT(L, T, R, T + H * frac(kZoneLowDb)), &mBlend);
  // The top zone is painted last so it covers the upper part of the middle zone, which runs from
  // the top to the -12 dB mark.
  g.FillRect(top, IRECT(L, T, R, T + H * frac(kZoneHighDb)), &mBlend);

  g.PathAddRect(mRECT);
  g.FillPath(IPattern::LinearGradient(mRECT, EDirection::Vertical,
                                      {IColorStop(IColor(0, 0, 0, 0), 0.f), IColorStop(IColor(178, 0, 0, 0), 1.f)}));

  // Ballistics, once per drawn frame.
  const double fps = GetUI() ? GetUI()->FPS() : 60.0;
  // At 60 fps the attack is exp(-1 / 0.09) ≈ 0.000015, nearly instant, and the release is exp(-1 /
  // 18) ≈ 0.946, so a falling bar closes about 5.4% of the gap per frame.
  const double attack = std::exp(-1.0 / (0.0015 * fps));
  const double release = std::exp(-1.0 / (0.3 * fps));
  const bool falling = mReversed ? mLevelDb > mDisplayDb : mDisplayDb > mLevelDb;
  const double c = falling ? release : attack;
  mDisplayDb = (1.0 - c) * mLevelDb + c * mDisplayDb;

  // Cover over the unlit part.
  const float f = disabled ? 1.f : frac(mDisplayDb);
  const IColor cover = GetColor(kBG).WithAlpha(229);
  if (mReversed) g.FillRect(cover, IRECT(L, B - H * (1.f - f), R, B));
  else g.FillRect(cover, IRECT(L, T, R, T + H * f));

  // Peak hold: a new peak restarts the hold; an expired one sits at the empty end.
  if (mNewPeak) {
    // Two seconds of frames: 120 at 60 fps.
    mPeakHoldCounter = static_cast<int>(2.0 * fps);
    mNewPeak = false;
  } else if (--mPeakHoldCounter < 0) {
    mPeakDb = mReversed ? mMaxDb : mMinDb;
  }
  // The counter drops by one every frame after expiry. Resetting it to -1 keeps it negative.
  if (mPeakHoldCounter < -1000000) mPeakHoldCounter = -1; // keeps counting down without wrapping

  const IColor& peakColor = mPeakDb < kZoneLowDb ? low : (mPeakDb < kZoneHighDb ? mid : top);
  const float py = std::trunc(T + H * (disabled ? 1.f : frac(mPeakDb)));
  g.DrawLine(peakColor, L, py, R, py, &mBlend, 2.f);

  if (mShowScale) DrawScale(g, mStyle.labelText.mSize);
}

void TVMeter::DrawMark(IGraphics& g, float y, int label, float fontSize) {
  g.DrawLine(GetColor(kFR), mRECT.L, y, mRECT.R, y, &mBlend, 1.f);
  char text[16];
  std::snprintf(text, sizeof text, "%d", label);
  g.DrawText(mStyle.labelText, text, IRECT(mRECT.L, y, mRECT.R, y + fontSize), &mBlend);
}

void TVMeter::DrawScale(IGraphics& g, float fontSize) {
  const double range = Range();
  const float T = mRECT.T, B = mRECT.B, H = mRECT.H();
  if (!mMarks.empty()) {
    for (double m : mMarks) {
      // Custom marks sit at |m / range| from the top, labelled with the truncated integer.
      const float y = std::trunc(T + H * static_cast<float>(std::fabs(m / range)));
      DrawMark(g, y, static_cast<int>(m), fontSize);
    }
    return;
  }
  const int step = AutoScaleStepDb(H, fontSize, range);
  int value = static_cast<int>(mMinDb);
  for (int offset = 0; mMaxDb >= value; value += step, offset += step) {
    // Labels count up from the bottom. For -60..0 with step 8 they read -60, -52, … -4, each at
    // offset / range of the height above the bottom.
    const float y = std::trunc(B - H * static_cast<float>(std::fabs(offset / range)));
    DrawMark(g, y, value, fontSize);
  }
}
