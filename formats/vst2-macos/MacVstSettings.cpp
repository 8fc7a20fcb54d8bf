/*
 * Supplies the default graphics settings for the macOS bundle and its Cocoa class names. Each name
 * is a framework base name with the plug-in's suffix appended, in table order.
 */
#include "MacVstSettings.h"

namespace macvst {

MacGraphicsSettings GraphicsSettings() { return MacGraphicsSettings{}; }

std::vector<std::string> CocoaClassNames() {
  static const char* const kBases[] = {"IGraphicsView",      "IGraphicsMenu",          "IGraphicsMenuRcvr",
                                       "IGraphicsTextField", "IGraphicsTextFieldCell", "IGraphicsFormatter",
                                       "MNVGbuffers",        "MNVGcontext",            "MNVGtexture"};
  std::vector<std::string> names;
  // For example, IGraphicsView becomes IGraphicsView_vTarvicOrvantis_vst.
  for (const char* base : kBases) names.push_back(std::string(base) + kCocoaClassSuffix);
  return names;
}

} // namespace macvst
