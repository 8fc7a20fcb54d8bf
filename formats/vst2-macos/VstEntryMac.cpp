// The macOS VST2 bundle's entry points and graphics factory.
#ifdef __APPLE__
#include "IGraphicsMac.h"
#include "MacGraphics.h"
#include "MacVstSettings.h"
#include "TarvicOrvantis.h"

#define TO_VST2_EXPORT extern "C" __attribute__((visibility("default")))

iplug::igraphics::IGraphics* CreateMacGraphics(TarvicOrvantis& plug) {
  const macvst::MacGraphicsSettings s = macvst::GraphicsSettings();
  auto* graphics = new iplug::igraphics::IGraphicsMac(plug, s.width, s.height, s.fps, s.scale);
  graphics->SetBundleID(s.bundleID);
  graphics->SetSharedResourcesSubPath(s.sharedResourcesSubPath);
  return graphics;
}

namespace {

vst2::AEffect* CreateEffect(vst2::HostCallback hostCallback) {
  iplug::InstanceInfo info;
  info.mVSTHostCallback = reinterpret_cast<void*>(hostCallback);
  TarvicOrvantis* plug = nullptr;
  vst2::AEffect* effect = nullptr;
  try {
    plug = CreatePluginInstance(info); // the bundle's creation lock, released on every path
    if (!plug) return nullptr;
    plug->FillEmptyPresetSlots();
    effect = plug->FinishEffectRecord();
    // Ticks may only reach a complete object; effClose stops the timer before deleting it.
    plug->StartTimer();
  } catch (...) {
    delete plug; // no exception may reach the host
    return nullptr;
  }
  return effect;
}

} // namespace

TO_VST2_EXPORT vst2::AEffect* VSTPluginMain(vst2::HostCallback hostCallback) { return CreateEffect(hostCallback); }

// The C symbol "main" is "_main" in Mach-O; a C++ function cannot carry the name itself.
TO_VST2_EXPORT vst2::AEffect* VSTPluginMainLegacy(vst2::HostCallback hostCallback) __asm__("_main");
vst2::AEffect* VSTPluginMainLegacy(vst2::HostCallback hostCallback) { return CreateEffect(hostCallback); }
#endif
