/*
 * Implements a parameter's definition, value mapping and text conversion. The Define calls all go
 * through Init, which resets every field and then stores the default as the current value; after
 * that, ToNormalized, ValueFromNormalized and ClampValue move values between the plain range and
 * 0..1. FormatValue and StringToValue are the display round trip: each looks in the registered
 * display texts first and otherwise formats or parses a number, applying the negate flag in both
 * directions.
 */
#include "IPlugParameter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace iplug {

namespace {
// Decimals shown for a step: 0.1 -> 1, 0.01 -> 2, 1 -> 0.
int PrecisionForStep(double step) {
  // Multiplies by ten until the step is a whole number, giving up at six places: 0.25 becomes 2.5
  // and then 25, so the result is 2. A step of 0 returns 0.
  int precision = 0;
  double s = std::fabs(step);
  while (precision < 6 && s > 0.0 && std::fabs(s - std::round(s)) > 1e-9) {
    s *= 10.0;
    ++precision;
  }
  return precision;
}
} // namespace

void IParam::Init(EParamType type, const char* name, double defaultVal, double minVal, double maxVal,
                  double step, const char* label, int flags, const char* group, EParamUnit unit) {
  mType = type;
  mName = name ? name : "";
  mLabel = label ? label : "";
  mGroup = group ? group : "";
  mFlags = flags;
  // Reversed bounds are swapped, so a range given as 10..0 is stored as 0..10.
  mMin = std::min(minVal, maxVal);
  mMax = std::max(minVal, maxVal);
  mStep = step;
  mUnit = unit;
  // Shape and display texts are reset so that defining a parameter again starts clean;
  // DefineDouble sets its shape after this call for that reason.
  mShape = ShapeLinear;
  mDisplayPrecision = PrecisionForStep(step);
  mDefault = defaultVal;
  mDisplayTexts.clear();
  // The default is stored as given, through Set rather than ClampValue.
  Set(defaultVal);
}

void IParam::DefineDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                          const char* label, int flags, const char* group, EShape shape, EParamUnit unit) {
  Init(kTypeDouble, name, defaultVal, minVal, maxVal, step, label, flags, group, unit);
  mShape = shape;
}

void IParam::DefineEnum(const char* name, int defaultVal, int nEnums, const char* label, int flags,
                        const char* group) {
  // nEnums values map to 0..nEnums-1 (3 gives 0..2); a count of 0 or less gives the single value
  // 0.
  Init(kTypeEnum, name, defaultVal, 0, std::max(nEnums - 1, 0), 1.0, label, flags | kFlagStepped, group,
       kUnitCustom);
}

void IParam::DefineBool(const char* name, bool defaultVal, const char* label, int flags, const char* group,
                        const char* offText, const char* onText) {
  Init(kTypeBool, name, defaultVal ? 1.0 : 0.0, 0.0, 1.0, 1.0, label, flags | kFlagStepped, group,
       kUnitCustom);
  AddDisplayText(0.0, offText);
  AddDisplayText(1.0, onText);
}

void IParam::DefineInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label, int flags,
                       const char* group) {
  Init(kTypeInt, name, defaultVal, minVal, maxVal, 1.0, label, flags | kFlagStepped, group, kUnitCustom);
}

void IParam::AddDisplayText(double value, const char* text) {
  mDisplayTexts.push_back({value, text ? text : ""});
}

// Counts the step intervals across the range: 0..2 with step 1 gives 2.
int IParam::NSteps() const {
  if (!Stepped() || mStep <= 0.0) return 0;
  return static_cast<int>(std::lround((mMax - mMin) / mStep));
}

double IParam::ToNormalized(double plain) const {
  // An empty or degenerate range maps every value to 0, which also avoids dividing by zero.
  if (mMax <= mMin) return 0.0;
  // For a range of -12..12, a plain value of 0 gives 0.5.
  const double n = (plain - mMin) / (mMax - mMin);
  if (std::isnan(n)) return DefaultNormalized();
  return std::clamp(n, 0.0, 1.0);
}

double IParam::ValueFromNormalized(double normalized) const {
  if (std::isnan(normalized)) return mDefault;
  const double n = std::clamp(normalized, 0.0, 1.0);
  return ClampValue(mMin + n * (mMax - mMin));
}

double IParam::ClampValue(double value) const {
  if (std::isnan(value)) return mDefault;
  double v = value;
  // Infinities skip the rounding and are clamped to the nearest end below.
  if (Stepped() && mStep > 0.0 && std::isfinite(v)) v = std::round(v / mStep) * mStep;
  return std::clamp(v, mMin, mMax);
}

const char* IParam::DisplayTextFor(double value) const {
  for (const auto& dt : mDisplayTexts)
    if (dt.value == value) return dt.text.c_str();
  return "";
}

bool IParam::MapDisplayText(const char* text, double* pValue) const {
  if (!text) return false;
  for (const auto& dt : mDisplayTexts) {
    if (dt.text == text) {
      if (pValue) *pValue = dt.value;
      return true;
    }
  }
  return false;
}

std::string IParam::FormatValue(double value, bool normalized) const {
  double v = normalized ? ValueFromNormalized(value) : value;
  if (!mDisplayTexts.empty()) {
    const char* text = DisplayTextFor(v);
    // A registered empty text falls through to the numeric form.
    if (*text) return text;
  }
  if (mFlags & kFlagNegateDisplay) v = -v;
  char buf[64];
  // Non-double types are truncated toward zero, so 2.7 shows as "2"; the sign flag turns 3 into
  // "+3".
  if (mDisplayPrecision == 0 || mType != kTypeDouble) {
    std::snprintf(buf, sizeof buf, (mFlags & kFlagSignDisplay) ? "%+.0f" : "%.0f", std::trunc(v));
  } else {
    std::snprintf(buf, sizeof buf, (mFlags & kFlagSignDisplay) ? "%+.*f" : "%.*f", mDisplayPrecision, v);
  }
  return buf;
}

bool IParam::StringToValue(const char* text, double* pValue) const {
  if (!text) return false;
  double v = 0.0;
  // A matched display text returns its stored value, without negation or clamping.
  if (MapDisplayText(text, &v)) {
    *pValue = v;
    return true;
  }
  char* end = nullptr;
  v = std::strtod(text, &end);
  // strtod stops at the first character it cannot read, so "3 dB" reads as 3; only text with no
  // leading number is rejected.
  if (end == text || !std::isfinite(v)) return false;
  // Negating here undoes the negation FormatValue applied, so a typed value matches what was
  // shown.
  if (mFlags & kFlagNegateDisplay) v = -v;
  *pValue = ClampValue(v);
  return true;
}

} // namespace iplug
