#pragma once
// The AAX editor object: the host creates one per instance, links it to the instance's
// parameter object, and asks it to build and destroy the editor inside a window of its own.
//
// Threads: every call comes from the host's user-interface thread.
#include "AAX_Interfaces.h"

namespace iplug {

class IPlugAAX;

class AAX_CEffectGUI_IPLUG : public AAX_IACFUnknown {
public:
  // The creation function the effect registers; null when memory is exhausted.
  static AAX_IACFUnknown* Create();
  ~AAX_CEffectGUI_IPLUG() override { DeleteViewContents(); }

  // The host links the editor to the instance's parameter object (null unlinks).
  void SetEffectParameters(AAX_IACFUnknown* parameters);
  // Builds the editor inside pParent; returns the platform view or null.
  void* CreateViewContents(void* pParent);
  void DeleteViewContents();
  // The host's periodic user-interface call while the view exists (every 20 ms).
  void TimerWakeup();
  int ViewWidth() const;
  int ViewHeight() const;
  bool HasView() const { return mViewOpen; }

private:
  IPlugAAX* mPlug = nullptr;
  bool mViewOpen = false;
};

} // namespace iplug
