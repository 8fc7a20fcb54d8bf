// The window back end of a build that has none: the graphics context still draws off screen
// (tests, snapshots), but no window opens and the formats offer no editor.
#include "IGraphics.h"
#include "IGraphicsPlatform.h"

namespace iplug {
namespace igraphics {

bool PlatformHasWindows() { return false; }

std::unique_ptr<IPlatformWindow> CreatePlatformWindow(IGraphics&, void*) { return nullptr; }

} // namespace igraphics
} // namespace iplug
