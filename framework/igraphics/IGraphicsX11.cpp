#include "IGraphicsPlatform.h"
namespace iplug { namespace igraphics {
std::unique_ptr<IPlatformWindow> CreateX11Window(IGraphics&, void*) { return nullptr; }
}}
