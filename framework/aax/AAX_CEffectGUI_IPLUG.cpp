/*
 * Connects the host's editor calls to an IPlugAAX instance, tracking whether the editor view is
 * open so it is opened once and closed once.
 */
#include "AAX_CEffectGUI_IPLUG.h"

#include <new>

#include "IPlugAAX.h"

namespace iplug {

AAX_IACFUnknown* AAX_CEffectGUI_IPLUG::Create() { return new (std::nothrow) AAX_CEffectGUI_IPLUG(); }

void AAX_CEffectGUI_IPLUG::SetEffectParameters(AAX_IACFUnknown* parameters) {
  // Closes any open editor before switching instances, so the old instance's editor is not left
  // open.
  if (mViewOpen) DeleteViewContents();
  mPlug = dynamic_cast<IPlugAAX*>(parameters);
}

void* AAX_CEffectGUI_IPLUG::CreateViewContents(void* pParent) {
  // A second open while a view exists returns null, as does an instance without an editor.
  if (!mPlug || mViewOpen || !mPlug->HasEditor()) return nullptr;
  void* view = mPlug->OpenEditor(pParent);
  mViewOpen = view != nullptr;
  return view;
}

void AAX_CEffectGUI_IPLUG::DeleteViewContents() {
  if (!mPlug || !mViewOpen) return;
  mPlug->CloseEditor();
  mViewOpen = false;
}

void AAX_CEffectGUI_IPLUG::TimerWakeup() {
  if (mPlug && mViewOpen) mPlug->HandleUITimer();
}

int AAX_CEffectGUI_IPLUG::ViewWidth() const { return mPlug ? mPlug->EditorWidth() : 0; }
int AAX_CEffectGUI_IPLUG::ViewHeight() const { return mPlug ? mPlug->EditorHeight() : 0; }

} // namespace iplug
