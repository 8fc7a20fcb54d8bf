#pragma once
// TVMeter: a vertical decibel bar. The timer hands it a level on every tick; the meter smooths
// what it draws once per drawn frame (fast attack, 300 ms release), holds the peak for two
// seconds' worth of frames, paints three colour zones split at -12 and -6 dB under a dark
// gradient, covers the unlit part and draws its scale. A reversed meter (gain reduction) grows
// down from the top and holds the lowest value as its peak.
//
// User-interface thread only, like every control.
#include <vector>

#include "IControl.h"

class TVMeter : public iplug::igraphics::IControl, public iplug::igraphics::IVectorBase {
public:
  // Style colours: 0 background (and cover), 1 / 6 / 7 the low / middle / top zones, 3 the scale
  // lines; the label text draws the scale labels.
  TVMeter(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::IVStyle& style, float minDb,
          float maxDb, bool showScale);
  ~TVMeter() override;

  void Draw(iplug::igraphics::IGraphics& g) override;

  // Clamps the level to the range (a NaN counts as the bottom), notes a new peak, redraws.
  void SetLevelDb(double dB);
  void SetReversed(bool reversed) { mReversed = reversed; }
  // Scale marks in dB, drawn in list order; empty means automatic spacing.
  void SetMarks(std::vector<double> marks) { mMarks = std::move(marks); }
  void SetMinDb(double dB) { mMinDb = dB; mLevelDb = dB; }
  void SetMaxDb(double dB) { mMaxDb = dB; }

  double MinDb() const { return mMinDb; }
  double MaxDb() const { return mMaxDb; }
  double LevelDb() const { return mLevelDb; }
  double DisplayDb() const { return mDisplayDb; }
  double PeakDb() const { return mPeakDb; }
  int PeakHoldCounter() const { return mPeakHoldCounter; }
  bool IsReversed() const { return mReversed; }
  bool ShowsScale() const { return mShowScale; }
  const std::vector<double>& Marks() const { return mMarks; }

  // The automatic scale step in dB for a bar of height h, label size s and a range in dB:
  // labels at least s + 4 pixels apart, never less than 1 dB.
  static int AutoScaleStepDb(float h, float s, double range);

private:
  // The span of the range in whole dB.
  double Range() const;
  void DrawScale(iplug::igraphics::IGraphics& g, float fontSize);
  void DrawMark(iplug::igraphics::IGraphics& g, float y, int label, float fontSize);

  double mMinDb;
  double mMaxDb;
  double mLevelDb;
  double mDisplayDb = 0.0;
  double mPeakDb = 0.0;
  static constexpr double kZoneLowDb = -12.0;
  static constexpr double kZoneHighDb = -6.0;
  bool mShowScale;
  std::vector<double> mMarks;
  int mPeakHoldCounter = 0;
  bool mNewPeak = false;
  bool mReversed = false;
  // Weight of zones, scale and peak line: 0.4 while disabled. (Distinct from IControl's blend,
  // which the background uses.)
  iplug::igraphics::IBlend mBlend{iplug::igraphics::EBlend::Default, 0.f};
};
