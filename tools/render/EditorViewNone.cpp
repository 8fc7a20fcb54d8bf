// Builds without X11: the renderer cannot show a plug-in's editor.
#include "EditorView.h"

namespace render {

std::unique_ptr<EditorView> OpenEditorView(PluginInstance&, std::string& error) {
  error = "this build of the renderer cannot show a plug-in's editor (it needs X11)";
  return nullptr;
}

} // namespace render
