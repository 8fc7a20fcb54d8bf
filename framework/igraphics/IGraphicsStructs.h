#pragma once
// Value types of the graphics layer: rectangles, colours, text styles, the vector-control style
// record, blends, patterns, fill/stroke options, shadows, mouse modifiers and the small enums the
// controls share. Plain values: copy them freely, no thread affinity.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

namespace iplug {
namespace igraphics {

class IControl;
class IGraphics;
class IPopupMenu;

// ---- Geometry ---------------------------------------------------------------------------------

// (left, top, right, bottom) in logical pixels, y downward.
struct IRECT {
  float L = 0.f, T = 0.f, R = 0.f, B = 0.f;

  IRECT() = default;
  IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}
  static IRECT MakeXYWH(float x, float y, float w, float h) { return IRECT(x, y, x + w, y + h); }

  bool Empty() const { return !(R > L && B > T); }
  bool IsFinite() const { return std::isfinite(L) && std::isfinite(T) && std::isfinite(R) && std::isfinite(B); }
  float W() const { return R - L; }
  float H() const { return B - T; }
  float MW() const { return 0.5f * (L + R); }
  float MH() const { return 0.5f * (T + B); }
  float Area() const { return W() * H(); }

  bool operator==(const IRECT& o) const { return L == o.L && T == o.T && R == o.R && B == o.B; }
  bool operator!=(const IRECT& o) const { return !(*this == o); }

  // Half-open on the right and bottom edges, so neighbouring rectangles never both contain a point.
  bool Contains(float x, float y) const { return x >= L && x < R && y >= T && y < B; }
  bool Contains(const IRECT& r) const { return r.L >= L && r.R <= R && r.T >= T && r.B <= B; }
  bool Intersects(const IRECT& r) const { return !Empty() && !r.Empty() && r.L < R && r.R > L && r.T < B && r.B > T; }

  IRECT Union(const IRECT& r) const {
    if (Empty()) return r;
    if (r.Empty()) return *this;
    return IRECT(std::min(L, r.L), std::min(T, r.T), std::max(R, r.R), std::max(B, r.B));
  }
  IRECT Intersect(const IRECT& r) const {
    IRECT o(std::max(L, r.L), std::max(T, r.T), std::min(R, r.R), std::min(B, r.B));
    return o.Empty() ? IRECT() : o;
  }

  IRECT GetPadded(float p) const { return IRECT(L - p, T - p, R + p, B + p); }
  IRECT GetPadded(float l, float t, float r, float b) const { return IRECT(L + l, T + t, R + r, B + b); }
  IRECT GetTranslated(float x, float y) const { return IRECT(L + x, T + y, R + x, B + y); }
  IRECT GetVShifted(float y) const { return GetTranslated(0.f, y); }
  IRECT GetHShifted(float x) const { return GetTranslated(x, 0.f); }
  IRECT GetScaled(float s) const { return IRECT(L * s, T * s, R * s, B * s); }
  // Scaled about the centre by a fraction of width and height.
  IRECT GetScaledAboutCentre(float s) const {
    const float hw = 0.5f * W() * s, hh = 0.5f * H() * s;
    return IRECT(MW() - hw, MH() - hh, MW() + hw, MH() + hh);
  }
  IRECT GetCentredInside(float w, float h) const {
    return IRECT(MW() - 0.5f * w, MH() - 0.5f * h, MW() + 0.5f * w, MH() + 0.5f * h);
  }
  IRECT GetFromTop(float h) const { return IRECT(L, T, R, T + h); }
  IRECT GetFromBottom(float h) const { return IRECT(L, B - h, R, B); }
  IRECT GetFromLeft(float w) const { return IRECT(L, T, L + w, B); }
  IRECT GetFromRight(float w) const { return IRECT(R - w, T, R, B); }
  IRECT GetReducedFromTop(float h) const { return IRECT(L, T + h, R, B); }
  IRECT GetReducedFromBottom(float h) const { return IRECT(L, T, R, B - h); }
  IRECT GetReducedFromLeft(float w) const { return IRECT(L + w, T, R, B); }
  IRECT GetReducedFromRight(float w) const { return IRECT(L, T, R - w, B); }
  // Square of the shorter side, centred.
  IRECT GetCentredSquare() const { const float s = std::min(W(), H()); return GetCentredInside(s, s); }
  // Cell i of n equal cells side by side (horizontal) or stacked (vertical).
  IRECT SubRectHorizontal(int n, int i) const {
    const float w = W() / static_cast<float>(n);
    return IRECT(L + w * static_cast<float>(i), T, L + w * static_cast<float>(i + 1), B);
  }
  IRECT SubRectVertical(int n, int i) const {
    const float h = H() / static_cast<float>(n);
    return IRECT(L, T + h * static_cast<float>(i), R, T + h * static_cast<float>(i + 1));
  }
  // Whole-pixel rectangle that covers this one.
  IRECT GetPixelAligned() const { return IRECT(std::floor(L), std::floor(T), std::ceil(R), std::ceil(B)); }
};

enum class EDirection { Vertical, Horizontal };

// ---- Colour -----------------------------------------------------------------------------------

// A R G B, each 0 to 255.
struct IColor {
  int A = 255, R = 0, G = 0, B = 0;

  IColor() = default;
  IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}
  bool operator==(const IColor& o) const { return A == o.A && R == o.R && G == o.G && B == o.B; }
  bool operator!=(const IColor& o) const { return !(*this == o); }

  float Af() const { return static_cast<float>(A) / 255.f; }
  IColor WithOpacity(float alpha) const {
    return IColor(static_cast<int>(std::clamp(alpha, 0.f, 1.f) * 255.f), R, G, B);
  }
  IColor WithAlpha(int a) const { return IColor(a, R, G, B); }
  // Clamps every channel to 0..255.
  void Clamp() {
    A = std::clamp(A, 0, 255); R = std::clamp(R, 0, 255); G = std::clamp(G, 0, 255); B = std::clamp(B, 0, 255);
  }
};

const IColor COLOR_TRANSPARENT(0, 0, 0, 0);
const IColor COLOR_TRANSLUCENT(10, 0, 0, 0);
const IColor COLOR_BLACK(255, 0, 0, 0);
const IColor COLOR_WHITE(255, 255, 255, 255);
const IColor COLOR_GRAY(255, 127, 127, 127);
const IColor COLOR_LIGHT_GRAY(255, 240, 240, 240);
const IColor COLOR_MID_GRAY(255, 200, 200, 200);
const IColor COLOR_DARK_GRAY(255, 70, 70, 70);
const IColor COLOR_RED(255, 255, 0, 0);
const IColor COLOR_GREEN(255, 0, 255, 0);
const IColor COLOR_BLUE(255, 0, 0, 255);
const IColor COLOR_YELLOW(255, 255, 255, 0);
const IColor COLOR_ORANGE(255, 255, 127, 0);

// ---- Text -------------------------------------------------------------------------------------

enum class EAlign { Near = 0, Center = 1, Far = 2 };    // left, centre, right
enum class EVAlign { Top = 0, Middle = 1, Bottom = 2 };

constexpr const char* DEFAULT_FONT = "Roboto-Regular";
constexpr float DEFAULT_TEXT_SIZE = 14.f;
const IColor DEFAULT_TEXT_FGCOLOR = COLOR_BLACK;
const IColor DEFAULT_TEXTENTRY_BGCOLOR = COLOR_WHITE;
const IColor DEFAULT_TEXTENTRY_FGCOLOR = COLOR_BLACK;

// A text style: font id (up to 63 characters), size (text height in logical pixels), colour,
// the colours of the value entry box opened over it, rotation and alignment.
struct IText {
  char mFont[64] = {};
  float mSize = DEFAULT_TEXT_SIZE;
  IColor mFGColor = DEFAULT_TEXT_FGCOLOR;
  IColor mTextEntryBGColor = DEFAULT_TEXTENTRY_BGCOLOR;
  IColor mTextEntryFGColor = DEFAULT_TEXTENTRY_FGCOLOR;
  float mAngle = 0.f;
  EAlign mAlign = EAlign::Center;
  EVAlign mVAlign = EVAlign::Middle;

  IText(float size = DEFAULT_TEXT_SIZE, const IColor& color = DEFAULT_TEXT_FGCOLOR,
        const char* fontID = nullptr, EAlign align = EAlign::Center, EVAlign valign = EVAlign::Middle,
        float angle = 0.f, const IColor& teBG = DEFAULT_TEXTENTRY_BGCOLOR,
        const IColor& teFG = DEFAULT_TEXTENTRY_FGCOLOR)
    : mSize(size), mFGColor(color), mTextEntryBGColor(teBG), mTextEntryFGColor(teFG), mAngle(angle),
      mAlign(align), mVAlign(valign) {
    SetFont(fontID ? fontID : DEFAULT_FONT);
  }
  IText(float size, EVAlign valign, const IColor& color = DEFAULT_TEXT_FGCOLOR)
    : IText(size, color, nullptr, EAlign::Center, valign) {}
  IText(float size, EAlign align, const IColor& color = DEFAULT_TEXT_FGCOLOR)
    : IText(size, color, nullptr, align) {}

  void SetFont(const char* fontID) {
    std::strncpy(mFont, fontID ? fontID : "", sizeof mFont - 1);
    mFont[sizeof mFont - 1] = '\0';
  }
  IText WithFont(const char* fontID) const { IText t = *this; t.SetFont(fontID); return t; }
  IText WithSize(float size) const { IText t = *this; t.mSize = size; return t; }
  IText WithFGColor(const IColor& c) const { IText t = *this; t.mFGColor = c; return t; }
  IText WithAlign(EAlign a) const { IText t = *this; t.mAlign = a; return t; }
  IText WithVAlign(EVAlign v) const { IText t = *this; t.mVAlign = v; return t; }
  IText WithAngle(float a) const { IText t = *this; t.mAngle = a; return t; }
  IText WithTEColors(const IColor& bg, const IColor& fg) const {
    IText t = *this; t.mTextEntryBGColor = bg; t.mTextEntryFGColor = fg; return t;
  }
};

const IText DEFAULT_TEXT = IText();
const IText DEFAULT_LABEL_TEXT = IText(19.f, COLOR_BLACK, DEFAULT_FONT, EAlign::Center, EVAlign::Top);
const IText DEFAULT_VALUE_TEXT = IText(14.f, COLOR_BLACK, DEFAULT_FONT, EAlign::Center, EVAlign::Bottom);

// ---- Blend, patterns, fill and stroke options, shadows ----------------------------------------

enum class EBlend { Default, Clobber, SourceOver, Add, Multiply };

// A compositing method and a weight (opacity factor) 0..1. Drawing calls take a pointer;
// nullptr means the default method at full weight.
struct IBlend {
  EBlend mMethod = EBlend::Default;
  float mWeight = 1.f;
  IBlend(EBlend method = EBlend::Default, float weight = 1.f) : mMethod(method), mWeight(weight) {}
};

inline float BlendWeight(const IBlend* pBlend) { return pBlend ? std::clamp(pBlend->mWeight, 0.f, 1.f) : 1.f; }

struct IColorStop {
  IColor mColor;
  float mOffset = 0.f;
  IColorStop() = default;
  IColorStop(const IColor& c, float offset) : mColor(c), mOffset(offset) {}
};

enum class EPatternType { Solid, Linear, Radial };

// A solid colour or a gradient. Linear gradients run from (x1, y1) to (x2, y2) in logical pixels;
// stop offsets are 0..1 along that line.
struct IPattern {
  static constexpr int kMaxStops = 16;
  EPatternType mType = EPatternType::Solid;
  IColorStop mStops[kMaxStops];
  int mNStops = 0;
  float mX1 = 0.f, mY1 = 0.f, mX2 = 0.f, mY2 = 0.f; // linear: end points; radial: centre, -, radius

  IPattern() : IPattern(COLOR_BLACK) {}
  IPattern(const IColor& c) { mStops[0] = IColorStop(c, 0.f); mNStops = 1; } // NOLINT: implicit on purpose
  IPattern(EPatternType type) : mType(type) {}

  void AddStop(const IColor& c, float offset) {
    if (mNStops < kMaxStops) mStops[mNStops++] = IColorStop(c, offset);
  }
  const IColor& GetStop0Color() const { return mStops[0].mColor; }

  static IPattern LinearGradient(float x1, float y1, float x2, float y2,
                                 std::initializer_list<IColorStop> stops) {
    IPattern p(EPatternType::Linear);
    p.mX1 = x1; p.mY1 = y1; p.mX2 = x2; p.mY2 = y2;
    for (const auto& s : stops) p.AddStop(s.mColor, s.mOffset);
    return p;
  }
  // Vertical: top edge to bottom edge; horizontal: left edge to right edge.
  static IPattern LinearGradient(const IRECT& bounds, EDirection direction,
                                 std::initializer_list<IColorStop> stops) {
    if (direction == EDirection::Vertical) return LinearGradient(bounds.MW(), bounds.T, bounds.MW(), bounds.B, stops);
    return LinearGradient(bounds.L, bounds.MH(), bounds.R, bounds.MH(), stops);
  }
  static IPattern RadialGradient(float cx, float cy, float r, std::initializer_list<IColorStop> stops) {
    IPattern p(EPatternType::Radial);
    p.mX1 = cx; p.mY1 = cy; p.mX2 = r;
    for (const auto& s : stops) p.AddStop(s.mColor, s.mOffset);
    return p;
  }
};

// The name some layouts use for building fill patterns.
using FillPattern = IPattern;

enum class EFillRule { Winding, EvenOdd };
enum class ELineCap { Butt, Round, Square };
enum class ELineJoin { Miter, Round, Bevel };

struct IFillOptions {
  EFillRule mFillRule = EFillRule::Winding;
  bool mPreserve = false; // keep the path after filling
  IFillOptions() = default;
  explicit IFillOptions(bool preserve, EFillRule rule = EFillRule::Winding) : mFillRule(rule), mPreserve(preserve) {}
};

struct IStrokeOptions {
  float mMiterLimit = 10.f;
  bool mPreserve = false;
  ELineCap mCapOption = ELineCap::Butt;
  ELineJoin mJoinOption = ELineJoin::Miter;
  float mDash[8] = {};
  int mDashCount = 0;
  float mDashOffset = 0.f;
};

// A drop shadow for a layer: the layer's shape painted in the pattern, blurred by mBlurSize,
// moved by the offsets and weighted by mOpacity, with the layer's own content drawn over it
// when mDrawForeground is set.
struct IShadow {
  IPattern mPattern = IPattern(COLOR_BLACK);
  float mBlurSize = 0.f;
  float mXOffset = 0.f;
  float mYOffset = 0.f;
  float mOpacity = 1.f;
  bool mDrawForeground = true;
  IShadow() = default;
  IShadow(const IPattern& pattern, float blurSize, float xOffset, float yOffset, float opacity, bool drawForeground = true)
    : mPattern(pattern), mBlurSize(blurSize), mXOffset(xOffset), mYOffset(yOffset), mOpacity(opacity), mDrawForeground(drawForeground) {}
};

// ---- The vector controls' style record --------------------------------------------------------

// Colour roles of IVStyle, by position 0..8.
enum EVColor { kBG = 0, kFG, kPR, kFR, kHL, kSH, kX1, kX2, kX3, kNumVColors };

const IColor DEFAULT_BGCOLOR = COLOR_TRANSPARENT;
const IColor DEFAULT_FGCOLOR = COLOR_MID_GRAY;
const IColor DEFAULT_PRCOLOR = COLOR_LIGHT_GRAY;
const IColor DEFAULT_FRCOLOR = COLOR_DARK_GRAY;
const IColor DEFAULT_HLCOLOR = COLOR_TRANSLUCENT;
const IColor DEFAULT_SHCOLOR = IColor(60, 0, 0, 0);
const IColor DEFAULT_X1COLOR = COLOR_BLACK;
const IColor DEFAULT_X2COLOR = COLOR_GREEN;
const IColor DEFAULT_X3COLOR = COLOR_BLUE;

// Nine colours; a shorter list leaves the remaining ones at their defaults.
struct IVColorSpec {
  IColor mColors[kNumVColors] = {DEFAULT_BGCOLOR, DEFAULT_FGCOLOR, DEFAULT_PRCOLOR, DEFAULT_FRCOLOR,
                                 DEFAULT_HLCOLOR, DEFAULT_SHCOLOR, DEFAULT_X1COLOR, DEFAULT_X2COLOR,
                                 DEFAULT_X3COLOR};
  IVColorSpec() = default;
  IVColorSpec(std::initializer_list<IColor> colors) {
    int i = 0;
    for (const auto& c : colors) {
      if (i >= kNumVColors) break;
      mColors[i++] = c;
    }
  }
  const IColor& GetColor(EVColor c) const { return mColors[c]; }
  const IColor& operator[](int i) const { return mColors[i]; }
  IColor& operator[](int i) { return mColors[i]; }
};

// The colour list of a style, built from a list of up to nine colours (missing ones default).
using StyleColors = IVColorSpec;

// Style of the vector controls. Fields by group and position:
//  flags   0 hideCursor, 1 showLabel, 2 showValue, 3 drawFrame, 4 drawShadows, 5 emboss
//  numbers 0 roundness, 1 frameThickness, 2 shadowOffset, 3 shadowOffsetX, 4 shadowOffsetY,
//          5 shadowBlur, 6 shadowOpacity, 7 widgetFrac, 8 angle
//  colours 0..8 (EVColor), the label text and the value text.
struct IVStyle {
  bool hideCursor = true;
  bool showLabel = true;
  bool showValue = true;
  bool drawFrame = true;
  bool drawShadows = true;
  bool emboss = false;
  float roundness = 0.f;
  float frameThickness = 1.f;
  float shadowOffset = 3.f;
  float shadowOffsetX = 3.f;
  float shadowOffsetY = 3.f;
  float shadowBlur = 0.f;
  float shadowOpacity = 1.f;
  float widgetFrac = 1.f;
  float angle = 0.f;
  IVColorSpec colorSpec;
  IText labelText = DEFAULT_LABEL_TEXT;
  IText valueText = DEFAULT_VALUE_TEXT;

  IVStyle() = default;

  const IColor& GetColor(EVColor c) const { return colorSpec.mColors[c]; }

  IVStyle WithShowLabel(bool v = true) const { IVStyle s = *this; s.showLabel = v; return s; }
  IVStyle WithShowValue(bool v = true) const { IVStyle s = *this; s.showValue = v; return s; }
  IVStyle WithHideCursor(bool v = true) const { IVStyle s = *this; s.hideCursor = v; return s; }
  IVStyle WithDrawFrame(bool v = true) const { IVStyle s = *this; s.drawFrame = v; return s; }
  IVStyle WithDrawShadows(bool v = true) const { IVStyle s = *this; s.drawShadows = v; return s; }
  IVStyle WithEmboss(bool v = true) const { IVStyle s = *this; s.emboss = v; return s; }
  // Roundness is a fraction of half the shorter side, limited to 0..1.
  IVStyle WithCornerRoundness(float v) const { IVStyle s = *this; s.roundness = std::clamp(v, 0.f, 1.f); return s; }
  IVStyle WithRoundness(float v) const { return WithCornerRoundness(v); }
  IVStyle WithFrameThickness(float v) const { IVStyle s = *this; s.frameThickness = v; return s; }
  IVStyle WithShadowOffset(float v) const { IVStyle s = *this; s.shadowOffset = v; return s; }
  IVStyle WithShadowOffsets(float x, float y) const { IVStyle s = *this; s.shadowOffsetX = x; s.shadowOffsetY = y; return s; }
  IVStyle WithShadowBlur(float v) const { IVStyle s = *this; s.shadowBlur = v; return s; }
  IVStyle WithShadowOpacity(float v) const { IVStyle s = *this; s.shadowOpacity = v; return s; }
  IVStyle WithWidgetFrac(float v) const { IVStyle s = *this; s.widgetFrac = std::clamp(v, 0.f, 1.f); return s; }
  IVStyle WithAngle(float v) const { IVStyle s = *this; s.angle = v; return s; }
  IVStyle WithColor(EVColor idx, const IColor& c) const { IVStyle s = *this; s.colorSpec.mColors[idx] = c; return s; }
  IVStyle WithColors(const IVColorSpec& spec) const { IVStyle s = *this; s.colorSpec = spec; return s; }
  IVStyle WithLabelText(const IText& t) const { IVStyle s = *this; s.labelText = t; return s; }
  IVStyle WithValueText(const IText& t) const { IVStyle s = *this; s.valueText = t; return s; }
};

const IVStyle DEFAULT_STYLE = IVStyle();

// Shapes of the pressable vector widgets.
enum class EVShape { Rectangle, Ellipse, Triangle, EndsRounded, AllRounded };

// ---- Mouse, cursors, prompts -------------------------------------------------------------------

struct IMouseMod {
  bool L = false, R = false, S = false, C = false, A = false; // left, right, Shift, Ctrl, Alt
  IMouseMod() = default;
  IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool a = false) : L(l), R(r), S(s), C(c), A(a) {}
  static IMouseMod Left() { return IMouseMod(true); }
  static IMouseMod Right() { return IMouseMod(false, true); }
  IMouseMod WithShift(bool v = true) const { IMouseMod m = *this; m.S = v; return m; }
  IMouseMod WithCtrl(bool v = true) const { IMouseMod m = *this; m.C = v; return m; }
  IMouseMod WithAlt(bool v = true) const { IMouseMod m = *this; m.A = v; return m; }
};

// Cursor shapes; the numbering is fixed (0 the arrow, 8 the vertical-resize arrows).
enum class ECursor {
  ARROW = 0, IBEAM, WAIT, CROSS, UPARROW, SIZENWSE, SIZENESW, SIZEWE, SIZENS, SIZEALL, INO, HAND,
  APPSTARTING, HELP
};

enum class EFileAction { Open = 0, Save = 1 };

enum EMsgBoxType { kMB_OK = 0, kMB_OKCANCEL, kMB_ABORTRETRYIGNORE, kMB_YESNOCANCEL, kMB_YESNO, kMB_RETRYCANCEL };
enum EMsgBoxResult { kNoResult = 0, kOK, kCANCEL, kABORT, kRETRY, kIGNORE, kYES, kNO };

// How the corner resizer acts: Scale keeps the logical size and changes the drawing scale; Size
// changes the logical size at the current scale.
enum class EUIResizerMode { Scale = 0, Size = 1 };

using IActionFunction = std::function<void(IControl*)>;
using IAnimationFunction = std::function<void(IControl*)>;
using IPopupFunction = std::function<void(IPopupMenu*)>;
using IMsgBoxCompletionHandlerFunc = std::function<void(EMsgBoxResult)>;

constexpr int kNoValIdx = -1;
constexpr float DEFAULT_GEARING = 4.f;
constexpr int DEFAULT_ANIMATION_DURATION = 200; // ms

} // namespace igraphics
} // namespace iplug
