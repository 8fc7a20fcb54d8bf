// The plug-in's editor inside a top-level X11 window of the renderer's, and a picture of it read
// back from the X server.
#include "EditorView.h"

#include <cairo.h>

#include <chrono>
#include <cstdint>
#include <thread>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace render {
namespace {

// The channel of a TrueColor pixel under `mask`, as 0..255.
uint32_t Channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const unsigned long top = mask >> shift;
  return static_cast<uint32_t>(((pixel & mask) >> shift) * 255 / top);
}

class X11EditorView final : public EditorView {
public:
  // Takes the display over and makes the host window, mapped at the screen's corner so that
  // every pixel of it can be read back.
  X11EditorView(PluginInstance& plug, Display* display)
      : mPlug(plug), mDisplay(display),
        mWindow(XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)) {
    XMapWindow(mDisplay, mWindow);
    XSync(mDisplay, False);
  }
  ~X11EditorView() override {
    if (mEditorOpen) mPlug.CloseEditor();
    XDestroyWindow(mDisplay, mWindow);
    XCloseDisplay(mDisplay);
  }
  X11EditorView(const X11EditorView&) = delete;
  X11EditorView& operator=(const X11EditorView&) = delete;

  // The plug-in's editor in the window, which takes its size; false and the reason in error.
  bool Open(std::string& error) {
    const int screen = DefaultScreen(mDisplay);
    XVisualInfo visual{};
    if (DefaultDepth(mDisplay, screen) < 24 || !XMatchVisualInfo(mDisplay, screen, 24, TrueColor, &visual)) {
      error = "the X display has no 24-bit colour (Xvfb: -screen 0 1024x768x24)";
      return false;
    }
    mEditorOpen = mPlug.OpenEditor(reinterpret_cast<void*>(mWindow), mWidth, mHeight);
    if (!mEditorOpen) {
      error = "the plug-in has no editor this renderer can open (it opens those of VST2 plug-ins)";
      return false;
    }
    if (mWidth > DisplayWidth(mDisplay, screen) || mHeight > DisplayHeight(mDisplay, screen)) {
      error = "the X screen is smaller than the editor's " + std::to_string(mWidth) + " x " + std::to_string(mHeight);
      return false;
    }
    XResizeWindow(mDisplay, mWindow, static_cast<unsigned>(mWidth), static_cast<unsigned>(mHeight));
    XSync(mDisplay, False);
    mOpened = std::chrono::steady_clock::now();
    return true;
  }

  void RunUntil(double seconds) override {
    const auto end = mOpened + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(seconds));
    do {
      mPlug.Idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < end);
  }

  bool WritePng(const std::string& path, std::string& error) override {
    // The editor's last frame, drawn on its own connection, reaches the server first.
    RunUntil(Elapsed() + kLastFrameSeconds);
    XSync(mDisplay, False);
    XImage* image = XGetImage(mDisplay, mWindow, 0, 0, static_cast<unsigned>(mWidth), static_cast<unsigned>(mHeight),
                              AllPlanes, ZPixmap);
    if (!image) {
      error = "cannot read the editor's window back from the X server";
      return false;
    }
    cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_RGB24, mWidth, mHeight);
    unsigned char* data = cairo_image_surface_get_data(png);
    const int stride = cairo_image_surface_get_stride(png);
    for (int y = 0; y < mHeight; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
      for (int x = 0; x < mWidth; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        row[x] = Channel(p, image->red_mask) << 16 | Channel(p, image->green_mask) << 8 | Channel(p, image->blue_mask);
      }
    }
    XDestroyImage(image);
    cairo_surface_mark_dirty(png);
    const bool written = cairo_surface_write_to_png(png, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(png);
    if (!written) error = "cannot write " + path;
    return written;
  }

private:
  static constexpr double kLastFrameSeconds = 0.05; // three frames at 60 per second

  double Elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - mOpened).count();
  }

  PluginInstance& mPlug;
  Display* mDisplay;
  Window mWindow;
  bool mEditorOpen = false;
  int mWidth = 0, mHeight = 0;
  std::chrono::steady_clock::time_point mOpened = std::chrono::steady_clock::now();
};

} // namespace

std::unique_ptr<EditorView> OpenEditorView(PluginInstance& plug, std::string& error) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    error = "no X display (run under xvfb-run, for example)";
    return nullptr;
  }
  auto view = std::make_unique<X11EditorView>(plug, display);
  if (!view->Open(error)) return nullptr;
  return view;
}

} // namespace render
