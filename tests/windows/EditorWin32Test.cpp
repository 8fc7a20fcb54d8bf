// The editor in a real Win32 window: the Windows VST3 module loaded as a host loads it, its view
// attached to a host window, driven by this thread's message loop. The window shows the same
// pixels as the headless editor of the same state; mouse messages (click, double click, wheel
// with modifiers, drag of the corner handle) and the keyboard reach the controls; the system's
// menu, edit field, message box and save dialog answer the editor's prompts. The VST2 DLL's
// editor opens in a host window too.
//
// Prompts are modal on this thread, so a helper thread plays the user: it waits for the prompt's
// window and answers it with posted messages, as a person's input would arrive.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#undef DrawText // windows.h renames it; IGraphics::DrawText is meant

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "IControl.h"
#include "IGraphics.h"
#include "IPlugStructs.h"
#include "ModuleCallWatch.h"
#include "TarvicOrvantis.h"
#include "TestTempFiles.h"
#include "Vst2Abi.h"
#include "Vst3HostObjects.h"

using namespace iplug;
using namespace iplug::igraphics;
using namespace iplug::vst3;
using host::HostApplication;
using host::HostObject;

namespace {

// A path of the build tree as wine sees it (its Z: drive is the Unix root).
std::wstring WinePath(const char* unixPath) {
  std::string p = unixPath;
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (auto& c : p) if (c == '/') c = '\\';
  return std::wstring(p.begin(), p.end());
}

// Runs this thread's message loop for ms milliseconds.
void PumpFor(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    PumpFor(10);
  }
  return true;
}

// An exported function of a loaded module.
template <class F>
F Proc(HMODULE m, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

LPARAM Point(int x, int y) { return MAKELPARAM(x, y); }

void Click(HWND w, int x, int y, WPARAM keys = 0) {
  PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON | keys, Point(x, y));
  PostMessageW(w, WM_LBUTTONUP, keys, Point(x, y));
}

// A top-level window of this thread's process whose class is name, or nullptr.
HWND FindThreadWindow(DWORD threadId, const wchar_t* cls) {
  struct Search { const wchar_t* cls; HWND found; } s{cls, nullptr};
  EnumThreadWindows(threadId, [](HWND h, LPARAM lp) -> BOOL {
    auto* s = reinterpret_cast<Search*>(lp);
    wchar_t name[64] = {};
    GetClassNameW(h, name, 63);
    if (wcscmp(name, s->cls) == 0 && IsWindowVisible(h)) { s->found = h; return FALSE; }
    return TRUE;
  }, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND WaitForWindow(const std::function<HWND()>& find, int timeoutMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (HWND h = find()) return h;
    Sleep(10);
  }
  return nullptr;
}

std::string Text(HWND h) {
  wchar_t buf[512] = {};
  GetWindowTextW(h, buf, 511);
  std::string s;
  for (const wchar_t* p = buf; *p; ++p) s.push_back(*p < 128 ? static_cast<char>(*p) : '?');
  return s;
}

// The pixels of a window's client area (BGRA rows, top-down), read from its device context.
std::vector<uint32_t> Grab(HWND w, int width, int height) {
  std::vector<uint32_t> px(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  HDC wdc = GetDC(w);
  HDC mem = CreateCompatibleDC(wdc);
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = width;
  bmi.bmiHeader.biHeight = -height;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(wdc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, width, height, wdc, 0, 0, SRCCOPY);
  GdiFlush();
  std::memcpy(px.data(), bits, px.size() * 4);
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
  ReleaseDC(w, wdc);
  return px;
}

class Handler : public HostObject<IComponentHandler> {
public:
  tresult queryInterface(const char* iid, void** obj) override {
    *obj = (UidEquals(iid, iid::FUnknown) || UidEquals(iid, iid::IComponentHandler)) ? this : nullptr;
    return *obj ? kResultOk : kNoInterface;
  }
  tresult beginEdit(ParamID) override { ++begins; return kResultOk; }
  tresult performEdit(ParamID id, ParamValue v) override { lastId = static_cast<int>(id); lastValue = v; ++edits; return kResultOk; }
  tresult endEdit(ParamID) override { ++ends; return kResultOk; }
  tresult restartComponent(int32) override { return kResultOk; }
  int begins = 0, edits = 0, ends = 0, lastId = -1;
  double lastValue = -1.0;
};

class Frame : public HostObject<IPlugFrame> {
public:
  explicit Frame(HWND host) : mHost(host) {}
  tresult queryInterface(const char* iid, void** obj) override {
    *obj = (UidEquals(iid, iid::FUnknown) || UidEquals(iid, iid::IPlugFrame)) ? this : nullptr;
    return *obj ? kResultOk : kNoInterface;
  }
  // As hosts do: the host window follows the size the editor asks for.
  tresult resizeView(IPlugView* view, ViewRect* r) override {
    last = *r;
    ++resizes;
    SetWindowPos(mHost, nullptr, 0, 0, r->right - r->left, r->bottom - r->top, SWP_NOMOVE | SWP_NOZORDER);
    view->onSize(r);
    return kResultOk;
  }
  ViewRect last{};
  int resizes = 0;

private:
  HWND mHost;
};

// The host's window, one for the whole run (destroying top-level windows is slow under a
// virtual X server without a window manager); each test puts it back to 800 x 600.
HWND HostWindow() {
  static HWND h = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"EditorTestHost";
    RegisterClassW(&wc);
    // A bare window at the screen's origin, so that its client, window and screen coordinates agree.
    return CreateWindowExW(0, L"EditorTestHost", L"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 800, 600, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
  }();
  SetWindowPos(h, nullptr, 0, 0, 800, 600, SWP_NOZORDER);
  return h;
}

// The headless editor of the plug-in compiled into this program, in the given state.
struct Reference {
  std::unique_ptr<TarvicOrvantis> plug;
  IGraphics* g = nullptr;
  explicit Reference(const std::vector<std::pair<int, double>>& state) {
    InstanceInfo info;
    info.mManualTimer = true;
    plug = std::make_unique<TarvicOrvantis>(info);
    plug->InitialiseParams();
    for (const auto& [idx, v] : state) {
      plug->GetParam(idx)->SetNormalized(v);
      plug->OnParamChange(idx);
    }
    g = plug->OpenHeadless();
    Settle();
  }
  // The meters fall from their top to the silent input's level, one step per tick and drawn
  // frame; this many steps put them where the eye (and the pixel) cannot tell them from it.
  void Settle() {
    for (int i = 0; i < 400; ++i) {
      plug->HandleUITimer();
      g->OnFrame();
    }
  }
  // The plug-in's state as a VST3 host stores it: the state and the bypass flag.
  host::MemoryStream State() const {
    IByteChunk chunk;
    plug->SerializeState(chunk);
    const int32 bypass = 0;
    chunk.Put(&bypass);
    const auto* d = reinterpret_cast<const char*>(chunk.GetData());
    return host::MemoryStream(std::vector<char>(d, d + chunk.Size()));
  }
  ~Reference() {
    if (plug) plug->CloseWindow();
  }
};

using Module = HMODULE;
Module VST3Module() {
  static Module m = [] {
    Module h = LoadLibraryW(WinePath(TO_VST3_WIN_MODULE).c_str());
    modulewatch::Watch(h);
    if (h) {
      auto init = Proc<bool (*)()>(h, "InitDll");
      if (init) init();
    }
    return h;
  }();
  return m;
}

const Uid kClassId = Uid::FromWords(0xF2AEE70D, 0x00DE4F4E, 0x54767263, 0x517A6477);

class Win32Editor : public ::testing::Test {
protected:
  void SetUp() override {
    Module m = VST3Module();
    ASSERT_NE(m, nullptr) << "the VST3 module does not load";
    auto getFactory = Proc<IPluginFactory* (*)()>(m, "GetPluginFactory");
    ASSERT_NE(getFactory, nullptr);
    factory = getFactory();
    ASSERT_NE(factory, nullptr);
    void* obj = nullptr;
    ASSERT_EQ(factory->createInstance(kClassId.Data(), iid::IComponent.Data(), &obj), kResultOk);
    component = static_cast<IComponent*>(obj);
    obj = nullptr;
    ASSERT_EQ(component->queryInterface(iid::IEditController.Data(), &obj), kResultOk);
    controller = static_cast<IEditController*>(obj);
    ASSERT_EQ(component->initialize(&app), kResultOk);
    ASSERT_EQ(controller->setComponentHandler(&handler), kResultOk);
    hostWindow = HostWindow();
    ASSERT_NE(hostWindow, nullptr);
  }

  void TearDown() override {
    if (view) {
      view->removed();
      view->release();
    }
    if (component) component->terminate();
    if (controller) controller->release();
    if (component) component->release();
    if (factory) factory->release();
    PumpFor(20);
  }

  // Restores the reference's state into the module's instance through the host's state path.
  void SetState(const Reference& ref) {
    host::MemoryStream stream = ref.State();
    ASSERT_EQ(component->setState(&stream), kResultOk);
  }

  // Grabs until two grabs a quarter second apart agree: the meters have come to rest.
  std::vector<uint32_t> GrabSettled() {
    std::vector<uint32_t> last = Grab(editor, 800, 600);
    for (int i = 0; i < 40; ++i) {
      PumpFor(250);
      std::vector<uint32_t> now = Grab(editor, 800, 600);
      if (now == last) break;
      last = std::move(now);
    }
    return last;
  }

  // Opens the editor in the host window and lets it draw.
  void Attach() {
    view = controller->createView("editor");
    ASSERT_NE(view, nullptr);
    frame = std::make_unique<Frame>(hostWindow);
    ASSERT_EQ(view->setFrame(frame.get()), kResultOk);
    ASSERT_EQ(view->isPlatformTypeSupported("HWND"), kResultTrue);
    ASSERT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), kResultFalse);
    ASSERT_EQ(view->attached(hostWindow, "HWND"), kResultOk);
    editor = GetWindow(hostWindow, GW_CHILD);
    ASSERT_NE(editor, nullptr) << "no child window in the host's window";
    PumpFor(300); // frames and timer ticks
  }

  double Param(int idx) { return controller->getParamNormalized(static_cast<ParamID>(idx)); }

  // A parameter's value in the state the instance gives the host (for changes the host is not
  // told about one by one, such as a recalled preset).
  double ValueInState(int idx) {
    host::MemoryStream stream;
    if (component->getState(&stream) != kResultOk) return -1e9;
    IByteChunk chunk;
    chunk.PutBytes(stream.data.data(), static_cast<int>(stream.data.size()));
    InstanceInfo info;
    info.mManualTimer = true;
    TarvicOrvantis reader(info);
    if (reader.UnserializeState(chunk, 0) < 0) return -1e9;
    return reader.GetParam(idx)->Value();
  }

  HostApplication app{"EditorWin32Test"};
  Handler handler;
  IPluginFactory* factory = nullptr;
  IComponent* component = nullptr;
  IEditController* controller = nullptr;
  IPlugView* view = nullptr;
  std::unique_ptr<Frame> frame;
  HWND hostWindow = nullptr;
  HWND editor = nullptr;
};

// Pixels (ignoring alpha) that differ between the grabbed window and the headless back buffer.
int DifferingPixels(const std::vector<uint32_t>& grabbed, IGraphics& g, int& firstX, int& firstY) {
  cairo_surface_t* bb = g.GetBackBuffer();
  cairo_surface_flush(bb);
  const int w = cairo_image_surface_get_width(bb), h = cairo_image_surface_get_height(bb);
  const int stride = cairo_image_surface_get_stride(bb);
  const unsigned char* data = cairo_image_surface_get_data(bb);
  int n = 0;
  firstX = firstY = -1;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * static_cast<size_t>(stride));
    for (int x = 0; x < w; ++x) {
      if ((row[x] & 0xFFFFFF) != (grabbed[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] & 0xFFFFFF)) {
        if (n++ == 0) { firstX = x; firstY = y; }
      }
    }
  }
  return n;
}

// Both pictures as PNG files in the temporary folder, for a person to compare; returns their names.
std::string WritePictures(const std::vector<uint32_t>& grabbed, IGraphics& g) {
  const std::string window = testfiles::TempPath("editor-window.png").string();
  const std::string headless = testfiles::TempPath("editor-headless.png").string();
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(grabbed.data())), CAIRO_FORMAT_RGB24, 800, 600, 800 * 4);
  cairo_surface_write_to_png(s, window.c_str());
  cairo_surface_destroy(s);
  g.WritePNG(headless.c_str());
  return window + " and " + headless;
}

// A window of the "host" on this thread. Its messages are handled wherever this thread's
// messages are, so also inside the editor's nested loops (menu, edit field, dialog, message
// box): React, called from any thread, runs the host's reaction there, as a message a real host
// posts to itself would (its window closed, a track deleted, a timer that closes editors).
class HostReaction {
public:
  explicit HostReaction(std::function<void()> reaction) : mReaction(std::move(reaction)) {
    static const ATOM cls = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = &Proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"EditorTestHostReaction";
      return RegisterClassW(&wc);
    }();
    (void)cls;
    mHwnd = CreateWindowExW(0, L"EditorTestHostReaction", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(mHwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~HostReaction() { DestroyWindow(mHwnd); }
  void React() { PostMessageW(mHwnd, WM_APP, 0, 0); }
  bool Done() const { return mDone; }

private:
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<HostReaction*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (msg == WM_APP && self && !self->mDone) {
      self->mReaction();
      self->mDone = true;
      return 0;
    }
    return DefWindowProcW(h, msg, wp, lp);
  }
  std::function<void()> mReaction;
  HWND mHwnd = nullptr;
  std::atomic<bool> mDone{false};
};

// Whether the module still has the editor's window class: it is unregistered with the last
// editor window object, so its absence says no window, graphics context or control was left.
bool EditorClassRegistered(HMODULE module) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  return GetClassInfoExW(module, L"TarvicOrvantisEditorWindow", &wc) != FALSE;
}

// A prompt the editor opens with a nested loop, how a click opens it and how to find its window.
struct NestedPrompt {
  const char* what;
  std::function<void(HWND editor, Reference& ref)> open;
  std::function<HWND(HWND editor, DWORD ui)> find;
};

const NestedPrompt kValuePrompt{
    "value prompt",
    [](HWND editor, Reference& ref) {
      const IRECT v = dynamic_cast<IVectorBase*>(ref.g->GetControl(14))->GetValueBounds(); // "Threshold"
      Click(editor, static_cast<int>(v.MW()), static_cast<int>(v.MH()));
    },
    [](HWND editor, DWORD) { return FindWindowExW(editor, nullptr, L"EDIT", nullptr); }};
const NestedPrompt kPresetMenu{
    "preset menu",
    [](HWND editor, Reference& ref) {
      const IRECT load = ref.g->FindControlByTag(0)->GetRECT();
      PostMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, Point(static_cast<int>(load.MW()), static_cast<int>(load.MH())));
    },
    [](HWND, DWORD ui) { return FindThreadWindow(ui, L"#32768"); }};
const NestedPrompt kSaveDialog{
    "save dialog",
    [](HWND editor, Reference& ref) {
      const IRECT save = ref.g->FindControlByTag(1)->GetRECT();
      Click(editor, static_cast<int>(save.MW()), static_cast<int>(save.MH()));
    },
    [](HWND, DWORD ui) { return FindThreadWindow(ui, L"#32770"); }};
const NestedPrompt kAboutBox{
    "about box",
    [](HWND editor, Reference& ref) {
      const IRECT about = ref.g->GetControl(3)->GetRECT();
      Click(editor, static_cast<int>(about.MW()), static_cast<int>(about.MH()));
    },
    [](HWND, DWORD ui) { return FindThreadWindow(ui, L"#32770"); }};

// Opens the prompt with a click in the editor and, once its window shows, has the host react
// from inside the prompt's nested loop. Returns when the click's handling has returned. The
// prompt must end with the reaction; one that stays is answered after a while (so that the
// test goes on) and reported.
struct PromptOutcome {
  bool appeared = false;
  bool stayed = false;
};
PromptOutcome RunPromptWithHostReaction(const NestedPrompt& prompt, HWND editor, Reference& ref, HostReaction& reaction) {
  const DWORD ui = GetCurrentThreadId();
  PromptOutcome out;
  std::atomic<bool> userDone{false};
  std::thread user([&] {
    HWND w = WaitForWindow([&] { return prompt.find(editor, ui); }, 15000);
    if (w) {
      out.appeared = true;
      Sleep(200); // let it settle into its loop
      reaction.React();
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (IsWindow(w) && IsWindowVisible(w) && std::chrono::steady_clock::now() < end) Sleep(10);
      if (IsWindow(w) && IsWindowVisible(w)) {
        out.stayed = true;
        PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
      }
    }
    userDone = true;
  });
  prompt.open(editor, ref);
  PumpUntil([&] { return userDone.load() && reaction.Done(); }, 40000);
  user.join();
  PumpFor(50);
  return out;
}

const std::vector<std::pair<int, double>> kState = {
    {kThreshold, 0.3}, {kRatio, 0.6}, {kRms, 1.0}, {kUnlinkLR, 1.0}, {kTempoMode, 0.5}, {kDryWet, 0.7}};

TEST_F(Win32Editor, WindowShowsTheSamePixelsAsTheHeadlessEditor) {
  Reference ref(kState);
  SetState(ref);
  Attach();
  RECT rc{};
  GetClientRect(editor, &rc);
  ASSERT_EQ(rc.right, 800);
  ASSERT_EQ(rc.bottom, 600);
  const std::vector<uint32_t> grabbed = GrabSettled();
  int x = -1, y = -1;
  const int diff = DifferingPixels(grabbed, *ref.g, x, y);
  EXPECT_EQ(diff, 0) << "first difference at (" << x << ", " << y << "); pictures: " << WritePictures(grabbed, *ref.g);
  // Not a blank window: the background grey and the text of the title are there.
  EXPECT_EQ(grabbed[300 * 800 + 5] & 0xFFFFFF, 0x303030u);
}

TEST_F(Win32Editor, ClickDoubleClickAndWheelReachTheControlsAndTheHost) {
  Attach();
  Reference ref({});
  // The "RMS" toggle: one click turns it on, as one gesture for the host.
  const IRECT rms = ref.g->FindControlByTag(7)->GetRECT();
  ASSERT_EQ(Param(kRms), 0.0);
  Click(editor, static_cast<int>(rms.MW()), static_cast<int>(rms.MH()));
  ASSERT_TRUE(PumpUntil([&] { return Param(kRms) == 1.0; })) << "the click did not reach the toggle";
  EXPECT_EQ(handler.lastId, kRms);
  EXPECT_EQ(handler.begins, handler.ends);

  // The "Threshold" knob (at its top, 0 dB): the wheel moves it by 0.01 a notch, by 0.001 with
  // Ctrl held; a double click returns it to its default.
  const IRECT knob = ref.g->GetControl(14)->GetRECT(); // row 14 (the background panel is index 0)
  POINT p{static_cast<LONG>(knob.MW()), static_cast<LONG>(knob.MH())};
  ClientToScreen(editor, &p);
  const double start = Param(kThreshold);
  const WPARAM down = static_cast<WPARAM>(static_cast<WORD>(-WHEEL_DELTA)) << 16; // one notch towards the user
  PostMessageW(editor, WM_MOUSEWHEEL, down, Point(p.x, p.y));
  ASSERT_TRUE(PumpUntil([&] { return Param(kThreshold) != start; }));
  EXPECT_NEAR(Param(kThreshold) - start, -0.01, 1e-6);
  const double afterPlain = Param(kThreshold);
  PostMessageW(editor, WM_MOUSEWHEEL, down | MK_CONTROL, Point(p.x, p.y));
  ASSERT_TRUE(PumpUntil([&] { return Param(kThreshold) != afterPlain; }));
  EXPECT_NEAR(Param(kThreshold) - afterPlain, -0.001, 1e-6);
  PostMessageW(editor, WM_LBUTTONDBLCLK, MK_LBUTTON, Point(static_cast<int>(knob.MW()), static_cast<int>(knob.MH())));
  PostMessageW(editor, WM_LBUTTONUP, 0, Point(static_cast<int>(knob.MW()), static_cast<int>(knob.MH())));
  ASSERT_TRUE(PumpUntil([&] { return Param(kThreshold) == start; })) << "the double click did not reset the knob";
}

TEST_F(Win32Editor, TypedValueInTheEditFieldSetsTheKnobAndEscapeCancels) {
  Attach();
  Reference ref({});
  auto* knob = dynamic_cast<IVectorBase*>(ref.g->GetControl(14));
  ASSERT_NE(knob, nullptr);
  const IRECT v = knob->GetValueBounds();
  const auto ThresholdDb = [&] { return ref.plug->GetParam(kThreshold)->ValueFromNormalized(Param(kThreshold)); };
  // Types text over the proposed value (which starts selected), then presses the key.
  const auto TypeInField = [&](const wchar_t* text, WPARAM key) {
    std::atomic<bool> typed{false};
    std::thread user([&] {
      HWND edit = WaitForWindow([&] { return FindWindowExW(editor, nullptr, L"EDIT", nullptr); });
      if (!edit) return;
      for (const wchar_t* c = text; *c; ++c) PostMessageW(edit, WM_CHAR, *c, 1);
      PostMessageW(edit, WM_KEYDOWN, key, 1);
      typed = true;
    });
    Click(editor, static_cast<int>(v.MW()), static_cast<int>(v.MH()));
    PumpUntil([&] { return typed.load() && !FindWindowExW(editor, nullptr, L"EDIT", nullptr); }, 5000);
    user.join();
    EXPECT_TRUE(typed) << "no edit field appeared over the value";
    EXPECT_EQ(FindWindowExW(editor, nullptr, L"EDIT", nullptr), nullptr) << "the edit field stays";
  };
  TypeInField(L"-12", VK_RETURN);
  EXPECT_NEAR(ThresholdDb(), -12.0, 1e-6) << "typed value not applied";
  TypeInField(L"-30", VK_ESCAPE);
  EXPECT_NEAR(ThresholdDb(), -12.0, 1e-6) << "a cancelled entry changed the value";
}

TEST_F(Win32Editor, PresetMenuIsTheSystemPopupMenu) {
  Attach();
  Reference ref({});
  ref.plug->RecallPreset(1);
  const double preset1 = ref.plug->GetParam(kThreshold)->Value();
  ASSERT_NE(preset1, ValueInState(kThreshold));
  const IRECT load = ref.g->FindControlByTag(0)->GetRECT();
  const DWORD ui = GetCurrentThreadId();
  std::atomic<bool> answered{false};
  std::thread user([&] {
    HWND menu = WaitForWindow([&] { return FindThreadWindow(ui, L"#32768"); });
    if (!menu) return;
    // Down to "Ilvo Marant" (past "Load custom preset", the separator and "Default"), into its
    // submenu, and choose its first preset.
    for (WPARAM k : {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_RETURN}) {
      PostMessageW(menu, WM_KEYDOWN, k, 0);
      Sleep(30);
    }
    answered = true;
  });
  // The button acts on the press; the release belongs to the menu that the press opened.
  PostMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, Point(static_cast<int>(load.MW()), static_cast<int>(load.MH())));
  const bool done = PumpUntil([&] { return answered.load() && ValueInState(kThreshold) == preset1; }, 5000);
  user.join();
  EXPECT_TRUE(answered) << "no popup menu appeared";
  EXPECT_TRUE(done) << "the chosen preset was not recalled";
}

TEST_F(Win32Editor, AboutBoxIsTheSystemMessageBox) {
  Attach();
  Reference ref({});
  // The invisible button over the title: row 3.
  const IRECT about = ref.g->GetControl(3)->GetRECT();
  const DWORD ui = GetCurrentThreadId();
  std::string title, body;
  std::thread user([&] {
    HWND box = WaitForWindow([&] { return FindThreadWindow(ui, L"#32770"); });
    if (!box) return;
    title = Text(box);
    EnumChildWindows(box, [](HWND c, LPARAM lp) -> BOOL {
      wchar_t cls[32] = {};
      GetClassNameW(c, cls, 31);
      if (wcscmp(cls, L"Static") == 0 || wcscmp(cls, L"STATIC") == 0) {
        std::string t = Text(c);
        if (!t.empty()) *reinterpret_cast<std::string*>(lp) = t;
      }
      return TRUE;
    }, reinterpret_cast<LPARAM>(&body));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  Click(editor, static_cast<int>(about.MW()), static_cast<int>(about.MH()));
  PumpUntil([&] { return !title.empty(); }, 5000);
  user.join();
  EXPECT_EQ(body, "TarvicOrvantis 1.0.1");
  EXPECT_NE(title.find("Built on"), std::string::npos) << title;
  PumpFor(50);
  EXPECT_TRUE(IsWindow(editor)) << "the editor survives the box";
}

TEST_F(Win32Editor, SaveButtonWritesTheFileChosenInTheSaveDialog) {
  Attach();
  Reference ref({});
  const std::wstring file = testfiles::TempPath("editor-win32-test.fxp").wstring();
  DeleteFileW(file.c_str());
  const IRECT save = ref.g->FindControlByTag(1)->GetRECT();
  const DWORD ui = GetCurrentThreadId();
  std::atomic<bool> answered{false};
  std::thread user([&] {
    HWND dlg = WaitForWindow([&] { return FindThreadWindow(ui, L"#32770"); }, 10000);
    if (!dlg) return;
    Sleep(200); // let the dialog finish filling itself
    // The file name field of the explorer-style dialog (a combo box in newer layouts).
    HWND name = GetDlgItem(dlg, 0x47c);
    if (!name) name = GetDlgItem(dlg, 0x480);
    if (name) SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
    PostMessageW(dlg, WM_COMMAND, IDOK, 0);
    answered = true;
  });
  Click(editor, static_cast<int>(save.MW()), static_cast<int>(save.MH()));
  const bool written = PumpUntil([&] { return GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES; }, 15000);
  user.join();
  EXPECT_TRUE(answered) << "no save dialog appeared";
  ASSERT_TRUE(written) << "no preset file written";
  WIN32_FILE_ATTRIBUTE_DATA fa{};
  GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &fa);
  EXPECT_EQ(fa.nFileSizeLow, 132u) << "a single-preset file";
  DeleteFileW(file.c_str());
}

TEST_F(Win32Editor, CornerHandleScalesTheWindowAndTheHostFollows) {
  Attach();
  // Drag the handle from (790, 590) by (+200, +150): the editor scales to 1.25.
  PostMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, Point(790, 590));
  PostMessageW(editor, WM_MOUSEMOVE, MK_LBUTTON, Point(890, 665));
  PostMessageW(editor, WM_MOUSEMOVE, MK_LBUTTON, Point(990, 740));
  PostMessageW(editor, WM_LBUTTONUP, 0, Point(990, 740));
  ASSERT_TRUE(PumpUntil([&] { return frame->resizes > 0; })) << "the host was not asked to resize";
  RECT rc{};
  GetClientRect(editor, &rc);
  EXPECT_GT(rc.right, 800);
  EXPECT_EQ(rc.right, frame->last.right - frame->last.left);
  EXPECT_EQ(rc.bottom, frame->last.bottom - frame->last.top);
  EXPECT_NEAR(static_cast<double>(rc.right) / rc.bottom, 800.0 / 600.0, 0.01);
  ViewRect r{};
  ASSERT_EQ(view->getSize(&r), kResultOk);
  EXPECT_EQ(r.right - r.left, rc.right);
}

TEST_F(Win32Editor, TooltipAndCursorFollowThePointer) {
  Attach();
  const auto Pixel = [&](int x, int y) { return Grab(editor, 800, 600)[static_cast<size_t>(y) * 800 + static_cast<size_t>(x)] & 0xFFFFFF; };
  // "HELP" switches the tooltips on; resting on the "Threshold" knob shows its tooltip box
  // (pale yellow) below right of the pointer, and leaving the window takes it away.
  Click(editor, 733, 555);
  PumpFor(100);
  const uint32_t before = Pixel(160, 118);
  SetCursorPos(144, 90); // the host window sits at the screen's origin
  PostMessageW(editor, WM_MOUSEMOVE, 0, Point(144, 90));
  ASSERT_TRUE(PumpUntil([&] { return Pixel(160, 118) == 0xFFFFE1u; })) << "no tooltip";
  PostMessageW(editor, WM_MOUSELEAVE, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return Pixel(160, 118) == before; })) << "the tooltip stays";
  // Over the corner handle the pointer shows the diagonal resize arrows.
  SetCursorPos(795, 595);
  PostMessageW(editor, WM_MOUSEMOVE, 0, Point(795, 595));
  PumpFor(50);
  SendMessageW(editor, WM_SETCURSOR, reinterpret_cast<WPARAM>(editor), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_SIZENWSE));
  SetCursorPos(400, 300);
  PostMessageW(editor, WM_MOUSEMOVE, 0, Point(400, 300));
  PumpFor(50);
  SendMessageW(editor, WM_SETCURSOR, reinterpret_cast<WPARAM>(editor), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

// The host closes the editor (removed()) from inside each kind of nested loop the editor runs:
// the prompt ends unanswered, the click's handling returns without touching the freed window,
// graphics context or controls (nor asks the system about windows that are gone), the host
// hears the end of every gesture it heard begin, nothing of the editor is left, and the editor
// opens again.
class Win32EditorPrompt : public Win32Editor, public ::testing::WithParamInterface<const NestedPrompt*> {};

TEST_P(Win32EditorPrompt, HostClosingTheEditorInsideThePromptEndsItSafely) {
  const NestedPrompt& prompt = *GetParam();
  Attach();
  Reference ref({});
  const double threshold = Param(kThreshold);
  HostReaction reaction([&] {
    view->removed();
    view->release();
    view = nullptr;
  });
  const int goneWindowCalls = modulewatch::CallsOnGoneWindows();
  const PromptOutcome outcome = RunPromptWithHostReaction(prompt, editor, ref, reaction);
  EXPECT_TRUE(outcome.appeared) << "the prompt did not appear";
  EXPECT_TRUE(reaction.Done());
  EXPECT_FALSE(outcome.stayed) << "the prompt stayed open after its editor closed";
  EXPECT_FALSE(IsWindow(editor)) << "the editor's window stays";
  EXPECT_FALSE(EditorClassRegistered(VST3Module())) << "an editor window object was left";
  EXPECT_EQ(modulewatch::CallsOnGoneWindows(), goneWindowCalls) << "the editor called the system on a destroyed window";
  EXPECT_EQ(handler.ends, handler.begins) << "a gesture the host heard begin never ended";
  EXPECT_EQ(Param(kThreshold), threshold) << "the dropped prompt changed a value";
  if (view) { // the reaction never came
    view->removed();
    view->release();
    view = nullptr;
  }
  Attach();
  EXPECT_TRUE(IsWindow(editor));
}

INSTANTIATE_TEST_SUITE_P(Prompts, Win32EditorPrompt, ::testing::Values(&kValuePrompt, &kPresetMenu, &kSaveDialog, &kAboutBox),
                         [](const ::testing::TestParamInfo<const NestedPrompt*>& info) {
                           std::string name;
                           for (const char* c = info.param->what; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name.push_back(*c);
                           return name;
                         });

// A track deleted from a control surface while the preset menu is open: the host closes the
// editor and releases the whole instance from inside the menu's loop; the instance is deleted
// once the menu's handling has returned.
TEST_F(Win32Editor, HostReleasingTheInstanceInsideAPromptEndsThePromptSafely) {
  Attach();
  Reference ref({});
  modulewatch::WatchObject(component);
  const int goneWindowCalls = modulewatch::CallsOnGoneWindows();
  HostReaction reaction([&] {
    view->removed();
    view->release();
    view = nullptr;
    component->terminate();
    controller->release();
    component->release();
    controller = nullptr;
    component = nullptr;
  });
  const PromptOutcome outcome = RunPromptWithHostReaction(kPresetMenu, editor, ref, reaction);
  EXPECT_TRUE(outcome.appeared) << "the prompt did not appear";
  EXPECT_TRUE(reaction.Done());
  EXPECT_FALSE(outcome.stayed) << "the prompt stayed open after its instance went";
  EXPECT_FALSE(IsWindow(editor));
  EXPECT_FALSE(EditorClassRegistered(VST3Module()));
  EXPECT_EQ(modulewatch::CallsOnGoneWindows(), goneWindowCalls) << "the editor called the system on a destroyed window";
  EXPECT_TRUE(modulewatch::WatchedObjectFreed()) << "the released instance was never deleted";
}

// ---- VST2 -----------------------------------------------------------------------------------------

// Gestures the VST2 instances began and ended.
std::atomic<int> gVst2Begins{0}, gVst2Ends{0};

intptr_t HostCallback(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  if (opcode == vst2::audioMasterBeginEdit) ++gVst2Begins;
  if (opcode == vst2::audioMasterEndEdit) ++gVst2Ends;
  return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

// The VST2 DLL loaded, an instance of it opened, and its editor opened in a host window and
// given time to paint.
struct Vst2Editor {
  HMODULE module = nullptr;
  vst2::AEffect* e = nullptr;
  HWND window = nullptr;
};

void OpenVst2Editor(Vst2Editor& v) {
  v.module = LoadLibraryW(WinePath(TO_VST2_WIN_MODULE).c_str());
  ASSERT_NE(v.module, nullptr) << "the VST2 DLL does not load";
  modulewatch::Watch(v.module);
  auto entry = Proc<vst2::AEffect* (*)(vst2::HostCallback)>(v.module, "VSTPluginMain");
  ASSERT_NE(entry, nullptr);
  v.e = entry(&HostCallback);
  ASSERT_NE(v.e, nullptr);
  v.e->dispatcher(v.e, vst2::effOpen, 0, 0, nullptr, 0.f);
  HWND host = HostWindow();
  ASSERT_EQ(v.e->dispatcher(v.e, vst2::effEditOpen, 0, 0, host, 0.f), 1);
  v.window = GetWindow(host, GW_CHILD);
  ASSERT_NE(v.window, nullptr);
  PumpFor(200);
}

TEST(Win32EditorVst2, EffEditOpenMakesAChildOfTheHostWindowThatTakesClicks) {
  Vst2Editor v;
  ASSERT_NO_FATAL_FAILURE(OpenVst2Editor(v));
  vst2::AEffect* e = v.e;
  HWND ed = v.window;
  const std::vector<uint32_t> px = Grab(ed, 800, 600);
  EXPECT_EQ(px[300 * 800 + 5] & 0xFFFFFF, 0x303030u) << "the editor is painted";
  // "Feedback" toggle, row 27: (445.2, 396.73, 525.47, 468.6).
  ASSERT_EQ(e->getParameter(e, kFeedbackCompressor), 0.f);
  Click(ed, 485, 432);
  EXPECT_TRUE(PumpUntil([&] {
    e->dispatcher(e, vst2::effEditIdle, 0, 0, nullptr, 0.f);
    return e->getParameter(e, kFeedbackCompressor) == 1.f;
  }));
  e->dispatcher(e, vst2::effEditClose, 0, 0, nullptr, 0.f);
  EXPECT_FALSE(IsWindow(ed)) << "closing the editor removes its window";
  e->dispatcher(e, vst2::effClose, 0, 0, nullptr, 0.f);
}

// effEditClose and effClose from inside the value prompt's loop (a track deleted while the user
// types a value): the prompt ends, the editor and the instance go without a use after free, and
// the host hears the end of the gesture the click began.
TEST(Win32EditorVst2, HostClosingEditorAndInstanceInsideAPromptEndsThePromptSafely) {
  Vst2Editor v;
  ASSERT_NO_FATAL_FAILURE(OpenVst2Editor(v));
  HMODULE m = v.module;
  vst2::AEffect* e = v.e;
  HWND ed = v.window;
  Reference ref({});
  modulewatch::WatchObject(e);
  const int begins = gVst2Begins, ends = gVst2Ends;
  const int goneWindowCalls = modulewatch::CallsOnGoneWindows();
  HostReaction reaction([&] {
    e->dispatcher(e, vst2::effEditClose, 0, 0, nullptr, 0.f);
    e->dispatcher(e, vst2::effClose, 0, 0, nullptr, 0.f);
    e = nullptr;
  });
  const PromptOutcome outcome = RunPromptWithHostReaction(kValuePrompt, ed, ref, reaction);
  EXPECT_TRUE(outcome.appeared) << "the prompt did not appear";
  EXPECT_TRUE(reaction.Done());
  EXPECT_FALSE(outcome.stayed);
  EXPECT_FALSE(IsWindow(ed));
  EXPECT_FALSE(EditorClassRegistered(m));
  EXPECT_EQ(modulewatch::CallsOnGoneWindows(), goneWindowCalls) << "the editor called the system on a destroyed window";
  EXPECT_TRUE(modulewatch::WatchedObjectFreed()) << "the closed instance was never deleted";
  EXPECT_EQ(gVst2Ends - ends, gVst2Begins - begins) << "a gesture the host heard begin never ended";
  if (e) e->dispatcher(e, vst2::effClose, 0, 0, nullptr, 0.f);
}

} // namespace
