/*
 * Stores the parameter objects and carries changes between editor and plug-in through the On...
 * notifications. It also ends the object's life through DestroyWhenIdle and EndEditorEvent. Those
 * two share one atomic word, an event count with a high pending bit, and whichever call sees no
 * events left with the bit set deletes the object.
 */
#include "IPlugEditorDelegate.h"

namespace iplug {

IEditorDelegate::IEditorDelegate(int nParams) {
  // A negative count yields no parameters.
  mParams.reserve(static_cast<size_t>(nParams > 0 ? nParams : 0));
  for (int i = 0; i < nParams; ++i) mParams.push_back(std::make_unique<IParam>());
}

IEditorDelegate::~IEditorDelegate() = default;

void IEditorDelegate::SendParameterValueFromUI(int paramIdx, double normalizedValue) {
  if (paramIdx < 0 || paramIdx >= NParams()) return;
  GetParam(paramIdx)->SetNormalized(normalizedValue);
  OnParamChange(paramIdx, kUI, -1);
  OnEditorParamChange(paramIdx, kUI);
}

void IEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double /*value*/, bool /*normalized*/) {
  OnEditorParamChange(paramIdx, kDelegate);
}

void IEditorDelegate::PushAllParamValuesToEditor() {
  for (int i = 0; i < NParams(); ++i) SendParameterValueFromDelegate(i, GetParam(i)->NormalizedValue(), true);
}

void IEditorDelegate::DestroyWhenIdle() {
  // fetch_or returns the old word: nonzero means events are under way, and the bit now set makes
  // the last of them delete.
  if (mEditorEvents.fetch_or(kDestroyPending, std::memory_order_acq_rel) != 0) return; // the last event's end deletes
  // Nothing pending while the destructor runs: an event it handles must not delete again.
  mEditorEvents.store(0, std::memory_order_relaxed);
  delete this;
}

void IEditorDelegate::EndEditorEvent() {
  // fetch_sub returns the old word, and only the pending bit plus one event means this end was the
  // last. Example: the words 0x80000002 then 0x80000001 are returned, and the second end deletes.
  if (mEditorEvents.fetch_sub(1, std::memory_order_acq_rel) != (kDestroyPending | 1u)) return;
  mEditorEvents.store(0, std::memory_order_relaxed);
  delete this;
}

void IEditorDelegate::AnnounceAllParamsChanged(EParamSource source) {
  for (int i = 0; i < NParams(); ++i) {
    OnParamChange(i, source, -1);
    OnEditorParamChange(i, source);
  }
}

} // namespace iplug
