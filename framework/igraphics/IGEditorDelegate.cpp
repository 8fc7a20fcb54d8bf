/*
 * Manages the graphics context's life for the editor delegate. Open builds a context through the
 * installed factory and layout function and re-applies the stored size and scale. OpenWindow or
 * OpenHeadless then finish through AfterOpen, which records the size and scale and calls
 * OnEditorOpen. CloseWindow stores size and scale back before handing the context to
 * IGraphics::Dispose, so the next Open restores them. Parameter and control values reach the
 * controls only while a context exists.
 */
#include "IGEditorDelegate.h"

#include <cmath>

#include "IGraphics.h"

namespace iplug {
namespace igraphics {

IGEditorDelegate::IGEditorDelegate(int nParams) : IEditorDelegate(nParams) {}

IGEditorDelegate::~IGEditorDelegate() { CloseWindow(); }

IGraphics* IGEditorDelegate::Open() {
  // An editor that is already open is closed first, so OnEditorClose runs and its size is recorded
  // before the new context replaces it.
  if (mGraphics) CloseWindow();
  if (!mCreateGraphics) return nullptr;
  mGraphics.reset(mCreateGraphics());
  if (!mGraphics) return nullptr;
  if (mBuildLayout) mBuildLayout(mGraphics.get());
  // Size and scale of the last closing within this instance.
  const int w = EditorWidth() > 0 ? EditorWidth() : mGraphics->Width();
  const int h = EditorHeight() > 0 ? EditorHeight() : mGraphics->Height();
  // A stored scale that is zero, negative or NaN falls back to 1; Resize then clamps it to the
  // context's own limits.
  const float scale = std::isfinite(mLastScale) && mLastScale > 0.f ? mLastScale : 1.f;
  // Resize runs only when something differs: a stored 800 x 600 at scale 1 against a context built
  // at 800 x 600 at scale 1 skips it.
  if (w != mGraphics->Width() || h != mGraphics->Height() || scale != mGraphics->GetDrawScale())
    mGraphics->Resize(w, h, scale);
  // The listener is installed after the initial Resize, so that resize does not report back. Later
  // resizes store the logical size and scale, then ask the wrapper for the new view size in window
  // pixels.
  mGraphics->SetResizeListener([this](int lw, int lh, float s) {
    SetEditorSize(lw, lh);
    mLastScale = s;
    if (mGraphics) EditorResizeFromUI(mGraphics->WindowWidth(), mGraphics->WindowHeight());
  });
  return mGraphics.get();
}

void IGEditorDelegate::AfterOpen() {
  SetEditorSize(mGraphics->Width(), mGraphics->Height());
  mLastScale = mGraphics->GetDrawScale();
  OnEditorOpen();
}

bool IGEditorDelegate::CanBuildEditor() {
  if (mGraphics) return true;
  // A build without a window back end makes contexts that can never open.
  if (!mCreateGraphics || !IGraphics::CanOpenWindows()) return false;
  try {
    std::unique_ptr<IGraphics> probe(mCreateGraphics());
    return probe != nullptr;
  } catch (...) {
    return false;
  }
}

void* IGEditorDelegate::OpenWindow(void* pParent) {
  if (!Open()) return nullptr;
  void* view = mGraphics->OpenWindow(pParent);
  // A failed window leaves no context behind, so Editor() stays nullptr and OnEditorOpen does not
  // run.
  if (!view) {
    mGraphics.reset();
    return nullptr;
  }
  AfterOpen();
  return view;
}

IGraphics* IGEditorDelegate::OpenHeadless() {
  if (!Open()) return nullptr;
  AfterOpen();
  return mGraphics.get();
}

void IGEditorDelegate::CloseWindow() {
  if (!mGraphics) return;
  SetEditorSize(mGraphics->Width(), mGraphics->Height());
  mLastScale = mGraphics->GetDrawScale();
  mGraphics->SetResizeListener(nullptr);
  OnEditorClose();
  // The host may close the editor from inside one of its nested loops (a prompt): the context
  // then goes when that returns.
  IGraphics::Dispose(std::move(mGraphics));
}

void IGEditorDelegate::EndEditorGesture() {
  if (mGraphics) mGraphics->EndCapturedGesture();
}

bool IGEditorDelegate::GetViewSize(int& width, int& height) const {
  if (mGraphics) {
    width = mGraphics->WindowWidth();
    height = mGraphics->WindowHeight();
    return true;
  }
  if (EditorWidth() > 0 && EditorHeight() > 0) {
    // Logical size times the last scale: 400 x 300 at 1.5 gives 600 x 450.
    width = static_cast<int>(std::lround(EditorWidth() * mLastScale));
    height = static_cast<int>(std::lround(EditorHeight() * mLastScale));
    return true;
  }
  width = height = 0;
  return false;
}

void IGEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) {
  if (mGraphics && paramIdx >= 0 && paramIdx < NParams()) {
    // Controls hold normalised values, so a plain value is converted through the parameter first.
    // An out-of-range index skips the controls but is still passed to the base.
    const double v = normalized ? value : GetParam(paramIdx)->ToNormalized(value);
    mGraphics->ForControlWithParam(paramIdx, [v](IControl& c, int valIdx) { c.SetValueFromDelegate(v, valIdx); });
  }
  IEditorDelegate::SendParameterValueFromDelegate(paramIdx, value, normalized);
}

void IGEditorDelegate::SendControlValueFromDelegate(int ctrlTag, double normalizedValue) {
  if (!mGraphics) return;
  if (IControl* c = mGraphics->FindControlByTag(ctrlTag)) c->SetValueFromDelegate(normalizedValue);
}

} // namespace igraphics
} // namespace iplug
