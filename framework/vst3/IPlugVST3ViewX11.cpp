// The VST3 view on Linux: an X11 child of the host's window, driven from the host's run loop
// (the X11 connection's descriptor and a timer), since Linux has no event loop of its own for a
// plug-in.
#include <cstring>

#include "IGraphics.h"
#include "IPlugVST3.h"
#include "IPlugVST3View.h"

namespace iplug {

using namespace vst3;

namespace {
constexpr TimerInterval kIdleIntervalMs = 10; // frames at up to 60 per second
} // namespace

tresult IPlugVST3View::isPlatformTypeSupported(FIDString type) {
  return (type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0) ? kResultTrue : kResultFalse;
}

tresult IPlugVST3View::attached(void* parent, FIDString type) {
  if (mAttached || isPlatformTypeSupported(type) != kResultTrue || !parent) return kResultFalse;
  // The editor needs UI-thread callbacks; Linux hosts offer them through their run loop.
  mRunLoop = Query<IRunLoop>(mFrame, iid::IRunLoop);
  if (!mRunLoop) {
    mRunLoop = mPlug.HostRunLoop();
    if (mRunLoop) mRunLoop->addRef();
  }
  if (!mRunLoop) return kResultFalse;
  if (!mPlug.OpenEditor(parent)) {
    mRunLoop->release();
    mRunLoop = nullptr;
    return kResultFalse;
  }
  mAttached = true;
  CurrentSize(mReportedWidth, mReportedHeight);
  if (auto* graphics = mPlug.Editor()) {
    const int fd = graphics->ConnectionFd();
    if (fd >= 0) mFdRegistered = mRunLoop->registerEventHandler(&mFdHandler, fd) == kResultOk;
  }
  mTimerRegistered = mRunLoop->registerTimer(&mIdleTimer, kIdleIntervalMs) == kResultOk;
  mLastTick = std::chrono::steady_clock::now();
  return kResultOk;
}

void IPlugVST3View::Detach() {
  if (!mAttached) return;
  mAttached = false;
  if (mRunLoop) {
    if (mFdRegistered) mRunLoop->unregisterEventHandler(&mFdHandler);
    if (mTimerRegistered) mRunLoop->unregisterTimer(&mIdleTimer);
    mRunLoop->release();
    mRunLoop = nullptr;
  }
  mFdRegistered = mTimerRegistered = false;
  mPlug.CloseEditor();
}

} // namespace iplug
