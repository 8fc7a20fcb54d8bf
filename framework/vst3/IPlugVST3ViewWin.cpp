// The VST3 view on Windows: a child window of the host's HWND. The window draws its own frames
// from its WM_TIMER inside the host's message loop, and the view's tick (timer, restarts, size
// reports) rides on the same timer as one of the graphics context's timers.
#include <cstring>

#include "IGraphics.h"
#include "IPlugVST3.h"
#include "IPlugVST3View.h"

namespace iplug {

using namespace vst3;

tresult IPlugVST3View::isPlatformTypeSupported(FIDString type) {
  return (type && std::strcmp(type, kPlatformTypeHWND) == 0) ? kResultTrue : kResultFalse;
}

tresult IPlugVST3View::attached(void* parent, FIDString type) {
  if (mAttached || isPlatformTypeSupported(type) != kResultTrue || !parent) return kResultFalse;
  if (!mPlug.OpenEditor(parent)) return kResultFalse;
  mAttached = true;
  CurrentSize(mReportedWidth, mReportedHeight);
  if (auto* graphics = mPlug.Editor())
    mGraphicsTimer = graphics->StartTimer(IPlugAPIBase::kTimerIntervalMs / 2, [this]() { Tick(); });
  mLastTick = std::chrono::steady_clock::now();
  return kResultOk;
}

void IPlugVST3View::Detach() {
  if (!mAttached) return;
  mAttached = false;
  if (auto* graphics = mPlug.Editor()) graphics->StopTimer(mGraphicsTimer);
  mGraphicsTimer = 0;
  mPlug.CloseEditor();
}

} // namespace iplug
