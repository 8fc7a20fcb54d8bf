/*
 * Plots a curve of N points inside a plot area inset from the control for axis labels, with grids
 * and marker lines. SetValues turns the caller's doubles into fractions of the y range in
 * mYValues. Draw recomputes mXPositions through DrawGrid before drawing the polyline, which reads
 * both arrays. SetPointCount must size both arrays before SetValues reads from them. The y grid
 * and the linear or log x grid are drawn in the frame colour, and marker lines in the highlight
 * colour.
 */
#include "TVGraphDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "IGraphics.h"

using namespace iplug::igraphics;

namespace {
// Natural log times this gives 20 × log10, so a magnitude of 10 becomes 20 dB.
constexpr double kLinearToDb = 8.685889638065037;
// Left edge of the log axis: positions are measured from log(10).
constexpr double kLowestFrequency = 10.0;
// Decades beyond this are not drawn, whatever the top frequency.
constexpr double kHighestDecade = 1.0e12;
} // namespace

TVGraphDisplay::TVGraphDisplay(const IRECT& bounds, int pointCount, float xMin, float xMax, float yMin, float yMax,
                               bool drawXGrid, bool drawYGrid, bool logX, const IVStyle& style)
  : IControl(bounds), IVectorBase(style), mDrawXGrid(drawXGrid), mDrawYGrid(drawYGrid), mLogX(logX) {
  AttachIControl(this, "");
  SetPointCount(pointCount);
  SetXMin(xMin);
  SetXMax(xMax);
  SetYMin(yMin);
  SetYMax(yMax);
  const float s = mStyle.labelText.mSize;
  // Reserves 3 S on the left and 2 S at the bottom for labels. For example, S = 10 with bounds
  // 0..200 by 0..100 gives a plot area from x 30 and down to y 80.
  mPlotBounds = IRECT(bounds.L + 3.f * s, bounds.T, bounds.R, bounds.B - 2.f * s);
}

TVGraphDisplay::~TVGraphDisplay() = default;

void TVGraphDisplay::SetPointCount(int n) {
  n = std::max(0, n);
  // Both arrays hold n zeros, so the polyline always has n entries in each.
  mYValues.assign(static_cast<size_t>(n), 0.f);
  mXPositions.assign(static_cast<size_t>(n), 0.f);
  mPointCount = n;
}

void TVGraphDisplay::SetValues(const double* values, bool linear) {
  // With a non-null pointer the caller must supply at least mPointCount doubles.
  if (!values) return;
  for (int i = 0; i < mPointCount; ++i) {
    float v = static_cast<float>(values[i]);
    // A magnitude of 0.1 gives ln 0.1 × 8.686 = -20 dB. A zero gives minus infinity, which the
    // next check raises to mYMin.
    if (!linear) v = static_cast<float>(std::log(std::fabs(static_cast<double>(v))) * kLinearToDb);
    if (v < mYMin || (std::isinf(v) && v < 0.f)) v = mYMin;
    // With yMin -60 and yMax 0, -20 dB gives 40 / 60 ≈ 0.667.
    mYValues[static_cast<size_t>(i)] = (v - mYMin) / (mYMax - mYMin);
  }
  MarkDirty(false);
}

void TVGraphDisplay::AddMarker(std::vector<double>& list, float v) {
  const double d = v;
  // Compared as exact doubles after widening from float, so adding the same float twice stores it
  // once.
  if (std::find(list.begin(), list.end(), d) == list.end()) list.push_back(d);
}

void TVGraphDisplay::RemoveMarker(std::vector<double>& list, float v) {
  const double d = v;
  list.erase(std::remove(list.begin(), list.end(), d), list.end());
}

void TVGraphDisplay::Draw(IGraphics& g) {
  DrawBackground(g, mRECT);
  DrawGrid(g);
  // DrawGrid has just filled mXPositions. Fewer than two points draw no curve.
  if (mPointCount >= 2)
    g.DrawPolyline(GetColor(kFG), mPlotBounds, mYValues.data(), mPointCount, mXPositions.data(), nullptr, 2.f);
  // The frame surrounds the whole control.
  if (mStyle.drawFrame) g.DrawRect(GetColor(kFR), mRECT, nullptr, mStyle.frameThickness);
}

void TVGraphDisplay::ComputeXPositions() {
  const int n = mPointCount;
  if (!mLogX) {
    // Even spread over 0..1: n = 5 gives 0, 0.25, 0.5, 0.75, 1.
    for (int i = 0; i < n; ++i) mXPositions[static_cast<size_t>(i)] = n > 1 ? static_cast<float>(i) / (n - 1) : 0.f;
    return;
  }
  // Point i is the bin at i x sample rate / (2 N): a spectrum from 0 Hz to half the rate.
  const long binHz = n > 0 ? static_cast<long>(mSampleRate) / (2L * n) : 0;
  const double span = std::log(static_cast<double>(mXMax)) - std::log(kLowestFrequency);
  for (int i = 0; i < n; ++i) {
    const double f = static_cast<double>(i) * static_cast<double>(binHz);
    // 10 Hz lands at 0 and mXMax at 1; for example, mXMax 20000 gives a span of ln 2000 ≈ 7.6.
    mXPositions[static_cast<size_t>(i)] = static_cast<float>((std::log(f) - std::log(kLowestFrequency)) / span);
  }
}

int TVGraphDisplay::YGridDivisions(float h) const {
  const int n = static_cast<int>(mYMax - mYMin);
  const float s = mStyle.labelText.mSize;
  if (n < 1 || !(h > 0.f)) return 0;
  // Example: h 200, range 60, S 10. 14 exceeds 200 / 60 ≈ 3.3, so 200 / 14 gives 14 divisions
  // instead of 60.
  const int m = (s + 4.f > h / n) ? static_cast<int>(h / (s + 4.f)) : n;
  return std::max(0, m);
}

void TVGraphDisplay::DrawHorizontalGrid(IGraphics& g) {
  const IRECT& p = mPlotBounds;
  const float s = mStyle.labelText.mSize;
  const float h = p.B - p.T;
  const int n = static_cast<int>(mYMax - mYMin);
  const int m = YGridDivisions(h);
  if (m < 1) return; // no grid fits
  for (int j = 0; j <= m; ++j) {
    // m + 1 lines evenly spaced from top to bottom of the plot area, truncated to whole pixels.
    const float y = std::trunc(p.T + h * static_cast<float>(j) / static_cast<float>(m));
    g.DrawLine(GetColor(kFR), mRECT.L, y, mRECT.R, y, nullptr, 1.f);
    char label[16];
    // The label counts range units from the top: n 60, m 14, j 7 gives 30.
    std::snprintf(label, sizeof label, "%d", j * n / m);
    g.DrawText(mStyle.labelText, label, IRECT(mRECT.L, y, mRECT.L + 4.f * s, y + s));
  }
  for (double v : mYMarkers) {
    // Placed at |v / n| of the full control height from its top: v -12 with n 60 sits 0.2 of the
    // way down.
    const float y = std::trunc(mRECT.T + mRECT.H() * static_cast<float>(std::fabs(v / n)));
    g.DrawLine(GetColor(kHL), p.L, y, p.R, y, nullptr, 1.f);
  }
}

void TVGraphDisplay::DrawLogFrequencyGrid(IGraphics& g) {
  // A negative or NaN top frequency draws no log grid.
  if (!(mXMax >= 0.f)) return;
  const IRECT& p = mPlotBounds;
  const float s = mStyle.labelText.mSize;
  const double span = std::log(static_cast<double>(mXMax)) - std::log(kLowestFrequency);
  for (double d = kLowestFrequency; d <= kHighestDecade; d *= 10.0) {
    for (int k = 1; k <= 9; ++k) {
      const double f = k * d;
      const float x = std::round(p.L + (p.R - p.L) * static_cast<float>((std::log(f) - std::log(kLowestFrequency)) / span));
      if (k == 1) {
        g.DrawLine(GetColor(kFR), x, mRECT.T, x, mRECT.B, nullptr, 1.f);
        const std::string label = std::to_string(static_cast<long long>(f));
        g.DrawText(mStyle.labelText, label.c_str(), IRECT(x, mRECT.B - 2.f * s, x + label.size() * s, mRECT.B));
      } else {
        g.DrawLine(GetColor(kFR), x, mRECT.T, x, mRECT.B - 1.5f * s, nullptr, 1.f);
      }
    }
    // The decade that contains mXMax is the last one drawn: for 20000, the decades from 10 through
    // 10000 are drawn, then the loop stops.
    if (!(mXMax >= 9.0 * d)) break;
  }
}

void TVGraphDisplay::DrawLinearXGrid(IGraphics& g) {
  const IRECT& p = mPlotBounds;
  const int units = static_cast<int>(mXMax - mXMin);
  if (units != 0) {
    // At least one pixel per step, so the loop always ends.
    const int step = std::max(1, static_cast<int>((p.R - p.L) / static_cast<float>(units)));
    for (float x = std::trunc(p.L); x < p.R; x += static_cast<float>(step))
      g.DrawLine(GetColor(kFR), x, mRECT.T, x, mRECT.B, nullptr, 1.f);
  }
  const double range = static_cast<double>(mXMax) - static_cast<double>(mXMin);
  for (double v : mXMarkers) {
    // Placed at |v / range| of the full control width from its left edge.
    const float x = std::trunc(mRECT.L + mRECT.W() * static_cast<float>(std::fabs(v / range)));
    g.DrawLine(GetColor(kHL), x, p.T, x, p.B, nullptr, 1.f);
  }
}

void TVGraphDisplay::DrawGrid(IGraphics& g) {
  // Recomputed every frame, so changes to the sample rate, point count or mXMax show on the next
  // draw.
  ComputeXPositions();
  if (mDrawYGrid) DrawHorizontalGrid(g);
  if (mDrawXGrid) {
    if (mLogX) DrawLogFrequencyGrid(g);
    else DrawLinearXGrid(g);
  }
}
