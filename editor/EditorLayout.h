#pragma once
// The editor's two entry points, installed by the plug-in as its graphics factory and layout.
class TarvicOrvantis;
namespace iplug::igraphics { class IGraphics; }

// A new graphics context for the plug-in's editor (800 x 600, 60 fps, scale 1).
iplug::igraphics::IGraphics* CreateGraphics(TarvicOrvantis& plug);
// Fills a new graphics context with the editor's fonts, background and controls.
void BuildLayout(TarvicOrvantis& plug, iplug::igraphics::IGraphics* pGraphics);
