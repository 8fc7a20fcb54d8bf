#pragma once
// What the macOS VST2 bundle gives every editor graphics context, and the names under which its
// Cocoa classes are registered. Plain data, so that it is checked on every platform; the
// macOS-only code (VstEntryMac.cpp) reads it from here.
#include <string>
#include <vector>

namespace macvst {

struct MacGraphicsSettings {
  int width = 800;
  int height = 600;
  int fps = 60;
  float scale = 1.0f;
  const char* bundleID = "com.Tarvic.vst.TarvicOrvantis";
  const char* sharedResourcesSubPath = "TarvicOrvantis";
};

MacGraphicsSettings GraphicsSettings();

// Cocoa class names are global to a host process: the plug-in's name and format keep ours apart
// from the same framework classes compiled into other plug-ins or other formats of this one.
constexpr const char* kCocoaClassSuffix = "_vTarvicOrvantis_vst";

// Every Cocoa class the framework and its Metal drawing registers in this bundle.
std::vector<std::string> CocoaClassNames();

} // namespace macvst
