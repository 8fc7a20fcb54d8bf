#pragma once
// TVGraphDisplay: a plot of N values (a curve such as a magnitude spectrum) over a linear x axis
// or a logarithmic frequency axis starting at 10 Hz, with an optional grid, "%d" labels and two
// lists of marker lines. Part of the maker's control set; the editor layout does not use it, and
// only the AAX module compiles it in.
//
// User-interface thread only, like every control.
#include <vector>

#include "IControl.h"

class TVGraphDisplay : public iplug::igraphics::IControl, public iplug::igraphics::IVectorBase {
public:
  // Style: colour 1 the curve, colour 3 grid and frame, colour 4 markers, the label text for the
  // grid labels (its size S reserves 3 x S on the left and 2 x S at the bottom for them).
  TVGraphDisplay(const iplug::igraphics::IRECT& bounds, int pointCount, float xMin, float xMax, float yMin,
                 float yMax, bool drawXGrid, bool drawYGrid, bool logX,
                 const iplug::igraphics::IVStyle& style = iplug::igraphics::DEFAULT_STYLE);
  ~TVGraphDisplay() override;

  void Draw(iplug::igraphics::IGraphics& g) override;

  // New, unfilled arrays of n points (a negative n counts as 0); no redraw.
  void SetPointCount(int n);
  // Reads PointCount() values; linear false converts magnitudes to dB first. Values below the
  // bottom of the range (and minus infinity) are raised to it. Redraws.
  void SetValues(const double* values, bool linear);
  void SetXMin(float v) { mXMin = v; MarkDirty(false); }
  void SetXMax(float v) { mXMax = v; MarkDirty(false); }
  void SetYMin(float v) { mYMin = v; MarkDirty(false); }
  void SetYMax(float v) { mYMax = v; MarkDirty(false); }
  void SetSampleRate(int sampleRate) { mSampleRate = sampleRate; }

  // Marker lists: no duplicates on add; remove drops every equal value. No redraw.
  void AddXMarker(float v) { AddMarker(mXMarkers, v); }
  void AddYMarker(float v) { AddMarker(mYMarkers, v); }
  void RemoveXMarker(float v) { RemoveMarker(mXMarkers, v); }
  void RemoveYMarker(float v) { RemoveMarker(mYMarkers, v); }
  void ClearXMarkers() { mXMarkers.clear(); }
  void ClearYMarkers() { mYMarkers.clear(); }

  int PointCount() const { return mPointCount; }
  const float* YValues() const { return mYValues.data(); }
  const float* XPositions() const { return mXPositions.data(); }
  const std::vector<double>& XMarkers() const { return mXMarkers; }
  const std::vector<double>& YMarkers() const { return mYMarkers; }
  const iplug::igraphics::IRECT& PlotBounds() const { return mPlotBounds; }
  // Divisions of the horizontal grid for a plot of height h: one per unit of the y range, fewer
  // when labels would come closer than S + 4 pixels; 0 when no grid fits.
  int YGridDivisions(float h) const;

private:
  void DrawGrid(iplug::igraphics::IGraphics& g);
  void ComputeXPositions();
  void DrawHorizontalGrid(iplug::igraphics::IGraphics& g);
  void DrawLogFrequencyGrid(iplug::igraphics::IGraphics& g);
  void DrawLinearXGrid(iplug::igraphics::IGraphics& g);
  static void AddMarker(std::vector<double>& list, float v);
  static void RemoveMarker(std::vector<double>& list, float v);

  int mPointCount = 0;
  int mSampleRate = 0;
  std::vector<float> mYValues;
  std::vector<float> mXPositions;
  float mXMin = 0.f;
  float mXMax = 0.f;
  float mYMin = 0.f;
  float mYMax = 0.f;
  bool mDrawXGrid;
  bool mDrawYGrid;
  bool mLogX;
  iplug::igraphics::IRECT mPlotBounds;
  std::vector<double> mXMarkers;
  std::vector<double> mYMarkers;
};
