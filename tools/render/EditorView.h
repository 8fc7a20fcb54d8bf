#pragma once
// The plug-in's own editor in a window of the renderer's while the end of the audio plays, and a
// picture of that window: what a person sees in a host after the same audio. It needs an X
// display on Linux (EditorViewX11.cpp); elsewhere opening it fails with the reason.
#include <memory>
#include <string>

#include "PluginLoader.h"

namespace render {

class EditorView {
public:
  virtual ~EditorView() = default;
  // Runs the host's user-interface loop (the plug-in's idle calls, which draw its frames and
  // carry its timer) until `seconds` of wall-clock time have passed since the editor opened:
  // audio rendered up to that time then plays in real time under the editor's eyes.
  virtual void RunUntil(double seconds) = 0;
  // Writes what the window shows as a PNG file.
  virtual bool WritePng(const std::string& path, std::string& error) = 0;
};

// A window of the renderer's with the plug-in's editor open in it; nullptr and the reason in
// error when there is no display or the plug-in's editor cannot open.
std::unique_ptr<EditorView> OpenEditorView(PluginInstance& plug, std::string& error);

} // namespace render
