#pragma once
// The editor delegate with a graphics editor: creates the graphics context and its layout when
// the host opens the editor, forwards plug-in values to its controls, and destroys it on close.
// All calls run on the user-interface thread.
#include <functional>
#include <memory>

#include "../IPlugEditorDelegate.h"

namespace iplug {
namespace igraphics {

class IGraphics;

class IGEditorDelegate : public IEditorDelegate {
public:
  explicit IGEditorDelegate(int nParams);
  ~IGEditorDelegate() override;

  // Installed by the plug-in: creates a new graphics context / builds its controls.
  std::function<IGraphics*()> mCreateGraphics;
  std::function<void(IGraphics*)> mBuildLayout;

  // The open editor, or nullptr while it is closed.
  IGraphics* Editor() const { return mGraphics.get(); }
  bool HasEditor() const { return static_cast<bool>(mCreateGraphics); }

  // Opens the editor: mCreateGraphics, mBuildLayout, the platform window (a child of pParent,
  // an X11 window id, when given; none for a headless editor), then OnEditorOpen.
  // Returns the platform view handle (the X11 window id) or nullptr.
  void* OpenWindow(void* pParent);
  // Builds the editor without a window (tests, rendering to PNG).
  IGraphics* OpenHeadless();
  // Destroys the editor; its last size and scale are remembered for the next opening.
  void CloseWindow();

  void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;
  void SendControlValueFromDelegate(int ctrlTag, double normalizedValue) override;

  // Last scale of the editor (1.0 until it has been changed); re-applied on the next opening.
  float LastEditorScale() const { return mLastScale; }
  void SetLastEditorScale(float scale) { mLastScale = scale; }

private:
  void AfterOpen();

  std::unique_ptr<IGraphics> mGraphics;
  float mLastScale = 1.0f;
};

} // namespace igraphics
} // namespace iplug
