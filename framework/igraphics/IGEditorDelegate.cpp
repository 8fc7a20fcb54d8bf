#include "IGEditorDelegate.h"

// Placeholder until the graphics context exists: an editor is never open.
namespace iplug {
namespace igraphics {
class IGraphics {};

IGEditorDelegate::IGEditorDelegate(int nParams) : IEditorDelegate(nParams) {}
IGEditorDelegate::~IGEditorDelegate() = default;
void* IGEditorDelegate::OpenWindow(void*) { return nullptr; }
IGraphics* IGEditorDelegate::OpenHeadless() { return nullptr; }
void IGEditorDelegate::CloseWindow() { mGraphics.reset(); }
void IGEditorDelegate::AfterOpen() {}
void IGEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) {
  IEditorDelegate::SendParameterValueFromDelegate(paramIdx, value, normalized);
}
void IGEditorDelegate::SendControlValueFromDelegate(int, double) {}
} // namespace igraphics
} // namespace iplug
