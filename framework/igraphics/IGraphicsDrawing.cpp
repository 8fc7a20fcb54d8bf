// The Cairo drawing core of IGraphics: primitives, text through FreeType, blurred shapes, layers,
// the back buffer and PNG output.
#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "IGraphics.h"
#include "IGraphicsPlatform.h"

namespace iplug {
namespace igraphics {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Each overload is true only when every argument is finite; drawing calls use them to drop the
// whole shape rather than pass a NaN or infinity into Cairo.
bool Finite(float a) { return std::isfinite(a); }
bool Finite(float a, float b) { return std::isfinite(a) && std::isfinite(b); }
bool Finite(float a, float b, float c) { return Finite(a, b) && std::isfinite(c); }
bool Finite(float a, float b, float c, float d) { return Finite(a, b) && Finite(c, d); }

// Degrees, 0 at twelve o'clock, clockwise -> Cairo radians (0 at three o'clock, clockwise with y down).
double ToCairoAngle(float deg) { return (static_cast<double>(deg) - 90.0) * kPi / 180.0; }

// A null blend and any method not listed map to OVER; Clobber maps to SOURCE, which replaces the
// destination's colour and alpha instead of compositing onto it.
cairo_operator_t OperatorFor(const IBlend* pBlend) {
  if (!pBlend) return CAIRO_OPERATOR_OVER;
  switch (pBlend->mMethod) {
    case EBlend::Clobber: return CAIRO_OPERATOR_SOURCE;
    case EBlend::Add: return CAIRO_OPERATOR_ADD;
    case EBlend::Multiply: return CAIRO_OPERATOR_MULTIPLY;
    default: return CAIRO_OPERATOR_OVER;
  }
}

// Three passes of a running box blur approximate a Gaussian; data is an A8 image.
void BoxBlurA8(unsigned char* data, int w, int h, int stride, int radius) {
  // Does nothing for a null buffer, an empty image or a radius below one, so a zero blur leaves
  // the mask untouched.
  if (!data || radius < 1 || w <= 0 || h <= 0) return;
  // One scratch buffer sized to the longer side serves both the row and the column passes.
  const int n = std::max(w, h);
  std::vector<int> line(static_cast<size_t>(n));
  // The divisor is always the full window width, even at the edges, so samples past the image
  // count as zero and edges fade toward transparent. Example, radius 1 on row [0,255,0]: the first
  // sum is 0+0+255, giving 85, and each later step keeps 255 in the window, so the row becomes
  // [85,85,85].
  const int div = 2 * radius + 1;
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y) { // horizontal
      unsigned char* row = data + y * stride;
      // The row is copied first because the loop below overwrites pixels the sliding window still
      // needs to subtract.
      for (int x = 0; x < w; ++x) line[static_cast<size_t>(x)] = row[x];
      int sum = 0;
      // The sum is primed with the window centred on x = 0, which covers [-radius, radius].
      for (int k = -radius; k <= radius; ++k) sum += (k >= 0 && k < w) ? line[static_cast<size_t>(k)] : 0;
      for (int x = 0; x < w; ++x) {
        row[x] = static_cast<unsigned char>(sum / div);
        // Slides the window by one: the sample entering on the right is added and the one leaving
        // on the left is removed, so each output costs constant time whatever the radius.
        const int add = x + radius + 1, sub = x - radius;
        if (add < w) sum += line[static_cast<size_t>(add)];
        if (sub >= 0) sum -= line[static_cast<size_t>(sub)];
      }
    }
    // The same sliding sum runs down each column, stepping by stride between rows.
    for (int x = 0; x < w; ++x) { // vertical
      for (int y = 0; y < h; ++y) line[static_cast<size_t>(y)] = data[y * stride + x];
      int sum = 0;
      for (int k = -radius; k <= radius; ++k) sum += (k >= 0 && k < h) ? line[static_cast<size_t>(k)] : 0;
      for (int y = 0; y < h; ++y) {
        data[y * stride + x] = static_cast<unsigned char>(sum / div);
        const int add = y + radius + 1, sub = y - radius;
        if (add < h) sum += line[static_cast<size_t>(add)];
        if (sub >= 0) sum -= line[static_cast<size_t>(sub)];
      }
    }
  }
}

// kMaxBlur caps a blur in logical units. kMaxSurfaceSide caps an offscreen surface side in pixels.
constexpr float kMaxBlur = 200.f;
constexpr float kMaxSurfaceSide = 16384.f;

// Example: blur 12 at scale 2 gives lround(24 / 3) = 8 pixels. A negative blur clamps to 0, giving
// radius 0, which BoxBlurA8 ignores.
int BlurRadiusPixels(float blur, float scale) {
  // Three box passes of radius r spread about 3r pixels, roughly the requested blur size.
  return static_cast<int>(std::lround(std::clamp(blur, 0.f, kMaxBlur) * scale / 3.f));
}

// Pixel side of a logical length at a scale, or -1 when it is not a sane surface size.
int SurfaceSide(float logical, float scale) {
  // Rounds up so the surface covers partial pixels. Example: 10.2 logical at scale 2 gives
  // ceil(20.4) = 21. A negative, NaN or oversized result gives -1, and zero stays 0.
  const float px = std::ceil(logical * scale);
  return (std::isfinite(px) && px >= 0.f && px <= kMaxSurfaceSide) ? static_cast<int>(px) : -1;
}

void AddRoundRectPath(cairo_t* cr, const IRECT& r, float tl, float tr, float br, float bl) {
  // Radii are clamped to half the shorter side so neighbouring corner arcs cannot overlap. A
  // negative radius becomes 0, which leaves a sharp corner.
  const float maxR = 0.5f * std::min(r.W(), r.H());
  tl = std::clamp(tl, 0.f, maxR); tr = std::clamp(tr, 0.f, maxR);
  br = std::clamp(br, 0.f, maxR); bl = std::clamp(bl, 0.f, maxR);
  // A new sub-path keeps Cairo from joining this shape to the previous current point with a line.
  cairo_new_sub_path(cr);
  // The corners run clockwise from top-right. cairo_arc draws the straight edge between
  // consecutive arcs.
  cairo_arc(cr, r.R - tr, r.T + tr, tr, -kPi / 2, 0);
  cairo_arc(cr, r.R - br, r.B - br, br, 0, kPi / 2);
  cairo_arc(cr, r.L + bl, r.B - bl, bl, kPi / 2, kPi);
  cairo_arc(cr, r.L + tl, r.T + tl, tl, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

void AddEllipsePath(cairo_t* cr, const IRECT& r) {
  // A zero or negative size is skipped because scaling by zero would give Cairo a singular matrix.
  if (r.W() <= 0.f || r.H() <= 0.f) return;
  // The unit circle is drawn under a temporary translate and scale. The path keeps its stretched
  // shape after the restore, while later drawing does not inherit the transform.
  cairo_save(cr);
  cairo_translate(cr, r.MW(), r.MH());
  cairo_scale(cr, 0.5 * r.W(), 0.5 * r.H());
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_close_path(cr);
  cairo_restore(cr);
}

} // namespace

// ==== Fonts ========================================================================================

namespace {
// Faces are shared by every context of the process and live until it ends: FreeType faces must
// outlive every Cairo font that uses them, and the embedded data never goes away.
struct FaceStore {
  // Guards both the face map and the owned byte buffers, since several contexts may register or
  // look up fonts at once.
  std::mutex mutex;
  FT_Library library = nullptr;
  // The key is the address of the font bytes, not their content: the same address reuses a face,
  // while identical bytes at another address get a new one.
  std::map<const void*, cairo_font_face_t*> faces;            // by data address
  // Each buffer sits behind its own pointer so its data() address stays fixed when the outer
  // vector grows. FreeType reads memory faces in place, so these bytes must never move.
  std::vector<std::unique_ptr<std::vector<unsigned char>>> ownedData;

  // Returns the cached face for these bytes, or builds one. A failure is not cached, so a later
  // call with the same data tries again.
  cairo_font_face_t* FaceFor(const unsigned char* data, size_t size) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = faces.find(data);
    if (it != faces.end()) return it->second;
    // The FreeType library is created lazily on the first face that is not already cached.
    if (!library && FT_Init_FreeType(&library) != 0) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, data, static_cast<FT_Long>(size), 0, &face) != 0) return nullptr;
    cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(face, 0);
    // On a bad Cairo face both the wrapper and the FreeType face are released so nothing from the
    // failed attempt stays alive.
    if (cairo_font_face_status(cf) != CAIRO_STATUS_SUCCESS) {
      cairo_font_face_destroy(cf);
      FT_Done_Face(face);
      return nullptr;
    }
    faces[data] = cf;
    return cf;
  }
  // Moves the bytes into storage that is never freed and returns their lasting address for use as
  // a FaceFor key.
  const unsigned char* Keep(std::vector<unsigned char> bytes) {
    std::lock_guard<std::mutex> lock(mutex);
    ownedData.push_back(std::make_unique<std::vector<unsigned char>>(std::move(bytes)));
    return ownedData.back()->data();
  }
};

FaceStore& Faces() {
  // Leaked on purpose so no face is torn down during static destruction while something may still
  // render with it.
  static FaceStore* store = new FaceStore(); // deliberately never destroyed (see above)
  return *store;
}

} // namespace

// A 1x1 scratch context lets text be measured, and fonts set, when no drawing context exists.
FontCache::FontCache(void* mod) : module(mod) {
  scratchSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  scratch = cairo_create(scratchSurface);
}

FontCache::~FontCache() {
  cairo_destroy(scratch);
  cairo_surface_destroy(scratchSurface);
}

// Lookup order is the given id (null is treated as the empty string), then whatever is registered
// as DEFAULT_FONT, then an embedded fallback.
cairo_font_face_t* FontCache::Find(const char* id) {
  auto it = byId.find(id ? id : "");
  if (it != byId.end()) return it->second;
  it = byId.find(DEFAULT_FONT);
  if (it != byId.end()) return it->second;
  // The fallback is built once, preferring the named embedded font and otherwise the first
  // embedded one. It stays null, and is retried on the next call, if the module has none.
  if (!fallback) {
    const EmbeddedFont* f = FindEmbeddedFont("Roboto-Regular.ttf", module);
    if (!f) f = FirstEmbeddedFont(module);
    if (f) fallback = Faces().FaceFor(f->data, f->size);
  }
  return fallback;
}

bool IGraphics::RegisterFont(const char* fontID, const char* fileName) {
  if (!fontID || !fileName) return false;
  cairo_font_face_t* face = nullptr;
  // An embedded font of that name is used in place without copying. Only otherwise is the name
  // read as a file on disk.
  if (const EmbeddedFont* f = FindEmbeddedFont(fileName, mFonts->module)) {
    face = Faces().FaceFor(f->data, f->size);
  } else {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return false;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return false;
    // The size is taken before the bytes are moved into the store.
    const size_t n = bytes.size();
    // Each disk registration stores a new copy and so creates a new face, even for a file that was
    // registered before.
    face = Faces().FaceFor(Faces().Keep(std::move(bytes)), n);
  }
  if (!face) return false;
  // Registering an existing id replaces its face.
  mFonts->byId[fontID] = face;
  return true;
}

bool IGraphics::RegisterFont(const char* fontID, const void* data, size_t size) {
  if (!fontID || !data || size == 0) return false;
  const auto* p = static_cast<const unsigned char*>(data);
  // The caller's bytes are copied into the store, so the caller may free its buffer once this
  // returns.
  cairo_font_face_t* face = Faces().FaceFor(Faces().Keep(std::vector<unsigned char>(p, p + size)), size);
  if (!face) return false;
  mFonts->byId[fontID] = face;
  return true;
}

// Only explicit registrations count. The default font and the embedded fallback that Find resolves
// to are not reported here.
bool IGraphics::HasFont(const char* fontID) const { return mFonts->byId.count(fontID ? fontID : "") > 0; }

namespace {
// A text style's size is the text's height (ascender to descender), as in the plug-in layouts'
// own measurements, not the em size; fonts with tall ascenders therefore draw smaller.
void SetTextHeight(cairo_t* cr, float size) {
  // Ascent and descent scale linearly with the font size, so one correction is exact. Example:
  // size 20 where ascent plus descent is 25 becomes 20*20/25 = 16, and the text is then 20 tall. A
  // non-positive size, or a font reporting no usable extents, keeps the plain size.
  const double h = std::max(0.f, size);
  cairo_set_font_size(cr, h);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  const double extent = fe.ascent + fe.descent;
  if (h > 0.0 && extent > 0.0 && std::isfinite(extent)) cairo_set_font_size(cr, h * h / extent);
}
} // namespace

bool IGraphics::SetFontFor(const IText& text) const {
  cairo_font_face_t* face = mFonts->Find(text.mFont);
  // With no drawing context active, the scratch context is set up instead.
  cairo_t* cr = mCr ? mCr : mFonts->scratch;
  // When no face resolves, the context keeps its previous face but still gets the new size. The
  // return value reports which of these happened.
  if (face) cairo_set_font_face(cr, face);
  SetTextHeight(cr, text.mSize);
  return face != nullptr;
}

// ==== Back buffer ==================================================================================

ILayer::~ILayer() { if (mSurface) cairo_surface_destroy(mSurface); }
// Takes ownership of s and releases the surface it replaces.
void ILayer::SetSurface(cairo_surface_t* s) {
  if (mSurface) cairo_surface_destroy(mSurface);
  mSurface = s;
}

void IGraphics::CreateBackBuffer() {
  // Unwinds every context pushed by DrawOnto or BeginLayer, destroying the current one and
  // stepping down the stack, before the bottom context is destroyed.
  while (!mCrStack.empty()) { cairo_destroy(mCr); mCr = mCrStack.back(); mCrStack.pop_back(); }
  if (mCr) cairo_destroy(mCr);
  if (mBackBuffer) cairo_surface_destroy(mBackBuffer);
  // The surface is sized in window pixels, and the scale lets all drawing use logical coordinates.
  mBackBuffer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, WindowWidth(), WindowHeight());
  mCr = cairo_create(mBackBuffer);
  cairo_scale(mCr, mScale, mScale);
  // Layer and clip bookkeeping refer to the contexts just destroyed, so they are reset with them.
  mLayerBounds.clear();
  mLayerClipDepth.clear();
  mClipDepth = 0;
}

IColor IGraphics::GetPixel(int x, int y) const {
  // x and y are back-buffer pixels. Any point outside the buffer, or a missing buffer, gives
  // transparent.
  if (!mBackBuffer || x < 0 || y < 0 || x >= WindowWidth() || y >= WindowHeight()) return COLOR_TRANSPARENT;
  // Pending Cairo drawing is flushed before the raw memory is read.
  cairo_surface_flush(mBackBuffer);
  const unsigned char* data = cairo_image_surface_get_data(mBackBuffer);
  if (!data) return COLOR_TRANSPARENT;
  const int stride = cairo_image_surface_get_stride(mBackBuffer);
  // ARGB32 pixels are native-endian 32-bit words with premultiplied colour, so alpha is the top
  // byte.
  const uint32_t px = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
  const int a = static_cast<int>(px >> 24);
  // Un-premultiplies with rounding. Example: alpha 128 and stored red 64 give (64*255+64)/128 =
  // 128. The min guards against stored channels above alpha, and zero alpha gives black.
  auto un = [a](uint32_t c) { return a == 0 ? 0 : static_cast<int>(std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
  return IColor(a, un((px >> 16) & 0xff), un((px >> 8) & 0xff), un(px & 0xff));
}

bool IGraphics::WritePNG(const char* path) {
  IRECT region;
  // Any pending dirty region is redrawn first so the file shows the current state. The result is
  // false when Cairo cannot write the file.
  if (IsDirty(region)) Draw(region);
  cairo_surface_flush(mBackBuffer);
  return cairo_surface_write_to_png(mBackBuffer, path) == CAIRO_STATUS_SUCCESS;
}

// Points every drawing call at cr while f runs. The stack lets calls nest and restores the
// previous target afterwards.
void IGraphics::DrawOnto(cairo_t* cr, const std::function<void()>& f) {
  mCrStack.push_back(mCr);
  mCr = cr;
  cairo_save(mCr);
  // cr's own transform is replaced by the logical-to-pixel scale so f draws in the same
  // coordinates as on the back buffer. The save and restore hand cr back to its owner unchanged.
  cairo_identity_matrix(mCr);
  cairo_scale(mCr, mScale, mScale);
  f();
  cairo_restore(mCr);
  mCr = mCrStack.back();
  mCrStack.pop_back();
}

void IGraphics::ComposeFrame(cairo_surface_t*& compose, const std::function<void()>& overlay) {
  const int w = cairo_image_surface_get_width(mBackBuffer), h = cairo_image_surface_get_height(mBackBuffer);
  // The caller owns compose. It is rebuilt only when missing or when its size no longer matches
  // the back buffer, so steady frames reuse it.
  if (!compose || cairo_image_surface_get_width(compose) != w || cairo_image_surface_get_height(compose) != h) {
    if (compose) cairo_surface_destroy(compose);
    compose = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  }
  cairo_surface_flush(mBackBuffer);
  cairo_t* cr = cairo_create(compose);
  // SOURCE copies the back buffer outright, alpha included, replacing the previous frame. OVER
  // then lets the overlay blend on top.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, mBackBuffer, 0, 0);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  DrawOnto(cr, overlay);
  cairo_destroy(cr);
}

void IGraphics::DrawShownTooltip() {
  static const IColor kTipText(255, 20, 20, 20), kTipFrame(255, 120, 120, 120);
  const IText t(13.f, kTipText, DEFAULT_FONT, EAlign::Near, EVAlign::Middle);
  IRECT m(0, 0, 1000, 20);
  // The width is the measured text plus 6 units of padding on each side.
  const float w = MeasureText(t, ShownTooltip().c_str(), m) + 12.f;
  const float W = static_cast<float>(Width()), H = static_cast<float>(Height());
  float x = TooltipX() + 12.f, y = TooltipY() + 18.f;
  // Keeps the box inside the window horizontally. When the text is wider than the window, the
  // upper limit falls to 0 and the box starts at the left edge.
  x = std::clamp(x, 0.f, std::max(0.f, W - w));
  // When the box would pass the bottom, it flips above the pointer: the 24 is the 20-unit height
  // plus a 4-unit gap. Example: H = 300 and TooltipY = 290 give y = 308, and 328 > 300, so y
  // becomes 266.
  if (y + 20.f > H) y = TooltipY() - 24.f;
  const IRECT r(x, y, x + w, y + 20.f);
  FillRect(IColor(255, 255, 255, 225), r);
  DrawRect(kTipFrame, r);
  DrawText(t, ShownTooltip().c_str(), r.GetReducedFromLeft(6.f));
}

// ==== Colours and patterns =========================================================================

void IGraphics::ApplyBlendOperator(const IBlend* pBlend) { cairo_set_operator(mCr, OperatorFor(pBlend)); }

void IGraphics::ApplyColor(const IColor& c, const IBlend* pBlend) {
  cairo_set_operator(mCr, OperatorFor(pBlend));
  // The colour's alpha is multiplied by the blend weight, so a blend fades the colour as well as
  // choosing the operator.
  cairo_set_source_rgba(mCr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0 * BlendWeight(pBlend));
}

void IGraphics::ApplyPattern(const IPattern& p, const IBlend* pBlend) {
  // Solid patterns, patterns without stops and non-finite end points become a flat colour: the
  // first stop, or black when there is none.
  if (p.mType == EPatternType::Solid || p.mNStops == 0 ||
      !Finite(p.mX1, p.mY1, p.mX2, p.mY2)) {
    ApplyColor(p.mNStops > 0 ? p.mStops[0].mColor : COLOR_BLACK, pBlend);
    return;
  }
  cairo_pattern_t* pat = p.mType == EPatternType::Linear
    ? cairo_pattern_create_linear(p.mX1, p.mY1, p.mX2, p.mY2)
    : cairo_pattern_create_radial(p.mX1, p.mY1, 0, p.mX1, p.mY1, p.mX2);
  const float w = BlendWeight(pBlend);
  for (int i = 0; i < p.mNStops; ++i) {
    const IColor& c = p.mStops[i].mColor;
    if (!std::isfinite(p.mStops[i].mOffset)) continue; // a NaN stop would break the whole context
    // Offsets are clamped into 0..1 and every stop's alpha carries the blend weight.
    cairo_pattern_add_color_stop_rgba(pat, std::clamp(p.mStops[i].mOffset, 0.f, 1.f), c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0 * w);
  }
  cairo_set_operator(mCr, OperatorFor(pBlend));
  cairo_set_source(mCr, pat);
  // The context holds its own reference to the pattern, so this function's reference can be
  // released at once.
  cairo_pattern_destroy(pat);
}

// ==== Primitives ===================================================================================

void IGraphics::FillRect(const IColor& color, const IRECT& r, const IBlend* pBlend) {
  // Each primitive drops non-finite input and then clears any pending path, so only its own shape
  // is filled or stroked.
  if (!r.IsFinite()) return;
  ApplyColor(color, pBlend);
  cairo_new_path(mCr);
  cairo_rectangle(mCr, r.L, r.T, r.W(), r.H());
  cairo_fill(mCr);
}

void IGraphics::DrawRect(const IColor& color, const IRECT& r, const IBlend* pBlend, float thickness) {
  if (!r.IsFinite() || !Finite(thickness)) return;
  ApplyColor(color, pBlend);
  cairo_new_path(mCr);
  cairo_rectangle(mCr, r.L, r.T, r.W(), r.H());
  // Line width, like the caps and joins set below, stays on the context for later strokes until
  // something sets it again.
  cairo_set_line_width(mCr, thickness);
  cairo_stroke(mCr);
}

void IGraphics::FillRoundRect(const IColor& color, const IRECT& r, float cr, const IBlend* pBlend) {
  // The single radius is used for all four corners.
  FillRoundRect(color, r, cr, cr, cr, cr, pBlend);
}

void IGraphics::FillRoundRect(const IColor& color, const IRECT& r, float tl, float tr, float br, float bl, const IBlend* pBlend) {
  if (!r.IsFinite() || !Finite(tl, tr, br, bl)) return;
  ApplyColor(color, pBlend);
  cairo_new_path(mCr);
  AddRoundRectPath(mCr, r, tl, tr, br, bl);
  cairo_fill(mCr);
}

void IGraphics::DrawRoundRect(const IColor& color, const IRECT& r, float cr, const IBlend* pBlend, float thickness) {
  if (!r.IsFinite() || !Finite(cr, thickness)) return;
  ApplyColor(color, pBlend);
  cairo_new_path(mCr);
  AddRoundRectPath(mCr, r, cr, cr, cr, cr);
  cairo_set_line_width(mCr, thickness);
  cairo_stroke(mCr);
}

void IGraphics::FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3, const IBlend* pBlend) {
  if (!Finite(x1, y1, x2, y2) || !Finite(x3, y3)) return;
  ApplyColor(color, pBlend);
  cairo_new_path(mCr);
  // PathAddTriangle checks its coordinates again, which is harmless here since they are already
  // known to be finite.
  PathAddTriangle(x1, y1, x2, y2, x3, y3);
  cairo_fill(mCr);
}

void IGraphics::DrawTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3, float y3, const IBlend* pBlend, float thickness) {
  if (!Finite(x1, y1, x2, y2) || !Finite(x3, y3) || !Finite(thickness)) return;
  ApplyColor(color, pBlend);
  cairo_new_path(mCr);
  PathAddTriangle(x1, y1, x2, y2, x3, y3);
  cairo_set_line_width(mCr, thickness);
  cairo_stroke(mCr);
}

void IGraphics::DrawLine(const IColor& color, float x1, float y1, float x2, float y2, const IBlend* pBlend, float thickness) {
  if (!Finite(x1, y1, x2, y2) || !Finite(thickness)) return;
  ApplyColor(color, pBlend);
  cairo_new_path(mCr);
  cairo_move_to(mCr, x1, y1);
  cairo_line_to(mCr, x2, y2);
  cairo_set_line_width(mCr, thickness);
  // Butt caps make the line end exactly at its two end points. The setting stays on the context
  // afterwards.
  cairo_set_line_cap(mCr, CAIRO_LINE_CAP_BUTT);
  cairo_stroke(mCr);
}

void IGraphics::FillEllipse(const IColor& color, const IRECT& r, const IBlend* pBlend) {
  if (!r.IsFinite()) return;
  ApplyColor(color, pBlend);
  cairo_new_path(mCr);
  AddEllipsePath(mCr, r);
  cairo_fill(mCr);
}

void IGraphics::DrawEllipse(const IColor& color, const IRECT& r, const IBlend* pBlend, float thickness) {
  if (!r.IsFinite() || !Finite(thickness)) return;
  ApplyColor(color, pBlend);
  cairo_new_path(mCr);
  AddEllipsePath(mCr, r);
  cairo_set_line_width(mCr, thickness);
  cairo_stroke(mCr);
}

void IGraphics::FillCircle(const IColor& color, float cx, float cy, float r, const IBlend* pBlend) {
  // A circle is the ellipse of its bounding square, so a negative radius makes an empty rectangle
  // and draws nothing.
  FillEllipse(color, IRECT(cx - r, cy - r, cx + r, cy + r), pBlend);
}

void IGraphics::DrawCircle(const IColor& color, float cx, float cy, float r, const IBlend* pBlend, float thickness) {
  DrawEllipse(color, IRECT(cx - r, cy - r, cx + r, cy + r), pBlend, thickness);
}

void IGraphics::DrawArc(const IColor& color, float cx, float cy, float r, float a1, float a2, const IBlend* pBlend, float thickness) {
  if (!Finite(cx, cy, r, thickness) || !Finite(a1, a2)) return;
  ApplyColor(color, pBlend);
  cairo_new_path(mCr);
  // Angles are in degrees, clockwise from twelve o'clock. Cairo raises an end angle below the
  // start by full turns, so the arc always sweeps clockwise. Example: -135 to 135 draws the
  // 270-degree arc over the top.
  cairo_arc(mCr, cx, cy, r, ToCairoAngle(a1), ToCairoAngle(a2));
  cairo_set_line_width(mCr, thickness);
  cairo_stroke(mCr);
}

void IGraphics::FillArc(const IColor& color, float cx, float cy, float r, float a1, float a2, const IBlend* pBlend) {
  if (!Finite(cx, cy, r) || !Finite(a1, a2)) return;
  ApplyColor(color, pBlend);
  cairo_new_path(mCr);
  // Starting at the centre and closing the path makes a pie wedge rather than a chord.
  cairo_move_to(mCr, cx, cy);
  cairo_arc(mCr, cx, cy, r, ToCairoAngle(a1), ToCairoAngle(a2));
  cairo_close_path(mCr);
  cairo_fill(mCr);
}

void IGraphics::DrawRadialLine(const IColor& color, float cx, float cy, float angle, float rMin, float rMax, const IBlend* pBlend, float thickness) {
  // Example: angle 0 becomes -90 degrees in Cairo terms, so cos is 0 and sin is -1, and the line
  // runs straight up from (cx, cy - rMin) to (cx, cy - rMax). A non-finite angle is caught by
  // DrawLine's check.
  const double a = ToCairoAngle(angle);
  const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
  DrawLine(color, cx + rMin * c, cy + rMin * s, cx + rMax * c, cy + rMax * s, pBlend, thickness);
}

void IGraphics::DrawPolyline(const IColor& color, const IRECT& bounds, const float* normY, int n, const float* normX,
                             const IBlend* pBlend, float thickness) {
  if (!normY || n <= 0 || !bounds.IsFinite() || !Finite(thickness)) return;
  ApplyColor(color, pBlend);
  cairo_new_path(mCr);
  bool started = false;
  for (int i = 0; i < n; ++i) {
    // Without normX, points are spaced evenly across the bounds: for n = 5 that is 0, 0.25, 0.5,
    // 0.75 and 1. A single point sits at 0.
    const float nx = normX ? normX[i] : (n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.f);
    // The first point is pinned to the left edge even when normX gives it another value.
    const float x = i == 0 ? bounds.L : bounds.L + nx * bounds.W();
    // normY runs from 0 at the bottom edge to 1 at the top edge.
    const float y = bounds.B - normY[i] * bounds.H();
    // A non-finite point is skipped, so the line joins its finite neighbours directly. Round joins
    // avoid spikes at sharp turns.
    if (!Finite(x, y)) continue;
    if (!started) { cairo_move_to(mCr, x, y); started = true; }
    else cairo_line_to(mCr, x, y);
  }
  cairo_set_line_width(mCr, thickness);
  cairo_set_line_join(mCr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(mCr);
}

// Coordinates are used as given, with no bounds mapping. Non-finite samples are skipped the same
// way as in DrawPolyline.
void IGraphics::DrawData(const IColor& color, const float* xs, const float* ys, int n, const IBlend* pBlend, float thickness) {
  if (!xs || !ys || n <= 0 || !Finite(thickness)) return;
  ApplyColor(color, pBlend);
  cairo_new_path(mCr);
  bool started = false;
  for (int i = 0; i < n; ++i) {
    if (!Finite(xs[i], ys[i])) continue;
    if (!started) { cairo_move_to(mCr, xs[i], ys[i]); started = true; }
    else cairo_line_to(mCr, xs[i], ys[i]);
  }
  cairo_set_line_width(mCr, thickness);
  cairo_stroke(mCr);
}

// ==== Text ========================================================================================

float IGraphics::MeasureText(const IText& text, const char* str, IRECT& bounds) const {
  if (!str) str = "";
  // Always uses the scratch context, so measuring works outside drawing and never changes the font
  // set on the active context.
  cairo_t* cr = mFonts->scratch;
  cairo_font_face_t* face = mFonts->Find(text.mFont);
  if (face) cairo_set_font_face(cr, face);
  SetTextHeight(cr, text.mSize);
  cairo_text_extents_t te;
  cairo_font_extents_t fe;
  cairo_text_extents(cr, str, &te);
  cairo_font_extents(cr, &fe);
  // The width is the advance, not the inked extent, so trailing spaces count. The height is ascent
  // plus descent, which SetTextHeight makes equal to the style's size.
  const float w = static_cast<float>(te.x_advance);
  const float h = static_cast<float>(fe.ascent + fe.descent);
  float l = bounds.L, t = bounds.T;
  switch (text.mAlign) {
    case EAlign::Near: l = bounds.L; break;
    case EAlign::Center: l = bounds.MW() - 0.5f * w; break;
    case EAlign::Far: l = bounds.R - w; break;
  }
  switch (text.mVAlign) {
    case EVAlign::Top: t = bounds.T; break;
    case EVAlign::Middle: t = bounds.MH() - 0.5f * h; break;
    case EVAlign::Bottom: t = bounds.B - h; break;
  }
  // bounds is overwritten with the aligned box the text would occupy. A null string measures as
  // empty, giving width 0.
  bounds = IRECT(l, t, l + w, t + h);
  return w;
}

void IGraphics::DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* pBlend) {
  // Null or empty strings and non-positive or non-finite sizes draw nothing.
  if (!str || !*str || !bounds.IsFinite() || !Finite(text.mSize, text.mAngle) || text.mSize <= 0.f) return;
  SetFontFor(text);
  cairo_text_extents_t te;
  cairo_font_extents_t fe;
  cairo_text_extents(mCr, str, &te);
  cairo_font_extents(mCr, &fe);
  const double w = te.x_advance;
  double x = bounds.L, y = bounds.T;
  switch (text.mAlign) {
    case EAlign::Near: x = bounds.L; break;
    case EAlign::Center: x = bounds.MW() - 0.5 * w; break;
    case EAlign::Far: x = bounds.R - w; break;
  }
  switch (text.mVAlign) {
    // y is the baseline: for Top it sits one ascent below the top edge, and for Bottom one descent
    // above the bottom edge.
    case EVAlign::Top: y = bounds.T + fe.ascent; break;
    // Centres the ascent-to-descent box. Example: MH = 50, ascent 15 and descent 5 put the
    // baseline at 55, so the box spans 40 to 60.
    case EVAlign::Middle: y = bounds.MH() + 0.5 * (fe.ascent - fe.descent); break;
    case EVAlign::Bottom: y = bounds.B - fe.descent; break;
  }
  ApplyColor(text.mFGColor, pBlend);
  cairo_save(mCr);
  // Rotation is about the centre of bounds, in degrees, clockwise on screen because y points down.
  // The save and restore keep the rotation off later drawing.
  if (text.mAngle != 0.f) {
    cairo_translate(mCr, bounds.MW(), bounds.MH());
    cairo_rotate(mCr, text.mAngle * kPi / 180.0);
    cairo_translate(mCr, -bounds.MW(), -bounds.MH());
  }
  cairo_new_path(mCr);
  cairo_move_to(mCr, x, y);
  cairo_show_text(mCr, str);
  cairo_restore(mCr);
}

void IGraphics::DrawText(const IText& text, const char* str, float x, float y, const IBlend* pBlend) {
  // A zero-size rectangle anchors the text at the point. Near and Top start at (x, y), while
  // Center centres the text on x.
  DrawText(text, str, IRECT(x, y, x, y), pBlend);
}

// ==== Paths =======================================================================================

void IGraphics::PathClear() { cairo_new_path(mCr); }
// Path builders drop non-finite input silently, so that segment is simply missing from the path.
void IGraphics::PathMoveTo(float x, float y) { if (Finite(x, y)) cairo_move_to(mCr, x, y); }
void IGraphics::PathLineTo(float x, float y) { if (Finite(x, y)) cairo_line_to(mCr, x, y); }
void IGraphics::PathCurveTo(float x1, float y1, float x2, float y2, float x3, float y3) {
  if (Finite(x1, y1, x2, y2) && Finite(x3, y3)) cairo_curve_to(mCr, x1, y1, x2, y2, x3, y3);
}
void IGraphics::PathArc(float cx, float cy, float r, float a1, float a2) {
  // Angles follow the same degree convention as DrawArc.
  if (Finite(cx, cy, r) && Finite(a1, a2)) cairo_arc(mCr, cx, cy, r, ToCairoAngle(a1), ToCairoAngle(a2));
}
void IGraphics::PathClose() { cairo_close_path(mCr); }
void IGraphics::PathAddRect(const IRECT& r) { if (r.IsFinite()) cairo_rectangle(mCr, r.L, r.T, r.W(), r.H()); }
void IGraphics::PathAddRoundRect(const IRECT& r, float cr) { PathAddRoundRect(r, cr, cr, cr, cr); }
void IGraphics::PathAddRoundRect(const IRECT& r, float tl, float tr, float br, float bl) {
  if (r.IsFinite() && Finite(tl, tr, br, bl)) AddRoundRectPath(mCr, r, tl, tr, br, bl);
}
void IGraphics::PathAddEllipse(const IRECT& r) { if (r.IsFinite()) AddEllipsePath(mCr, r); }
void IGraphics::PathAddCircle(float cx, float cy, float r) { PathAddEllipse(IRECT(cx - r, cy - r, cx + r, cy + r)); }
void IGraphics::PathAddTriangle(float x1, float y1, float x2, float y2, float x3, float y3) {
  if (!Finite(x1, y1, x2, y2) || !Finite(x3, y3)) return;
  cairo_move_to(mCr, x1, y1);
  cairo_line_to(mCr, x2, y2);
  cairo_line_to(mCr, x3, y3);
  cairo_close_path(mCr);
}

// The fill rule stays on the context. Unless preserve is set, the fill consumes the path.
void IGraphics::FillPath(const IPattern& pattern, const IFillOptions& options, const IBlend* pBlend) {
  ApplyPattern(pattern, pBlend);
  cairo_set_fill_rule(mCr, options.mFillRule == EFillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  if (options.mPreserve) cairo_fill_preserve(mCr);
  else cairo_fill(mCr);
}

void IGraphics::StrokePath(const IPattern& pattern, float thickness, const IStrokeOptions& options, const IBlend* pBlend) {
  // With a non-finite thickness nothing is drawn, but the path is still cleared unless preserve is
  // set, as a stroke would have done.
  if (!Finite(thickness)) { if (!options.mPreserve) cairo_new_path(mCr); return; }
  ApplyPattern(pattern, pBlend);
  cairo_set_line_width(mCr, thickness);
  cairo_set_miter_limit(mCr, options.mMiterLimit);
  cairo_set_line_cap(mCr, options.mCapOption == ELineCap::Round ? CAIRO_LINE_CAP_ROUND
                          : options.mCapOption == ELineCap::Square ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(mCr, options.mJoinOption == ELineJoin::Round ? CAIRO_LINE_JOIN_ROUND
                           : options.mJoinOption == ELineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_MITER);
  // Only the first eight dash entries are used.
  if (options.mDashCount > 0) {
    double d[8];
    for (int i = 0; i < options.mDashCount && i < 8; ++i) d[i] = options.mDash[i];
    cairo_set_dash(mCr, d, std::min(options.mDashCount, 8), options.mDashOffset);
  }
  if (options.mPreserve) cairo_stroke_preserve(mCr);
  else cairo_stroke(mCr);
  // The dash is cleared afterwards so later strokes on this context are solid.
  cairo_set_dash(mCr, nullptr, 0, 0);
}

// At most one clip level is held per context. Each call first undoes the previous clip, so a new
// rectangle replaces it rather than narrowing it. An empty or non-finite rectangle only removes
// the clip.
void IGraphics::PathClipRegion(const IRECT& r) {
  // Nested in save/restore so the redraw region's own clip survives.
  if (mClipDepth > 0) {
    cairo_restore(mCr);
    --mClipDepth;
  }
  if (!r.Empty() && r.IsFinite()) {
    cairo_save(mCr);
    ++mClipDepth;
    cairo_new_path(mCr);
    cairo_rectangle(mCr, r.L, r.T, r.W(), r.H());
    // Cairo intersects this clip with whatever clip remains beneath it.
    cairo_clip(mCr);
  }
}

// ==== Blur and layers =============================================================================

void IGraphics::DrawBlurredShape(const IColor& color, const IRECT& shape, float cornerRadius, bool ellipse, float blur, const IBlend* pBlend) {
  if (!shape.IsFinite() || !Finite(cornerRadius, blur) || shape.Empty()) return;
  const float s = mScale;
  blur = std::clamp(blur, 0.f, kMaxBlur);
  // The region is the shape grown by the blur on every side, giving the blurred edge room to fade
  // out.
  const IRECT region = shape.GetPadded(blur).GetPixelAligned();
  const int w = SurfaceSide(region.W(), s), h = SurfaceSide(region.H(), s);
  if (w <= 0 || h <= 0) return;
  // The mask depends on the shape relative to its region, the blur and the scale only.
  char key[160];
  // The key stores the shape's offset within its region rather than its position, so identical
  // shapes drawn elsewhere can share one mask. The three-decimal format makes shapes that differ
  // by less than 0.001 share a key.
  std::snprintf(key, sizeof key, "%d|%.3f|%.3f|%.3f|%.3f|%.3f|%.3f|%.3f", ellipse ? 1 : 0, shape.L - region.L, shape.T - region.T,
                shape.W(), shape.H(), cornerRadius, blur, s);
  cairo_surface_t* mask = mBlurCache->Find(key);
  if (!mask) {
    mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* c = cairo_create(mask);
    // The mask is drawn in pixels with the region's top-left at the origin, in the same geometry
    // it is used with below.
    cairo_scale(c, s, s);
    cairo_translate(c, -region.L, -region.T);
    if (ellipse) AddEllipsePath(c, shape);
    else AddRoundRectPath(c, shape, cornerRadius, cornerRadius, cornerRadius, cornerRadius);
    cairo_set_source_rgba(c, 0, 0, 0, 1);
    cairo_fill(c);
    cairo_destroy(c);
    // Cairo is flushed before the raw pixels are edited and told about the change afterwards.
    // Without mark_dirty it could keep using stale data.
    cairo_surface_flush(mask);
    BoxBlurA8(cairo_image_surface_get_data(mask), w, h, cairo_image_surface_get_stride(mask), BlurRadiusPixels(blur, s));
    cairo_surface_mark_dirty(mask);
    mBlurCache->Add(key, mask);
  }
  ApplyColor(color, pBlend);
  cairo_save(mCr);
  cairo_translate(mCr, region.L, region.T);
  // Undoing the context's scale maps each mask pixel onto one device pixel. The mask's alpha then
  // scales the colour set just above.
  cairo_scale(mCr, 1.0 / s, 1.0 / s);
  cairo_mask_surface(mCr, mask, 0, 0);
  cairo_restore(mCr);
}

void IGraphics::BeginLayer(IControl* /*pOwner*/, const IRECT& r, bool /*cacheable*/) {
  // A non-finite rectangle becomes an empty layer, and so does a size SurfaceSide rejects. The
  // surface is always at least one pixel on each side.
  IRECT b = r.IsFinite() ? r : IRECT();
  int w = SurfaceSide(b.W(), mScale), h = SurfaceSide(b.H(), mScale);
  if (w < 0 || h < 0) { b = IRECT(); w = h = 1; } // nothing sane to draw into: an empty layer
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, w), std::max(1, h));
  cairo_t* cr = cairo_create(surf);
  // Only the context's reference to the surface remains, so FinishLayer must take its own before
  // destroying the context.
  cairo_surface_destroy(surf); // the context keeps it alive
  cairo_scale(cr, mScale, mScale);
  // The translation lets layer drawing use window coordinates.
  cairo_translate(cr, -b.L, -b.T);
  mCrStack.push_back(mCr);
  mCr = cr;
  mLayerBounds.push_back(b);
  // The new context has no clip saves of its own, so the outer depth is stored and restored in
  // FinishLayer.
  mLayerClipDepth.push_back(mClipDepth);
  mClipDepth = 0;
}

ILayerPtr IGraphics::FinishLayer() {
  // Returns null when no layer is open.
  if (mLayerBounds.empty()) return nullptr;
  // The extra reference keeps the surface alive after the context is destroyed. The returned
  // ILayer releases it.
  cairo_surface_t* surf = cairo_surface_reference(cairo_get_target(mCr));
  cairo_surface_flush(surf);
  cairo_destroy(mCr);
  mCr = mCrStack.back();
  mCrStack.pop_back();
  const IRECT b = mLayerBounds.back();
  mLayerBounds.pop_back();
  // Clip saves made on the layer context are discarded along with it, and the enclosing context's
  // depth comes back.
  mClipDepth = mLayerClipDepth.back();
  mLayerClipDepth.pop_back();
  return std::make_unique<ILayer>(surf, b, mScale);
}

void IGraphics::AddLayerShadow(ILayerPtr& layer, const IShadow& shadow) {
  if (!layer || !Finite(shadow.mBlurSize, shadow.mXOffset, shadow.mYOffset, shadow.mOpacity)) return;
  cairo_surface_t* src = layer->Surface();
  const int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
  const float s = layer->Scale();
  // The shadow's shape is the layer's alpha, blurred.
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  {
    cairo_t* c = cairo_create(mask);
    // Painting ARGB into an A8 surface keeps only alpha, giving the shadow the layer's silhouette.
    cairo_set_source_surface(c, src, 0, 0);
    cairo_paint(c);
    cairo_destroy(c);
  }
  cairo_surface_flush(mask);
  // The mask is the layer's own size, so blur that would spread past the layer edges is cut off
  // there.
  BoxBlurA8(cairo_image_surface_get_data(mask), w, h, cairo_image_surface_get_stride(mask), BlurRadiusPixels(shadow.mBlurSize, s));
  cairo_surface_mark_dirty(mask);

  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* c = cairo_create(out);
  // Only the first stop's colour is used. Opacity is clamped into 0..1.
  const IColor& sc = shadow.mPattern.mNStops > 0 ? shadow.mPattern.mStops[0].mColor : COLOR_BLACK;
  cairo_set_source_rgba(c, sc.R / 255.0, sc.G / 255.0, sc.B / 255.0, sc.A / 255.0 * std::clamp(shadow.mOpacity, 0.f, 1.f));
  // Offsets are logical units, scaled here to the layer's pixels.
  cairo_mask_surface(c, mask, shadow.mXOffset * s, shadow.mYOffset * s);
  if (shadow.mDrawForeground) {
    // The original content is painted over its shadow only when the foreground is requested.
    cairo_set_source_surface(c, src, 0, 0);
    cairo_paint(c);
  }
  cairo_destroy(c);
  cairo_surface_destroy(mask);
  cairo_surface_flush(out);
  // The layer now holds the shadowed surface, and the previous one is released.
  layer->SetSurface(out);
}

void IGraphics::CompositeLayer(ILayerPtr& layer, const IBlend* pBlend) {
  if (!layer) return;
  const IRECT& b = layer->Bounds();
  cairo_save(mCr);
  // Reverses BeginLayer's mapping: the layer's origin goes back to its bounds and its pixels map
  // one-to-one onto device pixels.
  cairo_translate(mCr, b.L, b.T);
  cairo_scale(mCr, 1.0 / layer->Scale(), 1.0 / layer->Scale());
  cairo_set_source_surface(mCr, layer->Surface(), 0, 0);
  cairo_set_operator(mCr, OperatorFor(pBlend));
  // The blend weight becomes the paint alpha, so the whole layer fades uniformly.
  cairo_paint_with_alpha(mCr, BlendWeight(pBlend));
  cairo_restore(mCr);
}

} // namespace igraphics
} // namespace iplug
