#pragma once
// The editor delegate: the half of the plug-in object that the editor talks to. It owns the
// parameters and carries values both ways between processor and editor.
//
// Threads: every call here runs on the user-interface thread unless it says otherwise.
// The plug-in overrides the On... notifications; the graphics layer (IGEditorDelegate)
// overrides the Send...FromDelegate calls to reach its controls.
#include <atomic>
#include <memory>
#include <vector>

#include "IPlugParameter.h"

namespace iplug {

// Where a parameter change came from.
enum EParamSource {
  kReset,          // the wrapper's pass of every parameter at start-up
  kHost,           // host automation or a host call
  kPresetRecall,   // a state or preset was read ("Preset")
  kUI,             // the editor
  kDelegate,       // sent by the delegate to the editor ("Editor Delegate")
  kRecompile,
  kUnknown,
  kNumParamSources
};

constexpr int kNoTag = -1;
constexpr int kNoParameter = -1;

class IEditorDelegate {
public:
  explicit IEditorDelegate(int nParams);
  virtual ~IEditorDelegate();
  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;

  int NParams() const { return static_cast<int>(mParams.size()); }
  IParam* GetParam(int paramIdx) { return mParams[static_cast<size_t>(paramIdx)].get(); }
  const IParam* GetParam(int paramIdx) const { return mParams[static_cast<size_t>(paramIdx)].get(); }

  // ---- Notifications the plug-in overrides -------------------------------------------------
  // A parameter's stored value changed. Runs on the thread of the change (host thread, UI
  // thread, or the audio thread for changes that arrive with audio blocks).
  virtual void OnParamChange(int paramIdx, EParamSource /*source*/, int /*sampleOffset*/) {
    OnParamChange(paramIdx);
  }
  virtual void OnParamChange(int /*paramIdx*/) {}
  // After the editor side has seen a parameter change (UI thread).
  virtual void OnEditorParamChange(int /*paramIdx*/, EParamSource /*source*/) {}
  // A message from the editor, delivered synchronously by SendMessageToProcessor.
  virtual bool OnEditorMessage(int /*msgTag*/, int /*ctrlTag*/, int /*dataSize*/, const void* /*pData*/) {
    return false;
  }
  // The editor was built; by default it receives every parameter's value.
  virtual void OnEditorOpen() { PushAllParamValuesToEditor(); }
  virtual void OnEditorClose() {}

  // Ends a gesture the editor has under way for the host (its button-up will not come), as
  // closing the editor does; the graphics layer overrides it. Called before locks are taken:
  // the host may close the editor or release the plug-in when it hears the end.
  virtual void EndEditorGesture() {}

  // ---- Editor to plug-in -------------------------------------------------------------------
  // A control starts/ends a gesture on a parameter (the host is told by the API base).
  virtual void BeginInformHostOfParamChangeFromUI(int /*paramIdx*/) {}
  virtual void EndInformHostOfParamChangeFromUI(int /*paramIdx*/) {}
  // A control sets a parameter: store (rounded to the step), inform the host, then
  // OnParamChange and OnEditorParamChange with source kUI.
  virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue);
  // Delivers a message to OnEditorMessage on the calling (UI) thread.
  void SendMessageToProcessor(int msgTag, int ctrlTag, int dataSize, const void* pData) {
    OnEditorMessage(msgTag, ctrlTag, dataSize, pData);
  }

  // ---- Plug-in to editor -------------------------------------------------------------------
  // The controls bound to paramIdx take the value; then OnEditorParamChange(paramIdx, kDelegate).
  // The graphics layer overrides this to reach its controls; this base only notifies.
  virtual void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized);
  // Sets the value of the control with this tag, if any (overridden by the graphics layer).
  virtual void SendControlValueFromDelegate(int /*ctrlTag*/, double /*normalizedValue*/) {}

  void PushAllParamValuesToEditor();
  // For every parameter in index order: OnParamChange(i, source) then OnEditorParamChange(i, source).
  void AnnounceAllParamsChanged(EParamSource source);
  // After a state or preset was restored: every parameter's normalised value to the editor.
  virtual void OnStateRestored() { PushAllParamValuesToEditor(); }

  // ---- Lifetime while the editor handles an event ------------------------------------------
  // The editor's window hands every event (a click, a key, a frame) to the graphics context
  // inside an event scope (IGraphics::EventScope), which counts here. An event may run a nested
  // loop (a menu, a value prompt, a file dialog, a message box) in which the host's own messages
  // are handled, or call the host (beginEdit): the host may close the editor or release the
  // plug-in in there. The graphics context then outlives its closing until the outermost event
  // returns, and so does this object when it is released through DestroyWhenIdle. A format
  // wrapper's own entry points that let the editor handle events (an idle call, a run-loop
  // callback, a timer tick) hold the object the same way with an EditorEventScope.
  //
  // The format wrappers end a plug-in with this instead of delete: it deletes the object now, or,
  // while an editor event of it is being handled, when the outermost one ends. Events belong to
  // the user-interface thread; DestroyWhenIdle may come from any thread (a host's last release)
  // and the object is deleted exactly once, by whichever of the two comes last.
  void DestroyWhenIdle();
  void BeginEditorEvent() { mEditorEvents.fetch_add(1, std::memory_order_acq_rel); }
  // Ends one event; the object is gone afterwards when it was the outermost one and
  // DestroyWhenIdle came meanwhile.
  void EndEditorEvent();

  // One editor event for the lifetime of the scope (see above).
  class EditorEventScope {
  public:
    explicit EditorEventScope(IEditorDelegate& delegate) : mDelegate(delegate) { delegate.BeginEditorEvent(); }
    // May delete the delegate.
    ~EditorEventScope() { mDelegate.EndEditorEvent(); }
    EditorEventScope(const EditorEventScope&) = delete;
    EditorEventScope& operator=(const EditorEventScope&) = delete;

  private:
    IEditorDelegate& mDelegate;
  };

  // ---- Editor size recorded for the instance ------------------------------------------------
  int EditorWidth() const { return mEditorWidth; }
  int EditorHeight() const { return mEditorHeight; }
  void SetEditorSize(int width, int height) { mEditorWidth = width; mEditorHeight = height; }

protected:
  std::vector<std::unique_ptr<IParam>> mParams;
  int mEditorWidth = 0;
  int mEditorHeight = 0;

private:
  static constexpr unsigned kDestroyPending = 1u << 31;
  // Events being handled, and kDestroyPending once DestroyWhenIdle came: one word, so that the
  // last event's end and DestroyWhenIdle agree on who deletes.
  std::atomic<unsigned> mEditorEvents{0};
};

} // namespace iplug
