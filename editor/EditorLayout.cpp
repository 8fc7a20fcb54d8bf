#include "EditorLayout.h"

// No editor yet: the factory gives no graphics context, so the editor never opens.
iplug::igraphics::IGraphics* CreateGraphics(TarvicOrvantis&) { return nullptr; }
void BuildLayout(TarvicOrvantis&, iplug::igraphics::IGraphics*) {}
