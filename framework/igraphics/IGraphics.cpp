// IGraphics core: controls, frames, mouse routing, tooltips, menus and prompts (scripted when
// headless, in the window otherwise), timers and the window seam.
#include "IGraphics.h"

#include <cmath>
#include <utility>

#include "IGraphicsPlatform.h"
#include "IPlugEditorDelegate.h"

namespace iplug {
namespace igraphics {

namespace {
// Controls may paint a little outside their bounds (shadows, frames); redraws cover that much.
constexpr float kDirtyPadding = 24.f;
// The hover time, measured with NowMs, before UpdateTooltip shows a control's tooltip.
constexpr double kTooltipDelayMs = 500.0;
} // namespace

// Width, height and frame rate are held to at least 1, and a bad scale becomes 1. The size limits
// start at half and twice the starting size: 600 wide allows 300 to 1200.
IGraphics::IGraphics(IEditorDelegate& dlg, int w, int h, int fps, float scale)
  : mDelegate(dlg), mWidth(std::max(1, w)), mHeight(std::max(1, h)), mFPS(std::max(1, fps)),
    mScale(std::isfinite(scale) && scale > 0.f ? scale : 1.f),
    mMinW(mWidth / 2), mMaxW(mWidth * 2), mMinH(mHeight / 2), mMaxH(mHeight * 2),
    mFonts(std::make_unique<FontCache>()), mBlurCache(std::make_unique<BlurCache>()) {
  // The scale is clamped only after the limits are set, because MinScale and MaxScale read them.
  // With the default limits this keeps it at about 0.5 to 2.
  mScale = std::clamp(mScale, MinScale(), MaxScale());
  CreateBackBuffer();
}

IGraphics::~IGraphics() {
  CloseWindow();
  // Controls go first: their destructors may still ask the context for things.
  mCornerResizer.reset();
  mControls.clear();
  // Contexts pushed by layers are destroyed down to the base one, which is destroyed after the
  // loop.
  while (!mCrStack.empty()) { cairo_destroy(mCr); mCr = mCrStack.back(); mCrStack.pop_back(); }
  if (mCr) cairo_destroy(mCr);
  if (mBackBuffer) cairo_surface_destroy(mBackBuffer);
}

// ==== Size and scale ================================================================================

int IGraphics::WindowWidth() const { return std::max(1, static_cast<int>(std::lround(mWidth * mScale))); }
// Window pixels are the logical size times the scale, rounded, and never below 1.
int IGraphics::WindowHeight() const { return std::max(1, static_cast<int>(std::lround(mHeight * mScale))); }

// Each upper limit is raised to its lower one when it is below it, so min <= max holds. The
// current size is not re-clamped until the next Resize.
void IGraphics::SetSizeConstraints(int widthLo, int widthHi, int heightLo, int heightHi) {
  mMinW = std::max(1, widthLo);
  mMaxW = std::max(mMinW, widthHi);
  mMinH = std::max(1, heightLo);
  mMaxH = std::max(mMinH, heightHi);
}

// The larger of the two min-to-current ratios, so neither scaled dimension falls below its lower
// limit. Limits 300 and 200 on a 600 x 400 size give max(0.5, 0.5) = 0.5.
float IGraphics::MinScale() const {
  return std::max(static_cast<float>(mMinW) / static_cast<float>(mWidth), static_cast<float>(mMinH) / static_cast<float>(mHeight));
}
// The smaller of the two max-to-current ratios, so neither scaled dimension exceeds its upper
// limit.
float IGraphics::MaxScale() const {
  return std::min(static_cast<float>(mMaxW) / static_cast<float>(mWidth), static_cast<float>(mMaxH) / static_cast<float>(mHeight));
}

void IGraphics::Resize(int w, int h, float scale) {
  // A non-positive size is ignored entirely; a bad scale keeps the current one.
  if (w <= 0 || h <= 0) return;
  if (!std::isfinite(scale) || scale <= 0.f) scale = mScale;
  // Whatever asks (a remembered size, the corner handle), the size stays within the limits, so the
  // back buffer never exceeds twice the largest size.
  w = std::clamp(w, mMinW, mMaxW);
  h = std::clamp(h, mMinH, mMaxH);
  mWidth = w;
  mHeight = h;
  // The scale is clamped after the size changes, because its limits depend on the new size.
  mScale = std::clamp(scale, MinScale(), MaxScale());
  CreateBackBuffer();
  if (mCornerResizer) mCornerResizer->OnRescale();
  for (auto& c : mControls) c->OnRescale();
  if (mWindow) mWindow->Resize(WindowWidth(), WindowHeight());
  SetAllControlsDirty();
  // The listener runs last, so it reports the size and scale that were actually applied rather
  // than the ones requested.
  if (mResizeListener) mResizeListener(mWidth, mHeight, mScale);
}

// ==== Controls ======================================================================================

IControl* IGraphics::AddControl(IControl* pControl, int tag, const char* group) {
  if (!pControl) return nullptr;
  // The context takes ownership. Controls added later draw later and are hit-tested earlier.
  mControls.emplace_back(pControl);
  pControl->SetAttached(this, tag, group);
  pControl->OnAttached();
  mFullRedraw = true;
  return pControl;
}

void IGraphics::SetBackgroundPanel(const IPattern& pattern) {
  if (mBackground) {
    // A previous background panel is removed, and its unique_ptr destroys it, before the new one
    // goes in at index 0. The new panel therefore draws first and is hit last.
    for (auto it = mControls.begin(); it != mControls.end(); ++it) {
      if (it->get() == mBackground) { mControls.erase(it); break; }
    }
  }
  auto* panel = new IPanelControl(GetBounds(), pattern);
  mControls.insert(mControls.begin(), std::unique_ptr<IControl>(panel));
  panel->SetAttached(this, -1, "");
  panel->OnAttached();
  mBackground = panel;
  mFullRedraw = true;
}

void IGraphics::SetCornerResizer(ICornerResizerControl* pControl, EUIResizerMode mode, bool layoutOnResize) {
  // Capture and hover pointers to the old resizer are cleared before reset destroys it, so mouse
  // routing no longer points at it.
  if (mCapture == mCornerResizer.get()) mCapture = nullptr;
  if (mMouseOver == mCornerResizer.get()) mMouseOver = nullptr;
  mCornerResizer.reset(pControl);
  mResizerMode = mode;
  mLayoutOnResize = layoutOnResize;
  if (pControl) {
    pControl->SetAttached(this, -1, "");
    pControl->OnAttached();
  }
  mFullRedraw = true;
}

IControl* IGraphics::GetControl(int idx) const {
  return (idx >= 0 && idx < NControls()) ? mControls[static_cast<size_t>(idx)].get() : nullptr;
}

int IGraphics::GetControlIdx(const IControl* pControl) const {
  for (int i = 0; i < NControls(); ++i) if (mControls[static_cast<size_t>(i)].get() == pControl) return i;
  return -1;
}

IControl* IGraphics::FindControlByTag(int tag) const {
  // Tag -1 is the tag the background panel and the resizer are attached with, so it finds nothing.
  if (tag == -1) return nullptr;
  for (const auto& c : mControls) if (c->GetTag() == tag) return c.get();
  return nullptr;
}

void IGraphics::ForControlWithParam(int paramIdx, const std::function<void(IControl&, int)>& f) {
  if (paramIdx < 0) return;
  for (auto& c : mControls) {
    // A control with several values is called once for each value bound to paramIdx. The corner
    // resizer is not visited.
    for (int v = 0; v < c->NVals(); ++v) if (c->BoundParamIndex(v) == paramIdx) f(*c, v);
  }
}

void IGraphics::ForAllControls(const std::function<void(IControl&)>& f) {
  for (auto& c : mControls) f(*c);
  // Unlike ForControlWithParam, this also visits the corner resizer, after every other control.
  if (mCornerResizer) f(*mCornerResizer);
}

void IGraphics::RemoveAllControls() {
  // Every stored pointer into the controls is cleared before the controls are destroyed.
  mCapture = mMouseOver = mTooltipControl = nullptr;
  mBackground = nullptr;
  mControls.clear();
  mCornerResizer.reset();
  mFullRedraw = true;
}

void IGraphics::UpdatePeers(IControl* pCaller, int valIdx) {
  // Reads the parameter's current normalised value and copies it to every other control bound to
  // it; the caller itself is skipped.
  const int paramIdx = pCaller->BoundParamIndex(valIdx);
  if (paramIdx < 0) return;
  const IParam* p = mDelegate.GetParam(paramIdx);
  const double v = p->NormalizedValue();
  ForControlWithParam(paramIdx, [&](IControl& c, int vi) {
    if (&c != pCaller) c.SetValueFromDelegate(v, vi);
  });
}

IControl* IGraphics::GetControlAt(float x, float y) const {
  // The resizer is tested first because it draws above all controls. Controls are then searched
  // from the last added down, so the one drawn on top wins.
  if (mCornerResizer && !mCornerResizer->IsHidden() && !mCornerResizer->GetIgnoreMouse() && mCornerResizer->IsHit(x, y))
    return mCornerResizer.get();
  for (auto it = mControls.rbegin(); it != mControls.rend(); ++it) {
    IControl* c = it->get();
    if (c->IsHidden() || c->GetIgnoreMouse()) continue;
    if (c->IsHit(x, y)) return c;
  }
  return nullptr;
}

// ==== Frames ========================================================================================

void IGraphics::SetAllControlsDirty() { mFullRedraw = true; }

bool IGraphics::IsDirty(IRECT& region) const {
  // A full redraw short-cuts to the whole editor.
  if (mFullRedraw) { region = GetBounds(); return true; }
  IRECT u;
  bool any = false;
  auto add = [&](const IControl& c) {
    if (!c.IsDirty()) return;
    // Each dirty control adds its bounds grown by kDirtyPadding. A control at 10,10 to 50,50 adds
    // -14,-14 to 74,74, which is later intersected with the editor.
    u = any ? u.Union(c.GetRECT().GetPadded(kDirtyPadding)) : c.GetRECT().GetPadded(kDirtyPadding);
    any = true;
  };
  for (const auto& c : mControls) add(*c);
  if (mCornerResizer) add(*mCornerResizer);
  if (!any) return false;
  region = u.Intersect(GetBounds());
  if (region.Empty()) {
    // Dirty controls outside the editor: nothing to paint, but the flags must be cleared.
    for (const auto& c : mControls) c->ClearDirty();
    if (mCornerResizer) mCornerResizer->ClearDirty();
    return false;
  }
  return true;
}

void IGraphics::Draw(const IRECT& regionIn) {
  const IRECT region = regionIn.Intersect(GetBounds());
  if (region.Empty()) return;
  // Whole device pixels, so no seam is left half-painted.
  const IRECT dev = region.GetScaled(mScale).GetPixelAligned();
  const IRECT clip = dev.GetScaled(1.f / mScale);
  cairo_t* cr = mCr;
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, clip.L, clip.T, clip.W(), clip.H());
  cairo_clip(cr);
  // The clipped area is first cleared to transparent; drawing then goes back to normal
  // over-compositing.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  auto drawOne = [&](IControl& c) {
    // Hidden controls, and controls whose padded bounds miss the clip, are skipped. Their dirty
    // flags are still cleared below.
    if (c.IsHidden() || !c.GetRECT().GetPadded(kDirtyPadding).Intersects(clip)) return;
    cairo_save(cr);
    cairo_new_path(cr);
    c.Draw(*this);
    // A control that left a layer or a clip open: drop it, so the next control draws where it should.
    while (!mLayerBounds.empty()) FinishLayer();
    // Each clip a control pushed without popping is undone here, before the outer save is
    // restored.
    for (; mClipDepth > 0; --mClipDepth) cairo_restore(cr);
    cairo_restore(cr);
  };
  for (auto& c : mControls) drawOne(*c);
  if (mCornerResizer) drawOne(*mCornerResizer);
  cairo_restore(cr);
  cairo_surface_flush(mBackBuffer);
  // Flags are cleared for every control, since the region was built from all the dirty ones.
  for (auto& c : mControls) c->ClearDirty();
  if (mCornerResizer) mCornerResizer->ClearDirty();
  mFullRedraw = false;
  // Kept so OnFrame presents exactly the area that was just painted.
  mLastDrawnRegion = clip;
  ++mFramesDrawn;
}

bool IGraphics::OnFrame() {
  // Animations advance before the dirty check so their changes land in this frame.
  for (auto& c : mControls) if (c->HasAnimation()) c->Animate();
  if (mCornerResizer && mCornerResizer->HasAnimation()) mCornerResizer->Animate();
  UpdateTooltip();
  IRECT region;
  if (!IsDirty(region)) return false;
  Draw(region);
  if (mWindow) mWindow->Present(mLastDrawnRegion);
  return true;
}

double IGraphics::NowMs() const {
  // When a manual clock is set, its stored time is returned instead of steady-clock time.
  if (mManualClock) return mManualClockMs;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - mClockStart).count();
}

// ==== Mouse =========================================================================================

void IGraphics::BeginGesture(IControl* c) {
  // Each bound value of the control opens a host gesture; unbound values (index below 0) are
  // skipped.
  for (int v = 0; v < c->NVals(); ++v) {
    const int p = c->BoundParamIndex(v);
    if (p >= 0) mDelegate.BeginInformHostOfParamChangeFromUI(p);
  }
}

void IGraphics::EndGesture(IControl* c) {
  for (int v = 0; v < c->NVals(); ++v) {
    const int p = c->BoundParamIndex(v);
    if (p >= 0) mDelegate.EndInformHostOfParamChangeFromUI(p);
  }
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod) {
  // Window pixels are divided by the scale to get logical coordinates: 300 at scale 1.5 becomes
  // 200.
  x /= mScale; y /= mScale;
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  // A click hides any shown tooltip and forgets the tooltip control until the next hover.
  mShownTooltip.clear();
  mTooltipControl = nullptr;
  if (mWindow) mWindow->TooltipChanged();
  // A capture still held, whose mouse-up never came, is ended first so its gesture closes before a
  // new one opens.
  if (mCapture) ReleaseMouseCapture();
  mLastX = x; mLastY = y;
  IControl* c = GetControlAt(x, y);
  // A click on empty space or on a disabled control takes no capture and opens no gesture.
  if (!c || c->IsDisabled()) return;
  mCapture = c;
  BeginGesture(c);
  if (mDisposed) return; // the host closed the editor when it heard the gesture begin
  c->OnMouseDown(x, y, mod);
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod) {
  x /= mScale; y /= mScale;
  IControl* c = mCapture;
  if (!c) return;
  mCapture = nullptr;
  // A non-finite position skips the control's OnMouseUp but still ends the gesture and shows the
  // cursor again.
  if (std::isfinite(x) && std::isfinite(y)) c->OnMouseUp(x, y, mod);
  EndGesture(c);
  if (mCursorHidden) HideMouseCursor(false);
}

void IGraphics::ReleaseMouseCapture() {
  IControl* c = mCapture;
  if (!c) return;
  mCapture = nullptr;
  // The control sees a mouse-up at the last known logical position, with no modifiers.
  c->OnMouseUp(mLastX, mLastY, IMouseMod());
  EndGesture(c);
  if (mCursorHidden) HideMouseCursor(false);
}

void IGraphics::EndCapturedGesture() {
  IControl* c = mCapture;
  if (!c) return;
  mCapture = nullptr;
  // Only the gesture ends; the control gets no OnMouseUp and the cursor state is left alone.
  EndGesture(c);
}

void IGraphics::OnMouseDrag(float x, float y, const IMouseMod& mod) {
  x /= mScale; y /= mScale;
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  // Deltas are measured from the last logical position stored by any mouse event. Zero movement
  // sends nothing.
  const float dX = x - mLastX, dY = y - mLastY;
  mLastX = x; mLastY = y;
  if (mCapture && (dX != 0.f || dY != 0.f)) mCapture->OnMouseDrag(x, y, dX, dY, mod);
}

void IGraphics::OnMouseDblClick(float x, float y, const IMouseMod& mod) {
  // Logical coordinates are kept separately because the single-click path below passes the raw
  // window values to OnMouseDown, which scales them itself.
  const float lx = x / mScale, ly = y / mScale;
  if (!std::isfinite(lx) || !std::isfinite(ly)) return;
  IControl* c = GetControlAt(lx, ly);
  if (!c || c->IsDisabled()) return;
  if (c->GetDblAsSingleClick()) {
    OnMouseDown(x, y, mod);
    return;
  }
  // A real double click opens no gesture, unlike a single click.
  if (mCapture) ReleaseMouseCapture();
  mLastX = lx; mLastY = ly;
  c->OnMouseDblClick(lx, ly, mod);
}

void IGraphics::UpdateHover(float x, float y, const IMouseMod& mod) {
  IControl* c = GetControlAt(x, y);
  if (c != mMouseOver) {
    // OnMouseOut and OnMouseOver are sent only while mouse-over is enabled; the hovered control is
    // tracked either way.
    if (mMouseOver && mEnableMouseOver) mMouseOver->OnMouseOut();
    mMouseOver = c;
  }
  if (c && mEnableMouseOver && !c->IsDisabled()) c->OnMouseOver(x, y, mod);
  // Only a control with a non-empty tooltip becomes the tooltip control. A change restarts the
  // delay and hides any tooltip already shown.
  IControl* tip = (c && *c->GetTooltip()) ? c : nullptr;
  if (tip != mTooltipControl) {
    mTooltipControl = tip;
    mHoverStartMs = NowMs();
    if (!mShownTooltip.empty()) {
      mShownTooltip.clear();
      if (mWindow) mWindow->TooltipChanged();
    }
  }
  mTooltipX = x; mTooltipY = y;
}

void IGraphics::OnMouseOver(float x, float y, const IMouseMod& mod) {
  x /= mScale; y /= mScale;
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  mLastX = x; mLastY = y;
  UpdateHover(x, y, mod);
}

void IGraphics::OnMouseOut() {
  if (mMouseOver && mEnableMouseOver) mMouseOver->OnMouseOut();
  mMouseOver = nullptr;
  mTooltipControl = nullptr;
  if (!mShownTooltip.empty()) {
    mShownTooltip.clear();
    if (mWindow) mWindow->TooltipChanged();
  }
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float delta) {
  x /= mScale; y /= mScale;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(delta)) return;
  IControl* c = GetControlAt(x, y);
  if (c && !c->IsDisabled()) {
    // Each wheel event is a whole gesture around the change. The change itself is skipped when the
    // host closed the editor as the gesture began.
    BeginGesture(c);
    if (!mDisposed) c->OnMouseWheel(x, y, mod, delta);
    EndGesture(c);
  }
}

ECursor IGraphics::SetCursor(ECursor cursor) {
  const ECursor prev = mCursor;
  mCursor = cursor;
  // The window gets both the cursor and whether it is hidden. Without a window, only the state is
  // stored.
  if (mWindow) mWindow->SetCursor(mCursor, mCursorHidden);
  return prev;
}

void IGraphics::HideMouseCursor(bool hide, bool /*lock*/) {
  mCursorHidden = hide;
  if (mWindow) mWindow->SetCursor(mCursor, mCursorHidden);
}

// ==== Tooltips ======================================================================================

void IGraphics::SetTooltipsEnabled(bool enable) {
  // Enabling restarts the hover delay, so a control already under the mouse does not show its
  // tooltip at once.
  if (enable && !mTooltipsEnabled) mHoverStartMs = NowMs();
  mTooltipsEnabled = enable;
  if (!enable && !mShownTooltip.empty()) {
    mShownTooltip.clear();
    if (mWindow) mWindow->TooltipChanged();
  }
}

std::string IGraphics::TooltipAt(float x, float y) const {
  if (!mTooltipsEnabled) return "";
  // Takes window pixels and scales them, unlike UpdateHover, which receives logical ones.
  const IControl* c = GetControlAt(x / mScale, y / mScale);
  return c ? c->GetTooltip() : "";
}

void IGraphics::UpdateTooltip() {
  // Any of these hides the tooltip: tooltips disabled, no tooltip control, a hidden one, or a held
  // capture during a drag.
  if (!mTooltipsEnabled || !mTooltipControl || mTooltipControl->IsHidden() || mCapture) {
    if (!mShownTooltip.empty()) {
      mShownTooltip.clear();
      if (mWindow) mWindow->TooltipChanged();
    }
    return;
  }
  // Shown once per hover after the delay. A hover starting at 1000 ms shows at the first frame at
  // or after 1500 ms.
  if (mShownTooltip.empty() && NowMs() - mHoverStartMs >= kTooltipDelayMs) {
    mShownTooltip = mTooltipControl->GetTooltip();
    if (mWindow) mWindow->TooltipChanged();
  }
}

// ==== Menus and prompts ==============================================================================

namespace {
// Follows a path of positions; returns the menu that holds the last item, or nullptr when the
// path does not end on a choosable item.
IPopupMenu* ResolveMenuPath(IPopupMenu& root, const std::vector<int>& path) {
  // Path {2, 0}: item 2 must hold an enabled submenu, whose item 0 must be choosable. That submenu
  // then records 0 as chosen and is returned.
  IPopupMenu* m = &root;
  for (size_t i = 0; i < path.size(); ++i) {
    IPopupMenu::Item* item = m->GetItem(path[i]);
    if (!item) return nullptr;
    if (i + 1 < path.size()) {
      if (!item->GetSubmenu() || !item->GetEnabled()) return nullptr;
      m = item->GetSubmenu();
    } else {
      if (!item->IsChoosable()) return nullptr;
      m->SetChosenItemIdx(path[i]);
      return m;
    }
  }
  return nullptr;
}
} // namespace

void IGraphics::DeliverMenuChoice(IControl* pCaller, IPopupMenu* pChosen, int valIdx) {
  if (pChosen) pChosen->ExecCompletion();
  if (pCaller) pCaller->OnMenuChoice(pChosen, valIdx);
}

void IGraphics::ShowPopupMenu(IControl* pCaller, IPopupMenu& menu, const IRECT& bounds, int valIdx) {
  MenuRecord rec;
  rec.caller = pCaller;
  // Only headless runs keep a copy of the menu, for the log.
  if (!mWindow) rec.menu = std::make_shared<IPopupMenu>(menu);
  rec.bounds = bounds;
  rec.valIdx = valIdx;
  std::vector<int> path;
  if (mWindow) {
    // The window runs the menu itself. AfterPrompt then checks whether the editor was disposed or
    // the window closed.
    path = mWindow->RunMenu(menu, bounds);
    if (!AfterPrompt()) {
      if (mDisposed) return;
      path.clear(); // only the window went: the menu was dismissed, and its caller hears so
    }
  } else if (!mMenuScript.empty()) {
    path = mMenuScript.front();
    mMenuScript.pop_front();
  }
  // The root's previous choice is reset before the path is followed.
  menu.SetChosenItemIdx(-1);
  IPopupMenu* chosen = path.empty() ? nullptr : ResolveMenuPath(menu, path);
  // An unresolvable path is logged as empty, the same as a dismissal.
  rec.chosenPath = chosen ? path : std::vector<int>();
  if (!mWindow) mMenuLog.push_back(rec);
  // The caller hears of every menu, with nullptr when it was dismissed or the path did not
  // resolve.
  DeliverMenuChoice(pCaller, chosen, valIdx);
}

void IGraphics::RunTextEntry(TextEntryRecord rec, const IText& style) {
  if (mWindow) {
    std::string out;
    rec.answered = mWindow->RunTextEntry(style, rec.bounds, rec.proposed, out);
    // When the window closed or the editor went, no answer is delivered and nothing is logged.
    if (!AfterPrompt()) return;
    rec.answer = out;
  } else if (!mTextScript.empty()) {
    rec.answered = mTextScript.front().answered;
    rec.answer = mTextScript.front().text;
    mTextScript.pop_front();
  }
  if (!mWindow) mTextLog.push_back(rec);
  // Cancelled entries, and entries without a caller, end here. Parameter prompts go to
  // OnParamValueEntered; all others go to OnTextEntered.
  if (!rec.answered || !rec.caller) return;
  if (rec.paramPrompt) rec.caller->OnParamValueEntered(rec.answer.c_str(), rec.valIdx);
  else rec.caller->OnTextEntered(rec.answer.c_str(), rec.valIdx);
}

void IGraphics::ShowTextEntry(IControl* pCaller, const IText& text, const IRECT& bounds, const char* str, int valIdx) {
  TextEntryRecord rec;
  rec.caller = pCaller;
  rec.proposed = str ? str : "";
  rec.bounds = bounds;
  rec.valIdx = valIdx;
  RunTextEntry(std::move(rec), text);
}

void IGraphics::PromptForParameter(IControl* pCaller, const IRECT& bounds, int valIdx) {
  if (!pCaller) return;
  const IParam* p = pCaller->BoundParam(valIdx);
  if (!p) return;
  // Enumerated and boolean parameters that have display texts get a menu instead of a text field.
  if ((p->Type() == IParam::kTypeEnum || p->Type() == IParam::kTypeBool) && p->DisplayTextCount() > 0) {
    IPopupMenu menu;
    const std::string current = p->FormatValue();
    // One item per step from Min: NSteps 2 gives three items, for Min, Min + 1 and Min + 2.
    // Without steps, the display text count sets the number of items.
    const int n = p->NSteps() > 0 ? p->NSteps() + 1 : p->DisplayTextCount();
    for (int i = 0; i < n; ++i) {
      const double v = p->Min() + i;
      const char* t = p->DisplayTextFor(v);
      // An empty display text falls back to the formatted value. The item whose text matches the
      // current formatted value is checked.
      auto* item = menu.AppendItem(*t ? t : p->FormatValue(v).c_str());
      item->SetChecked(current == item->GetText());
    }
    ShowPopupMenu(pCaller, menu, bounds, valIdx);
    return;
  }
  TextEntryRecord rec;
  rec.caller = pCaller;
  rec.proposed = p->FormatValue();
  rec.bounds = bounds;
  rec.valIdx = valIdx;
  rec.paramPrompt = true;
  RunTextEntry(std::move(rec), pCaller->GetTextStyle());
}

void IGraphics::AskForFile(std::string& fileName, std::string& path, EFileAction action, const char* ext) {
  FilePromptRecord rec;
  rec.proposedName = fileName;
  rec.proposedDir = path;
  rec.ext = ext ? ext : "";
  rec.action = action;
  std::string out, outDir;
  bool ok = false;
  if (mWindow) {
    ok = mWindow->RunFilePrompt(action, fileName, path, rec.ext, out, outDir);
    if (!AfterPrompt()) {
      // A closed window or a disposed editor clears fileName, the same as a cancel.
      fileName.clear();
      return;
    }
  } else if (!mFileScript.empty()) {
    ok = mFileScript.front().answered;
    out = mFileScript.front().text;
    mFileScript.pop_front();
    // Scripted answers are split at the last '/': "a/b/c.wav" gives the directory "a/b", and an
    // answer with no slash gives an empty directory.
    const auto slash = out.find_last_of('/');
    outDir = slash == std::string::npos ? std::string() : out.substr(0, slash);
  }
  // An empty answer counts as a cancel.
  if (ok && out.empty()) ok = false;
  rec.answered = ok;
  rec.answer = ok ? out : "";
  if (!mWindow) mFileLog.push_back(rec);
  if (ok) {
    fileName = out;
    path = outDir;
  } else {
    // On cancel only fileName is cleared; path keeps its value.
    fileName.clear();
  }
}

EMsgBoxResult IGraphics::ShowMessage(const char* text, const char* caption, EMsgBoxType type, IMsgBoxCompletionHandlerFunc completion) {
  MessageRecord rec;
  rec.text = text ? text : "";
  rec.caption = caption ? caption : "";
  rec.type = type;
  EMsgBoxResult r;
  if (mWindow) {
    r = mWindow->RunMessageBox(rec.text, rec.caption, type);
    // When the window closed or the editor went, kNoResult is returned and the completion is not
    // called.
    if (!AfterPrompt()) return kNoResult;
  } else if (!mMessageScript.empty()) {
    r = mMessageScript.front();
    mMessageScript.pop_front();
  } else {
    // Headless with no scripted answer: a fixed reply per box type, which is OK, NO or ABORT, and
    // CANCEL for any other type.
    switch (type) {
      case kMB_OK: r = kOK; break;
      case kMB_YESNO: r = kNO; break;
      case kMB_ABORTRETRYIGNORE: r = kABORT; break;
      default: r = kCANCEL; break;
    }
  }
  rec.answer = r;
  if (!mWindow) mMessageLog.push_back(rec);
  if (completion) completion(r);
  return r;
}

// ==== Window, loop, timers ===========================================================================

bool IGraphics::CanOpenWindows() { return PlatformHasWindows(); }

void* IGraphics::OpenWindow(void* pParent) {
  // An open window is reused, and its id is returned again.
  if (mWindow) return reinterpret_cast<void*>(mWindow->WindowId());
  mWindow = CreatePlatformWindow(*this, pParent);
  if (!mWindow) return nullptr;
  // A new window needs a full first paint.
  SetAllControlsDirty();
  mWindow->SetCursor(mCursor, mCursorHidden);
  return reinterpret_cast<void*>(mWindow->WindowId());
}

void IGraphics::CloseWindow() {
  EndCapturedGesture(); // the button-up will never arrive
  mWindow.reset();
}

IGraphics::EventScope::EventScope(IGraphics& g) : mG(g), mDelegate(g.mDelegate) {
  ++mG.mEventDepth;
  mDelegate.BeginEditorEvent();
}

IGraphics::EventScope::~EventScope() {
  IEditorDelegate& delegate = mDelegate;
  // The outermost scope deletes a disposed context. EndEditorEvent then goes through the delegate
  // reference the scope holds, not through the deleted context.
  if (--mG.mEventDepth == 0 && mG.mDisposed) delete &mG;
  delegate.EndEditorEvent();
}

void IGraphics::Dispose(std::unique_ptr<IGraphics> g) {
  if (!g) return;
  // The host hears the end of a gesture it heard begin, also when a prompt the gesture opened
  // is running: its answer will never come.
  g->EndCapturedGesture();
  if (g->mEventDepth == 0) return; // deleted here
  // Inside an event (depth above 0), the context is flagged, its window closed and ownership
  // dropped, so the outermost EventScope deletes it.
  g->mDisposed = true;
  if (g->mWindow) g->mWindow->Close();
  g.release(); // the outermost event scope deletes it
}

bool IGraphics::AfterPrompt() {
  if (mDisposed) return false;
  // A capture held from before the prompt is released with a mouse-up, and its gesture ended.
  ReleaseMouseCapture();
  return !WindowClosedByUser();
}

uintptr_t IGraphics::WindowId() const { return mWindow ? mWindow->WindowId() : 0; }
int IGraphics::ConnectionFd() const { return mWindow ? mWindow->ConnectionFd() : -1; }
void IGraphics::SetPlatformModule(void* module) { mFonts->module = module; }
void* IGraphics::GetPlatformModule() const { return mFonts->module; }

bool IGraphics::WindowClosedByUser() const { return mWindow && mWindow->ClosedByUser(); }

void IGraphics::ProcessEvents() {
  EventScope scope(*this);
  if (mWindow) mWindow->ProcessEvents();
}

void IGraphics::ServiceTimers() {
  const double now = NowMs();
  for (size_t i = 0; i < mTimers.size() && !mDisposed; ++i) { // a callback may end the editor
    if (now >= mTimers[i].nextMs) {
      // The next due time counts from now, not from the missed time, so a late tick does not fire
      // repeatedly to catch up.
      mTimers[i].nextMs = now + mTimers[i].intervalMs;
      auto f = mTimers[i].f; // the callback may stop timers
      f();
    }
  }
}

void IGraphics::OnIdle() {
  EventScope scope(*this);
  ProcessEvents();
  if (!mDisposed) ServiceTimers();
  if (mDisposed) return; // the host closed the editor in there
  const double now = NowMs();
  // A frame is due one interval minus 1 ms after the last one: about 15.67 ms at 60 fps.
  if (now - mLastFrameMs >= 1000.0 / mFPS - 1.0) {
    mLastFrameMs = now;
    OnFrame();
  }
}

int IGraphics::StartTimer(int intervalMs, std::function<void()> f) {
  const int id = mNextTimerId++;
  // Intervals below 1 ms become 1, and the first call comes one interval from now.
  mTimers.push_back({id, std::max(1, intervalMs), NowMs() + std::max(1, intervalMs), std::move(f)});
  return id;
}

void IGraphics::StopTimer(int id) {
  for (auto it = mTimers.begin(); it != mTimers.end(); ++it) {
    // Unknown ids are ignored; only the first timer with a matching id is removed.
    if (it->id == id) { mTimers.erase(it); return; }
  }
}

void IGraphics::RunEventLoop(const std::function<bool()>& keepRunning) {
  // The scope covers the whole loop, so a close during it defers deletion until the loop ends.
  EventScope scope(*this);
  while (mWindow && !mWindow->ClosedByUser() && (!keepRunning || keepRunning())) {
    // Waits until the next frame or the earliest timer, whichever is sooner, never less than 0. At
    // 60 fps, with 5 ms since the last frame and a timer due in 3 ms, it waits 3 ms.
    double waitMs = 1000.0 / mFPS - (NowMs() - mLastFrameMs);
    const double now = NowMs();
    for (const auto& t : mTimers) waitMs = std::min(waitMs, t.nextMs - now);
    mWindow->WaitForEvents(std::max(0, static_cast<int>(waitMs)));
    OnIdle();
  }
}

} // namespace igraphics
} // namespace iplug
