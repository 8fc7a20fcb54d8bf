#pragma once
// The macOS bundle's graphics factory: the editor's graphics context on Cocoa and Metal, set up
// from GraphicsSettings(). The editor's CreateGraphics calls it in the macOS build.
#ifdef __APPLE__
class TarvicOrvantis;
namespace iplug::igraphics { class IGraphics; }

iplug::igraphics::IGraphics* CreateMacGraphics(TarvicOrvantis& plug);
#endif
