#pragma once
// One plug-in parameter: definition, plain value (stored atomically), normalisation and display.
// Values are plain (not normalised) doubles. Set/Value are safe from any thread; the definition
// calls run only during construction.
#include <atomic>
#include <string>
#include <vector>

namespace iplug {

class IParam {
public:
  enum EParamType { kTypeNone, kTypeBool, kTypeInt, kTypeEnum, kTypeDouble };
  enum EParamUnit { kUnitPercentage, kUnitSeconds, kUnitMilliseconds, kUnitSamples, kUnitDB,
    kUnitLinearGain, kUnitPan, kUnitPhase, kUnitDegrees, kUnitMeters, kUnitRate, kUnitRatio,
    kUnitFrequency, kUnitOctaves, kUnitCents, kUnitAbsCents, kUnitSemitones, kUnitMIDINote,
    kUnitMIDICtrlNum, kUnitBPM, kUnitBeats, kUnitCustom };
  static_assert(kUnitCustom == 21, "hosts see the custom unit as code 21");

  enum EFlags {
    kFlagsNone = 0,
    kFlagCannotAutomate = 1,
    kFlagStepped = 2,
    kFlagNegateDisplay = 4,
    kFlagSignDisplay = 8,
    kFlagMeta = 16, // carried but read by nobody
  };

  enum EShape { ShapeLinear };

  IParam() = default;
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  void DefineDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                    const char* label = "", int flags = 0, const char* group = "",
                    EShape shape = ShapeLinear, EParamUnit unit = kUnitCustom);
  void DefineEnum(const char* name, int defaultVal, int nEnums, const char* label = "",
                  int flags = 0, const char* group = "");
  void DefineBool(const char* name, bool defaultVal, const char* label = "", int flags = 0,
                  const char* group = "", const char* offText = "off", const char* onText = "on");
  void DefineInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label = "",
                 int flags = 0, const char* group = "");
  void AddDisplayText(double value, const char* text);

  // Value access (any thread).
  double Value() const { return mValue.load(std::memory_order_relaxed); }
  bool Bool() const { return Value() >= 0.5; }
  // Atomic exchange of a plain value; no notification of anyone.
  void Set(double value) { mValue.exchange(value, std::memory_order_relaxed); }
  void SetNormalized(double normalized) { Set(ValueFromNormalized(normalized)); }

  // The current value mapped to 0..1 and limited to it.
  double NormalizedValue() const { return ToNormalized(Value()); }
  double ToNormalized(double plain) const;
  // The plain value of a normalised one, stepped and limited to the range.
  double ValueFromNormalized(double normalized) const;
  // Rounds stepped values to the step, then limits to the range; NaN gives the default.
  double ClampValue(double value) const;
  double Constrain(double value) const { return ClampValue(value); }

  // Definition.
  EParamType Type() const { return mType; }
  const char* Name() const { return mName.c_str(); }
  const char* UnitLabel() const { return mLabel.c_str(); }
  const char* Group() const { return mGroup.c_str(); }
  int Flags() const { return mFlags; }
  bool Stepped() const { return (mFlags & kFlagStepped) != 0; }
  bool CanAutomate() const { return (mFlags & kFlagCannotAutomate) == 0; }
  double Default() const { return mDefault; }
  double DefaultNormalized() const { return ToNormalized(mDefault); }
  double Min() const { return mMin; }
  double Max() const { return mMax; }
  double Step() const { return mStep; }
  int DisplayPrecision() const { return mDisplayPrecision; }
  EParamUnit Unit() const { return mUnit; }
  EShape Shape() const { return mShape; }
  // Number of values of a stepped parameter (0 for continuous ones).
  int NSteps() const;

  int DisplayTextCount() const { return static_cast<int>(mDisplayTexts.size()); }
  // The text registered for exactly this value, or "" when none.
  const char* DisplayTextFor(double value) const;
  // Reverse lookup for text entry: true and the value when the text is one of the display texts.
  bool MapDisplayText(const char* text, double* pValue) const;

  // The displayed text of a value (or of the current one): the display text when one is
  // registered, else the number with the step's precision (negated/signed per flags).
  std::string FormatValue(double value, bool normalized = false) const;
  std::string FormatValue() const { return FormatValue(Value(), false); }
  // Parses a typed text (display text or number) into a plain value; false when unreadable.
  bool StringToValue(const char* text, double* pValue) const;

private:
  void Init(EParamType type, const char* name, double defaultVal, double minVal, double maxVal,
            double step, const char* label, int flags, const char* group, EParamUnit unit);

  struct DisplayText { double value; std::string text; };

  EParamType mType = kTypeNone;
  std::string mName = "";
  std::string mLabel;
  std::string mGroup;
  int mFlags = 0;
  double mDefault = 0.0, mMin = 0.0, mMax = 1.0, mStep = 1.0;
  int mDisplayPrecision = 0;
  EParamUnit mUnit = kUnitCustom;
  EShape mShape = ShapeLinear;
  std::vector<DisplayText> mDisplayTexts;
  std::atomic<double> mValue{0.0};
};

} // namespace iplug
