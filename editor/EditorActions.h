#pragma once
// What the editor's four command buttons do: "LOAD" opens the preset menu (presets by author,
// or a preset file), "SAVE" asks for a file name and has the processor write a preset file, the
// invisible button over the title opens the about box, "HELP" switches tooltips on and off.
// The actions change no parameter themselves: they reach the processor through the editor
// messages (preset recall, load file, save file) and the plug-in's preset path and tooltip flag.
//
// User-interface thread only; the menu, the prompts and the about box are modal.
#include <string>

class TarvicOrvantis;
namespace iplug::igraphics {
class IControl;
class IPopupMenu;
} // namespace iplug::igraphics

// Action of "LOAD": builds the preset menu anew, shows it at the button and releases it.
void ShowPresetMenu(TarvicOrvantis& plug, iplug::igraphics::IControl* pButton);
// Completion of the preset menu: pMenu holds the chosen item (the root menu or an author's).
void OnPresetMenuChosen(TarvicOrvantis& plug, iplug::igraphics::IControl* pButton, iplug::igraphics::IPopupMenu* pMenu);
// Action of "SAVE": proposes the last file's name and saves to the chosen path.
void SavePresetToFile(TarvicOrvantis& plug, iplug::igraphics::IControl* pButton);
// Action of the invisible title button: name, version, maker and build date in a message box.
void ShowAbout(TarvicOrvantis& plug, iplug::igraphics::IControl* pButton);
// Action of "HELP": flips the editor's tooltips and remembers the choice in the plug-in.
void ToggleHelp(TarvicOrvantis& plug, iplug::igraphics::IControl* pButton);

// The file name part of a path: the text after the last '\' or '/', or the whole text.
std::string PresetFileName(const std::string& path);
// "Built on Mmm d yyyy" for the build date of this file.
std::string BuildDateLine();
