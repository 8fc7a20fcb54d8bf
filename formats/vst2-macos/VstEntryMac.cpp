// The macOS VST2 bundle's entry points and graphics factory.
#ifdef __APPLE__
#include "IGraphicsMac.h"
#include "MacGraphics.h"
#include "MacVstSettings.h"
#include "TarvicOrvantis.h"
#include "../vst2/VstCreateEffect.h"

#define TO_VST2_EXPORT extern "C" __attribute__((visibility("default")))

iplug::igraphics::IGraphics* CreateMacGraphics(TarvicOrvantis& plug) {
  const macvst::MacGraphicsSettings s = macvst::GraphicsSettings();
  auto* graphics = new iplug::igraphics::IGraphicsMac(plug, s.width, s.height, s.fps, s.scale);
  graphics->SetBundleID(s.bundleID);
  graphics->SetSharedResourcesSubPath(s.sharedResourcesSubPath);
  return graphics;
}


TO_VST2_EXPORT vst2::AEffect* VSTPluginMain(vst2::HostCallback hostCallback) { return CreateEffect(hostCallback); }

// The C symbol "main" is "_main" in Mach-O; a C++ function cannot carry the name itself.
TO_VST2_EXPORT vst2::AEffect* VSTPluginMainLegacy(vst2::HostCallback hostCallback) __asm__("_main");
vst2::AEffect* VSTPluginMainLegacy(vst2::HostCallback hostCallback) { return CreateEffect(hostCallback); }
#endif
