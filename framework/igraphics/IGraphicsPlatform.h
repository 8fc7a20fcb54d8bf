#pragma once
// Internal seam between the Cairo drawing core and a window back end (X11 on Linux, Win32 on
// Windows; one of them is compiled in). Not for controls.
#include <cairo.h>

#include <cstdint>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "IGraphicsStructs.h"
#include "IPopupMenu.h"

namespace iplug {
namespace igraphics {

class IGraphics;

// Fonts embedded into the binary at build time (generated table).
struct EmbeddedFont {
  const char* fileName;
  const unsigned char* data;
  unsigned long size;
};
// The embedded font whose file name matches name (any case, with or without ".ttf"), or nullptr.
// Linux: compiled into the binary. Windows: a "TTF" resource of module (a module handle), whose
// name is the upper-case file name.
const EmbeddedFont* FindEmbeddedFont(const char* name, void* module);
// Any embedded font (the last resort for text), or nullptr.
const EmbeddedFont* FirstEmbeddedFont(void* module);

// Font ids of one graphics context mapped to faces shared by the whole process.
class FontCache {
public:
  explicit FontCache(void* module = nullptr);
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;
  // The face for a font id, else "Roboto-Regular", else the embedded Roboto.
  cairo_font_face_t* Find(const char* id);

  void* module;
  std::map<std::string, cairo_font_face_t*> byId;
  cairo_font_face_t* fallback = nullptr;
  // Scratch context for measuring text outside drawing.
  cairo_surface_t* scratchSurface = nullptr;
  cairo_t* scratch = nullptr;
};

// Blurred shape masks of the vector controls' shadows, which are the same frame after frame.
class BlurCache {
public:
  struct Entry {
    std::string key;
    cairo_surface_t* mask;
    unsigned long lastUse;
  };
  ~BlurCache() { Clear(); }
  cairo_surface_t* Find(const std::string& key) {
    for (auto& e : entries) if (e.key == key) { e.lastUse = ++clock; return e.mask; }
    return nullptr;
  }
  // Takes ownership of mask; drops the least recently used entry when full.
  void Add(const std::string& key, cairo_surface_t* mask) {
    if (entries.size() >= kMaxEntries) {
      size_t oldest = 0;
      for (size_t i = 1; i < entries.size(); ++i) if (entries[i].lastUse < entries[oldest].lastUse) oldest = i;
      cairo_surface_destroy(entries[oldest].mask);
      entries.erase(entries.begin() + static_cast<long>(oldest));
    }
    entries.push_back({key, mask, ++clock});
  }
  void Clear() {
    for (auto& e : entries) cairo_surface_destroy(e.mask);
    entries.clear();
  }

private:
  static constexpr size_t kMaxEntries = 64;
  std::vector<Entry> entries;
  unsigned long clock = 0;
};

class IPlatformWindow {
public:
  virtual ~IPlatformWindow() = default;
  // The native window (X11 window id, HWND) as an integer.
  virtual uintptr_t WindowId() const = 0;
  // A descriptor that becomes readable when events arrive (X11), or -1 (Windows: the thread's
  // message queue carries them).
  virtual int ConnectionFd() const = 0;
  virtual void ProcessEvents() = 0;
  // Blocks until an event arrives or ms milliseconds have passed.
  virtual void WaitForEvents(int ms) = 0;
  // Copies a logical region of the back buffer to the window, with any overlay on top.
  virtual void Present(const IRECT& region) = 0;
  virtual void Resize(int pixelWidth, int pixelHeight) = 0;
  virtual void SetCursor(ECursor cursor, bool hidden) = 0;
  virtual bool ClosedByUser() const = 0;
  // The tooltip text or position changed.
  virtual void TooltipChanged() = 0;
  // The context was ended while one of its events is still being handled (IGraphics::Dispose):
  // the native window goes now and a prompt that is running ends unanswered; this object stays
  // (ClosedByUser answers true) until the context is deleted.
  virtual void Close() = 0;

  // Modal prompts: they return when the user has answered.
  // The chosen item as a path of positions from the root; empty when dismissed.
  virtual std::vector<int> RunMenu(IPopupMenu& menu, const IRECT& bounds) = 0;
  virtual bool RunTextEntry(const IText& text, const IRECT& bounds, const std::string& proposed, std::string& out) = 0;
  // out receives the chosen full path, outDir its directory.
  virtual bool RunFilePrompt(EFileAction action, const std::string& name, const std::string& dir,
                             const std::string& ext, std::string& out, std::string& outDir) = 0;
  virtual EMsgBoxResult RunMessageBox(const std::string& text, const std::string& caption, EMsgBoxType type) = 0;
};

// The window of the compiled-in back end: a child of pParent (X11 window id, HWND) or a top-level
// window; nullptr when none can be made (no X display, a parent that is gone).
std::unique_ptr<IPlatformWindow> CreatePlatformWindow(IGraphics& g, void* pParent);
// False when the build has no window back end: the formats then offer no editor.
bool PlatformHasWindows();

} // namespace igraphics
} // namespace iplug
