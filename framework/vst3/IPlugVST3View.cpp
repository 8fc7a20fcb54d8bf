#include "IPlugVST3View.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "IGraphics.h"
#include "IPlugVST3.h"

namespace iplug {

using namespace vst3;

IPlugVST3View* IPlugVST3View::Create(IPlugVST3& plug) {
  // Hosts show an editor button only when a view exists: make sure the editor can be built.
  if (!plug.CanBuildEditor()) return nullptr;
  return new IPlugVST3View(plug);
}

IPlugVST3View::IPlugVST3View(IPlugVST3& plug) : mPlug(plug) { mPlug.addRef(); }

IPlugVST3View::~IPlugVST3View() {
  Detach();
  if (mFrame) mFrame->release();
  mPlug.release();
}

IPlugVST3View::Hold::Hold(IPlugVST3View& view) : mView(view), mPlugEvent(view.mPlug) { view.addRef(); }

// The view goes first (it holds a reference on the plug-in), then the plug-in's event ends.
IPlugVST3View::Hold::~Hold() { mView.release(); }

tresult IPlugVST3View::queryInterface(const char* iidBytes, void** obj) {
  if (!obj) return kInvalidArgument;
  if (UidEquals(iidBytes, iid::FUnknown) || UidEquals(iidBytes, iid::IPlugView)) {
    *obj = static_cast<IPlugView*>(this);
    addRef();
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

uint32 IPlugVST3View::addRef() { return mRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 IPlugVST3View::release() {
  const uint32 left = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

tresult IPlugVST3View::removed() {
  if (!mAttached) return kResultFalse;
  // The closing ends a gesture under way for the host, which may release the view and the
  // plug-in when it hears that.
  const Hold hold(*this);
  Detach();
  return kResultOk;
}

void IPlugVST3View::CurrentSize(int& width, int& height) const {
  if (auto* graphics = mPlug.Editor()) {
    width = graphics->WindowWidth();
    height = graphics->WindowHeight();
  } else {
    const float scale = mPlug.LastEditorScale();
    width = static_cast<int>(mPlug.EditorWidth() * scale + 0.5f);
    height = static_cast<int>(mPlug.EditorHeight() * scale + 0.5f);
  }
}

tresult IPlugVST3View::getSize(ViewRect* size) {
  if (!size) return kInvalidArgument;
  int w = 0, h = 0;
  CurrentSize(w, h);
  *size = ViewRect{0, 0, w, h};
  return kResultOk;
}

tresult IPlugVST3View::onSize(ViewRect* newSize) { return newSize ? kResultOk : kInvalidArgument; }

tresult IPlugVST3View::checkSizeConstraint(ViewRect* rect) {
  if (!rect) return kInvalidArgument;
  int w = 0, h = 0;
  CurrentSize(w, h);
  rect->right = rect->left + w;
  rect->bottom = rect->top + h;
  return kResultOk;
}

tresult IPlugVST3View::setFrame(IPlugFrame* frame) {
  if (frame) frame->addRef();
  if (mFrame) mFrame->release();
  mFrame = frame;
  return kResultOk;
}

void IPlugVST3View::OnIdle() {
  if (!mAttached) return;
  const Hold hold(*this);
  if (auto* graphics = mPlug.Editor()) graphics->OnIdle();
  Tick();
}

void IPlugVST3View::Tick() {
  if (!mAttached) return;
  const Hold hold(*this);
  const auto now = std::chrono::steady_clock::now();
  // Where the editor drives the plug-in's timer (Linux) its ticks come from here; on Windows
  // the timer ticks by itself.
  if (IPlugAPIBase::EditorDrivesTimer() && now - mLastTick >= std::chrono::milliseconds(IPlugAPIBase::kTimerIntervalMs)) {
    mLastTick = now;
    mPlug.HandleUITimer();
    if (!mAttached) return; // closed in there
  }
  // The editor's own corner handle scales the window: ask the host to follow.
  int w = 0, h = 0;
  CurrentSize(w, h);
  if ((w != mReportedWidth || h != mReportedHeight) && mFrame) {
    mReportedWidth = w;
    mReportedHeight = h;
    ViewRect r{0, 0, w, h};
    mFrame->resizeView(this, &r);
  }
}

tresult IPlugVST3View::FdHandler::queryInterface(const char* iidBytes, void** obj) {
  if (!obj) return kInvalidArgument;
  if (UidEquals(iidBytes, iid::FUnknown) || UidEquals(iidBytes, iid::IEventHandler)) {
    *obj = static_cast<IEventHandler*>(this);
    addRef();
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

void IPlugVST3View::FdHandler::onFDIsSet(FileDescriptor) {
  if (!mView.mAttached) return;
  const Hold hold(mView);
  if (auto* graphics = mView.mPlug.Editor()) graphics->ProcessEvents();
}

tresult IPlugVST3View::IdleTimer::queryInterface(const char* iidBytes, void** obj) {
  if (!obj) return kInvalidArgument;
  if (UidEquals(iidBytes, iid::FUnknown) || UidEquals(iidBytes, iid::ITimerHandler)) {
    *obj = static_cast<ITimerHandler*>(this);
    addRef();
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

void IPlugVST3View::IdleTimer::onTimer() { mView.OnIdle(); }

} // namespace iplug
