#pragma once
// The editor view a VST3 host embeds: opens the plug-in's editor as a child of the host's window
// and keeps it running. Linux ("X11EmbedWindowID", IPlugVST3ViewX11.cpp): driven from the host's
// run loop (the X11 connection's descriptor and a timer), since Linux has no event loop of its
// own for a plug-in. Windows ("HWND", IPlugVST3ViewWin.cpp): the window's own timer in the host's
// message loop. All calls on the UI thread.
#include <atomic>
#include <chrono>

#include "IPlugEditorDelegate.h"
#include "Vst3Abi.h"

namespace iplug {

class IPlugVST3;

class IPlugVST3View final : public vst3::IPlugView {
public:
  // A new view holding one reference for the caller and one on the plug-in; nullptr when the
  // plug-in has no editor.
  static IPlugVST3View* Create(IPlugVST3& plug);

  vst3::tresult queryInterface(const char* iid, void** obj) override;
  vst3::uint32 addRef() override;
  vst3::uint32 release() override;

  vst3::tresult isPlatformTypeSupported(vst3::FIDString type) override;
  vst3::tresult attached(void* parent, vst3::FIDString type) override;
  vst3::tresult removed() override;
  vst3::tresult onWheel(float) override { return vst3::kResultFalse; }
  vst3::tresult onKeyDown(vst3::char16, vst3::int16, vst3::int16) override { return vst3::kResultFalse; }
  vst3::tresult onKeyUp(vst3::char16, vst3::int16, vst3::int16) override { return vst3::kResultFalse; }
  vst3::tresult getSize(vst3::ViewRect* size) override;
  vst3::tresult onSize(vst3::ViewRect* newSize) override;
  vst3::tresult onFocus(vst3::TBool) override { return vst3::kResultOk; }
  vst3::tresult setFrame(vst3::IPlugFrame* frame) override;
  vst3::tresult canResize() override { return vst3::kResultFalse; } // only the editor's own handle scales it
  vst3::tresult checkSizeConstraint(vst3::ViewRect* rect) override;

private:
  explicit IPlugVST3View(IPlugVST3& plug);
  ~IPlugVST3View();

  // Handlers the run loop calls; they live as long as the view.
  class FdHandler : public vst3::IEventHandler {
  public:
    explicit FdHandler(IPlugVST3View& view) : mView(view) {}
    vst3::tresult queryInterface(const char* iid, void** obj) override;
    vst3::uint32 addRef() override { return mView.addRef(); }
    vst3::uint32 release() override { return mView.release(); }
    void onFDIsSet(vst3::FileDescriptor fd) override;
  private:
    IPlugVST3View& mView;
  };
  class IdleTimer : public vst3::ITimerHandler {
  public:
    explicit IdleTimer(IPlugVST3View& view) : mView(view) {}
    vst3::tresult queryInterface(const char* iid, void** obj) override;
    vst3::uint32 addRef() override { return mView.addRef(); }
    vst3::uint32 release() override { return mView.release(); }
    void onTimer() override;
  private:
    IPlugVST3View& mView;
  };

  // Keeps the view, and with it the plug-in, through a call in which the host may close and
  // release both (from a callback the editor makes, a click's beginEdit): the view's last
  // reference and the plug-in's deletion wait for the end of the call.
  class Hold {
  public:
    explicit Hold(IPlugVST3View& view);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

  private:
    IPlugVST3View& mView;
    IEditorDelegate::EditorEventScope mPlugEvent;
  };

  void CurrentSize(int& width, int& height) const;
  void Detach();
  // Linux run-loop timer: the editor's events and frames, then Tick.
  void OnIdle();
  // The plug-in's 20 ms timer while the editor is open (Linux), and the host told about a size
  // the editor's corner handle made.
  void Tick();

  std::atomic<vst3::uint32> mRefCount{1};
  IPlugVST3& mPlug;
  vst3::IPlugFrame* mFrame = nullptr;
  vst3::IRunLoop* mRunLoop = nullptr;
  bool mAttached = false;
  bool mFdRegistered = false;
  bool mTimerRegistered = false;
  int mGraphicsTimer = 0; // Windows: the tick's timer in the graphics context
  int mReportedWidth = 0, mReportedHeight = 0;
  std::chrono::steady_clock::time_point mLastTick;
  FdHandler mFdHandler{*this};
  IdleTimer mIdleTimer{*this};
};

} // namespace iplug
