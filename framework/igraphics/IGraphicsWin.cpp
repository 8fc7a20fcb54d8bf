// The Win32 window back end: a child window of the host's HWND (or a top-level window) that
// shows the back buffer through a DIB, turns mouse messages into IGraphics calls, draws its
// frames and runs the context's timers from its own WM_TIMER, and answers menus, text entry, file
// prompts and message boxes with the system's own popup menu, edit control, open/save dialogs and
// message box. The fonts are the module's "TTF" resources.
//
// Everything runs on the thread that created the window, inside the host's message loop; the
// modal prompts run a message loop of their own until they are answered, as system dialogs do.
// The host's messages are handled in those loops too, so the host may close the editor from
// there: every message reaches the context inside an event scope (IGraphics::EventScope), and
// Close ends the prompt (menu, edit field, dialog or message box) and the window at once, while
// the objects go when the outermost message returns.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE // the wide system calls, and the wide resource ids (IDC_...)
#endif
#include <windows.h>
#include <windowsx.h>
#include <commdlg.h>
#undef DrawText // windows.h renames it; IGraphics::DrawText is meant

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "IGraphics.h"
#include "IGraphicsPlatform.h"

// The module handle recorded when the plug-in module was loaded (DllMain / InitDll).
extern HINSTANCE gHINSTANCE;

namespace iplug {
namespace igraphics {

namespace {

std::wstring Wide(const std::string& s) {
  if (s.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(std::max(0, n)), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string Utf8(const wchar_t* w, int len = -1) {
  if (!w) return std::string();
  if (len < 0) len = static_cast<int>(wcslen(w));
  if (len == 0) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, len, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(std::max(0, n)), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w, len, s.data(), n, nullptr, nullptr);
  return s;
}

// The module that holds this code (the plug-in DLL, or the program when linked statically):
// window classes belong to it.
HINSTANCE CodeModule() {
  HMODULE m = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&CodeModule), &m);
  return m;
}

constexpr UINT_PTR kFrameTimerId = 1;
constexpr wchar_t kWindowClass[] = L"TarvicOrvantisEditorWindow";
constexpr wchar_t kEntryProp[] = L"TarvicOrvantisTextEntry";

// The window class is registered while at least one window exists and unregistered after the
// last one, so that a module unloaded and loaded again never meets a class of its old self.
std::mutex gClassMutex;
int gClassUsers = 0;

bool IsDialogWindow(HWND h) {
  wchar_t name[16] = {};
  return GetClassNameW(h, name, 15) > 0 && wcscmp(name, L"#32770") == 0;
}

// Records the first top-level dialog window this thread creates while it lives: the system file
// dialog or message box a prompt shows, so that closing the editor can end it.
class DialogCapture {
public:
  explicit DialogCapture(HWND& slot) : mSlot(slot), mOuterSlot(slot), mOuter(tCurrent) {
    mSlot = nullptr;
    tCurrent = this;
    mHook = SetWindowsHookExW(WH_CBT, &Hook, nullptr, GetCurrentThreadId());
  }
  ~DialogCapture() {
    if (mHook) UnhookWindowsHookEx(mHook);
    tCurrent = mOuter;
    mSlot = mOuterSlot;
  }
  DialogCapture(const DialogCapture&) = delete;
  DialogCapture& operator=(const DialogCapture&) = delete;

private:
  static LRESULT CALLBACK Hook(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_CREATEWND && tCurrent && !tCurrent->mSlot) {
      const HWND created = reinterpret_cast<HWND>(wp);
      const auto* cbt = reinterpret_cast<const CBT_CREATEWNDW*>(lp);
      if (!(cbt->lpcs->style & WS_CHILD) && IsDialogWindow(created)) tCurrent->mSlot = created;
    }
    return CallNextHookEx(nullptr, code, wp, lp);
  }

  static thread_local DialogCapture* tCurrent;
  HWND& mSlot;
  HWND mOuterSlot; // a dialog of an enclosing prompt
  DialogCapture* mOuter;
  HHOOK mHook = nullptr;
};
thread_local DialogCapture* DialogCapture::tCurrent = nullptr;

} // namespace

class WinWindow : public IPlatformWindow {
public:
  WinWindow(IGraphics& g, HWND parent) : mG(g), mEmbedded(parent != nullptr) {
    if (!AcquireClass()) return;
    mClassHeld = true;
    const DWORD style = mEmbedded ? (WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS)
                                  : (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE);
    RECT r{0, 0, g.WindowWidth(), g.WindowHeight()};
    if (!mEmbedded) AdjustWindowRect(&r, style, FALSE);
    mHwnd = CreateWindowExW(0, kWindowClass, L"Editor", style, mEmbedded ? 0 : CW_USEDEFAULT, mEmbedded ? 0 : CW_USEDEFAULT,
                            r.right - r.left, r.bottom - r.top, parent, nullptr, CodeModule(), this);
    if (!mHwnd) return;
    SetTimer(mHwnd, kFrameTimerId, static_cast<UINT>(std::max(1, 1000 / std::max(1, g.FPS()))), nullptr);
  }

  ~WinWindow() override {
    if (mHwnd && IsWindow(mHwnd)) { // not when the host's window took it along
      KillTimer(mHwnd, kFrameTimerId);
      SetWindowLongPtrW(mHwnd, GWLP_USERDATA, 0); // no message reaches a half-destroyed object
      DestroyWindow(mHwnd);
    }
    if (mCompose) cairo_surface_destroy(mCompose);
    if (mClassHeld) ReleaseClass();
  }

  bool Valid() const { return mHwnd != nullptr; }

  uintptr_t WindowId() const override { return reinterpret_cast<uintptr_t>(mHwnd); }
  int ConnectionFd() const override { return -1; }
  bool ClosedByUser() const override { return mClosedByUser || mDestroyed; }

  // The host's message loop delivers the messages; there is nothing to fetch here.
  void ProcessEvents() override {}

  // For programs without a host loop (IGraphics::RunEventLoop): wait, then dispatch.
  void WaitForEvents(int ms) override {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::max(0, ms)), QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        mClosedByUser = true;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  void Present(const IRECT& region) override {
    if (!mHwnd || mDestroyed) return;
    if (!mG.ShownTooltip().empty()) {
      Compose();
      return;
    }
    HDC dc = GetDC(mHwnd);
    Blit(dc, mG.GetBackBuffer(), region);
    ReleaseDC(mHwnd, dc);
  }

  void Resize(int w, int h) override {
    if (!mHwnd || mDestroyed) return;
    RECT r{0, 0, w, h};
    if (!mEmbedded) AdjustWindowRect(&r, static_cast<DWORD>(GetWindowLongPtrW(mHwnd, GWL_STYLE)), FALSE);
    SetWindowPos(mHwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (mCompose) { cairo_surface_destroy(mCompose); mCompose = nullptr; }
    InvalidateRect(mHwnd, nullptr, FALSE);
  }

  void SetCursor(ECursor cursor, bool hidden) override {
    mCursor = cursor;
    mCursorHidden = hidden;
    POINT p;
    if (mHwnd && GetCursorPos(&p) && WindowFromPoint(p) == mHwnd) ::SetCursor(CurrentCursor());
  }

  void TooltipChanged() override {
    if (mHwnd && !mDestroyed) Compose();
  }

  void Close() override {
    if (mInMenu) EndMenu();
    if (mDialog) EndDialog(mDialog, 0); // as cancelled
    if (mHwnd && IsWindow(mHwnd)) {
      KillTimer(mHwnd, kFrameTimerId);
      DestroyWindow(mHwnd); // the edit field of a value prompt goes with it
    }
    mHwnd = nullptr;
    mDestroyed = true;
  }

  std::vector<int> RunMenu(IPopupMenu& menu, const IRECT& bounds) override {
    std::vector<std::vector<int>> paths(1); // command id -> path; 0 is "nothing chosen"
    HMENU h = BuildMenu(menu, {}, paths);
    const float s = mG.GetDrawScale();
    POINT p{static_cast<LONG>(std::lround(bounds.L * s)), static_cast<LONG>(std::lround(bounds.B * s))};
    ClientToScreen(mHwnd, &p);
    BeginModal();
    mInMenu = true;
    const int id = static_cast<int>(TrackPopupMenuEx(h, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                                     p.x, p.y, mHwnd, nullptr));
    mInMenu = false;
    EndModal();
    DestroyMenu(h);
    if (mDestroyed || id <= 0 || id >= static_cast<int>(paths.size())) return {};
    return paths[static_cast<size_t>(id)];
  }

  bool RunTextEntry(const IText& text, const IRECT& bounds, const std::string& proposed, std::string& out) override {
    const float s = mG.GetDrawScale();
    const IRECT r = bounds.GetScaled(s).GetPixelAligned();
    DWORD align = ES_CENTER;
    if (text.mAlign == EAlign::Near) align = ES_LEFT;
    else if (text.mAlign == EAlign::Far) align = ES_RIGHT;
    HWND edit = CreateWindowExW(0, L"EDIT", Wide(proposed).c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | align,
                                static_cast<int>(r.L), static_cast<int>(r.T), static_cast<int>(r.W()), static_cast<int>(r.H()),
                                mHwnd, nullptr, CodeModule(), nullptr);
    if (!edit) return false;
    HFONT font = CreateFontW(-static_cast<int>(std::lround(std::max(8.f, text.mSize * 0.8f) * s)), 0, 0, 0, FW_NORMAL, FALSE,
                             FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                             DEFAULT_PITCH | FF_SWISS, L"Segoe UI");
    if (font) SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    TextEntryState state;
    SetPropW(edit, kEntryProp, &state);
    state.previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EntryProc)));
    SendMessageW(edit, EM_SETSEL, 0, -1); // typing replaces the proposed text
    BeginModal();
    SetFocus(edit);
    MSG msg;
    while (!state.done && !mDestroyed) {
      const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got <= 0) {
        if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam)); // the loop above us must see it too
        break;
      }
      // A press anywhere but in the field commits, as leaving a field does.
      if ((msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN || msg.message == WM_NCLBUTTONDOWN) && msg.hwnd != edit) {
        state.done = state.accepted = true;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    const bool answered = state.accepted && !mDestroyed;
    if (answered) {
      const int n = GetWindowTextLengthW(edit);
      std::wstring w(static_cast<size_t>(n) + 1, L'\0');
      GetWindowTextW(edit, w.data(), n + 1);
      out = Utf8(w.c_str(), n);
    }
    // Closing the editor (or the host's window going) destroyed the field with its parent.
    if (IsWindow(edit)) {
      SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(state.previous));
      RemovePropW(edit, kEntryProp);
      DestroyWindow(edit);
    }
    if (font) DeleteObject(font);
    EndModal();
    if (!mDestroyed) SetFocus(mHwnd);
    return answered;
  }

  bool RunFilePrompt(EFileAction action, const std::string& name, const std::string& dir, const std::string& ext,
                     std::string& out, std::string& outDir) override {
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring proposed = Wide(name);
    std::copy_n(proposed.begin(), std::min(proposed.size(), file.size() - 1), file.begin());
    const std::wstring wdir = Wide(dir), wext = Wide(ext);
    std::wstring filter;
    if (!ext.empty()) {
      std::wstring upper = wext;
      for (auto& c : upper) c = static_cast<wchar_t>(towupper(c));
      filter += upper + L" files (*." + wext + L")";
      filter.push_back(L'\0');
      filter += L"*." + wext;
      filter.push_back(L'\0');
    }
    filter += L"All files (*.*)";
    filter.push_back(L'\0');
    filter += L"*.*";
    filter.push_back(L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetAncestor(mHwnd, GA_ROOT);
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = wdir.empty() ? nullptr : wdir.c_str();
    ofn.lpstrDefExt = wext.empty() ? nullptr : wext.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY |
                (action == EFileAction::Save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    BeginModal();
    BOOL ok = FALSE;
    {
      DialogCapture capture(mDialog);
      ok = action == EFileAction::Save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    }
    EndModal();
    if (!ok || mDestroyed) return false;
    out = Utf8(file.data());
    outDir = Utf8(file.data(), ofn.nFileOffset > 0 ? ofn.nFileOffset - 1 : 0);
    return !out.empty();
  }

  EMsgBoxResult RunMessageBox(const std::string& text, const std::string& caption, EMsgBoxType type) override {
    UINT flags = MB_OK;
    switch (type) {
      case kMB_OKCANCEL: flags = MB_OKCANCEL; break;
      case kMB_ABORTRETRYIGNORE: flags = MB_ABORTRETRYIGNORE; break;
      case kMB_YESNOCANCEL: flags = MB_YESNOCANCEL; break;
      case kMB_YESNO: flags = MB_YESNO; break;
      case kMB_RETRYCANCEL: flags = MB_RETRYCANCEL; break;
      default: break;
    }
    BeginModal();
    int r = 0;
    {
      DialogCapture capture(mDialog);
      r = MessageBoxW(GetAncestor(mHwnd, GA_ROOT), Wide(text).c_str(), Wide(caption).c_str(), flags);
    }
    EndModal();
    if (mDestroyed) return kNoResult;
    switch (r) {
      case IDOK: return kOK;
      case IDCANCEL: return kCANCEL;
      case IDABORT: return kABORT;
      case IDRETRY: return kRETRY;
      case IDIGNORE: return kIGNORE;
      case IDYES: return kYES;
      case IDNO: return kNO;
      default: return kNoResult;
    }
  }

private:
  struct TextEntryState {
    WNDPROC previous = nullptr;
    bool done = false;
    bool accepted = false;
  };

  static LRESULT CALLBACK EntryProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    auto* st = static_cast<TextEntryState*>(GetPropW(h, kEntryProp));
    if (!st) return DefWindowProcW(h, msg, wp, lp);
    switch (msg) {
      case WM_GETDLGCODE: return DLGC_WANTALLKEYS | CallWindowProcW(st->previous, h, msg, wp, lp);
      case WM_KEYDOWN:
        if (wp == VK_RETURN) { st->done = st->accepted = true; return 0; }
        if (wp == VK_ESCAPE) { st->done = true; return 0; }
        break;
      case WM_CHAR:
        if (wp == L'\r' || wp == 27) return 0; // no beep for the keys handled above
        break;
      case WM_KILLFOCUS:
        if (!st->done) st->done = st->accepted = true;
        break;
      default: break;
    }
    return CallWindowProcW(st->previous, h, msg, wp, lp);
  }

  static bool AcquireClass() {
    std::lock_guard<std::mutex> lock(gClassMutex);
    if (gClassUsers == 0) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.style = CS_DBLCLKS | CS_OWNDC;
      wc.lpfnWndProc = &WindowProc;
      wc.hInstance = CodeModule();
      wc.hCursor = nullptr; // WM_SETCURSOR sets it
      wc.lpszClassName = kWindowClass;
      if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    }
    ++gClassUsers;
    return true;
  }

  static void ReleaseClass() {
    std::lock_guard<std::mutex> lock(gClassMutex);
    if (--gClassUsers == 0) UnregisterClassW(kWindowClass, CodeModule());
  }

  static LRESULT CALLBACK WindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<WinWindow*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (!self) return DefWindowProcW(h, msg, wp, lp);
    // Ends after Handle has returned: it may delete the context, and this object with it.
    IGraphics::EventScope scope(self->mG);
    return self->Handle(h, msg, wp, lp);
  }

  static IMouseMod ModFor(WPARAM wp, bool left, bool right) {
    IMouseMod m;
    m.L = left;
    m.R = right;
    m.S = (wp & MK_SHIFT) != 0;
    m.C = (wp & MK_CONTROL) != 0;
    m.A = GetKeyState(VK_MENU) < 0;
    return m;
  }

  HCURSOR CurrentCursor() const {
    if (mCursorHidden) return nullptr;
    LPCWSTR id = IDC_ARROW;
    switch (mCursor) {
      case ECursor::IBEAM: id = IDC_IBEAM; break;
      case ECursor::WAIT: id = IDC_WAIT; break;
      case ECursor::CROSS: id = IDC_CROSS; break;
      case ECursor::UPARROW: id = IDC_UPARROW; break;
      case ECursor::SIZENWSE: id = IDC_SIZENWSE; break;
      case ECursor::SIZENESW: id = IDC_SIZENESW; break;
      case ECursor::SIZEWE: id = IDC_SIZEWE; break;
      case ECursor::SIZENS: id = IDC_SIZENS; break;
      case ECursor::SIZEALL: id = IDC_SIZEALL; break;
      case ECursor::INO: id = IDC_NO; break;
      case ECursor::HAND: id = IDC_HAND; break;
      case ECursor::APPSTARTING: id = IDC_APPSTARTING; break;
      case ECursor::HELP: id = IDC_HELP; break;
      default: break;
    }
    return LoadCursorW(nullptr, id);
  }

  LRESULT Handle(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    const float x = static_cast<float>(GET_X_LPARAM(lp)), y = static_cast<float>(GET_Y_LPARAM(lp));
    switch (msg) {
      case WM_TIMER:
        if (wp == kFrameTimerId && mModalDepth == 0) mG.OnIdle();
        else if (wp == kFrameTimerId) mG.OnFrame(); // animations go on under a prompt; input waits
        return 0;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        if (mCompose && !mG.ShownTooltip().empty()) BlitPixels(dc, mCompose, ps.rcPaint);
        else BlitPixels(dc, mG.GetBackBuffer(), ps.rcPaint);
        EndPaint(h, &ps);
        return 0;
      }
      case WM_ERASEBKGND: return 1; // the back buffer covers everything
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
        SetFocus(h);
        SetCapture(h);
        mG.OnMouseDown(x, y, ModFor(wp, msg == WM_LBUTTONDOWN, msg == WM_RBUTTONDOWN));
        return 0;
      case WM_LBUTTONDBLCLK:
      case WM_RBUTTONDBLCLK:
        SetCapture(h);
        mG.OnMouseDblClick(x, y, ModFor(wp, msg == WM_LBUTTONDBLCLK, msg == WM_RBUTTONDBLCLK));
        return 0;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
        if (GetCapture() == h && !(wp & (MK_LBUTTON | MK_RBUTTON))) ReleaseCapture();
        mG.OnMouseUp(x, y, ModFor(wp, msg == WM_LBUTTONUP, msg == WM_RBUTTONUP));
        return 0;
      case WM_MOUSEMOVE: {
        if (!mTrackingLeave) {
          TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, h, 0};
          mTrackingLeave = TrackMouseEvent(&tme) != 0;
        }
        if (x == mLastMoveX && y == mLastMoveY) return 0; // Windows repeats moves that moved nothing
        mLastMoveX = x;
        mLastMoveY = y;
        if (wp & (MK_LBUTTON | MK_RBUTTON)) mG.OnMouseDrag(x, y, ModFor(wp, (wp & MK_LBUTTON) != 0, (wp & MK_RBUTTON) != 0));
        else mG.OnMouseOver(x, y, ModFor(wp, false, false));
        return 0;
      }
      case WM_MOUSELEAVE:
        mTrackingLeave = false;
        mLastMoveX = mLastMoveY = -1.f;
        if (GetCapture() != h) mG.OnMouseOut();
        return 0;
      case WM_MOUSEWHEEL: {
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}; // screen coordinates
        ScreenToClient(h, &p);
        const float delta = static_cast<float>(GET_WHEEL_DELTA_WPARAM(wp)) / WHEEL_DELTA;
        mG.OnMouseWheel(static_cast<float>(p.x), static_cast<float>(p.y), ModFor(GET_KEYSTATE_WPARAM(wp), false, false), delta);
        return 0;
      }
      case WM_CAPTURECHANGED:
        // Another window took the mouse (a host dialog, alt-tab): end the drag cleanly.
        if (reinterpret_cast<HWND>(lp) != h && mG.GetCapturedControl()) mG.ReleaseMouseCapture();
        return 0;
      case WM_SETCURSOR:
        if (LOWORD(lp) == HTCLIENT) {
          ::SetCursor(CurrentCursor());
          return TRUE;
        }
        break;
      case WM_GETDLGCODE: return DLGC_WANTALLKEYS; // hosts with dialog frames keep keys for us
      case WM_CLOSE:
        if (!mEmbedded) {
          mClosedByUser = true;
          return 0;
        }
        break;
      case WM_DESTROY:
        mDestroyed = true;
        KillTimer(h, kFrameTimerId);
        return 0;
      default: break;
    }
    return DefWindowProcW(h, msg, wp, lp);
  }

  // While a prompt runs, the window keeps painting but takes no input of its own.
  void BeginModal() {
    ++mModalDepth;
    if (GetCapture() == mHwnd) ReleaseCapture();
  }
  void EndModal() {
    --mModalDepth;
    mG.SetAllControlsDirty();
  }

  HMENU BuildMenu(IPopupMenu& m, const std::vector<int>& prefix, std::vector<std::vector<int>>& paths) {
    HMENU h = CreatePopupMenu();
    for (int i = 0; i < m.NItems(); ++i) {
      const IPopupMenu::Item* it = m.GetItem(i);
      if (it->GetIsSeparator()) {
        AppendMenuW(h, MF_SEPARATOR, 0, nullptr);
        continue;
      }
      std::wstring text;
      for (wchar_t c : Wide(it->GetText())) {
        if (c == L'&') text.push_back(L'&'); // a literal ampersand, not a mnemonic
        text.push_back(c);
      }
      std::vector<int> path = prefix;
      path.push_back(i);
      UINT flags = MF_STRING;
      if (it->GetChecked()) flags |= MF_CHECKED;
      if (!it->GetEnabled() || it->GetIsTitle()) flags |= MF_GRAYED;
      if (it->GetSubmenu()) {
        HMENU sub = BuildMenu(*it->GetSubmenu(), path, paths);
        AppendMenuW(h, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), text.c_str());
      } else {
        const UINT_PTR id = paths.size();
        paths.push_back(path);
        AppendMenuW(h, flags, id, text.c_str());
      }
    }
    return h;
  }

  // A part of an ARGB32 image (premultiplied, as Windows' 32-bit DIBs with no alpha use) to dc.
  static void BlitPixels(HDC dc, cairo_surface_t* src, const RECT& r) {
    cairo_surface_flush(src);
    const int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
    const int stride = cairo_image_surface_get_stride(src);
    const unsigned char* data = cairo_image_surface_get_data(src);
    if (!data || w <= 0 || h <= 0) return;
    const LONG l = std::clamp<LONG>(r.left, 0, w), t = std::clamp<LONG>(r.top, 0, h);
    const LONG rr = std::clamp<LONG>(r.right, 0, w), b = std::clamp<LONG>(r.bottom, 0, h);
    if (rr <= l || b <= t) return;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = stride / 4;
    bmi.bmiHeader.biHeight = -(b - t); // top-down: the rows from t to b
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, l, t, static_cast<DWORD>(rr - l), static_cast<DWORD>(b - t), l, 0, 0, static_cast<UINT>(b - t),
                      data + static_cast<size_t>(t) * static_cast<size_t>(stride), &bmi, DIB_RGB_COLORS);
  }

  void Blit(HDC dc, cairo_surface_t* src, const IRECT& region) {
    const IRECT d = region.GetScaled(mG.GetDrawScale()).GetPixelAligned();
    const RECT r{static_cast<LONG>(d.L), static_cast<LONG>(d.T), static_cast<LONG>(d.R), static_cast<LONG>(d.B)};
    BlitPixels(dc, src, r);
  }

  // The back buffer with the tooltip on top, then to the window in one copy.
  void Compose() {
    mG.ComposeFrame(mCompose, [&]() {
      if (!mG.ShownTooltip().empty()) mG.DrawShownTooltip();
    });
    HDC dc = GetDC(mHwnd);
    Blit(dc, mCompose, mG.GetBounds());
    ReleaseDC(mHwnd, dc);
  }

  IGraphics& mG;
  HWND mHwnd = nullptr;
  bool mEmbedded;
  bool mClassHeld = false;
  bool mClosedByUser = false;
  bool mDestroyed = false;
  bool mTrackingLeave = false;
  int mModalDepth = 0;
  bool mInMenu = false;       // the popup menu is tracking
  HWND mDialog = nullptr;     // the file dialog or message box that is up
  float mLastMoveX = -1.f, mLastMoveY = -1.f;
  ECursor mCursor = ECursor::ARROW;
  bool mCursorHidden = false;
  cairo_surface_t* mCompose = nullptr;
};

// The handle recorded at load; before that (a program linked statically) the module of this code.
void* PlatformModule() { return gHINSTANCE ? static_cast<void*>(gHINSTANCE) : static_cast<void*>(CodeModule()); }

bool PlatformHasWindows() { return true; }

std::unique_ptr<IPlatformWindow> CreatePlatformWindow(IGraphics& g, void* pParent) {
  HWND parent = static_cast<HWND>(pParent);
  if (parent && !IsWindow(parent)) return nullptr;
  auto w = std::make_unique<WinWindow>(g, parent);
  if (!w->Valid()) return nullptr;
  return w;
}

// ---- Fonts: the module's "TTF" resources ------------------------------------------------------

namespace {
struct ResourceFonts {
  std::mutex mutex;
  std::map<std::pair<void*, std::string>, EmbeddedFont> found; // by module and upper-case name
  std::vector<std::unique_ptr<std::string>> names;
};
ResourceFonts& Resources() {
  static ResourceFonts* r = new ResourceFonts(); // lives as long as the module, like the faces
  return *r;
}

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The bytes of the "TTF" resource called name in module, if it exists.
bool LoadTtfResource(HMODULE module, const std::string& name, EmbeddedFont& out) {
  HRSRC res = FindResourceW(module, Wide(name).c_str(), L"TTF");
  if (!res) return false;
  HGLOBAL mem = LoadResource(module, res);
  const DWORD size = SizeofResource(module, res);
  const void* data = mem ? LockResource(mem) : nullptr;
  if (!data || size == 0) return false;
  out.data = static_cast<const unsigned char*>(data);
  out.size = size;
  return true;
}
} // namespace

const EmbeddedFont* FindEmbeddedFont(const char* name, void* module) {
  if (!name || !*name) return nullptr;
  HMODULE m = static_cast<HMODULE>(module ? module : PlatformModule());
  if (!m) return nullptr;
  std::string want = Upper(name);
  const auto slash = want.find_last_of("/\\");
  if (slash != std::string::npos) want = want.substr(slash + 1);
  const bool hasExt = want.size() > 4 && want.compare(want.size() - 4, 4, ".TTF") == 0;
  const std::string withExt = hasExt ? want : want + ".TTF";
  ResourceFonts& r = Resources();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.found.find({m, withExt});
  if (it != r.found.end()) return &it->second;
  EmbeddedFont f{};
  // Resources are named after the file name; a name without the extension is accepted too.
  if (!LoadTtfResource(m, withExt, f) && !LoadTtfResource(m, withExt.substr(0, withExt.size() - 4), f)) return nullptr;
  r.names.push_back(std::make_unique<std::string>(withExt));
  f.fileName = r.names.back()->c_str();
  return &r.found.emplace(std::make_pair(static_cast<void*>(m), withExt), f).first->second;
}

namespace {
BOOL CALLBACK FirstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
  auto* out = reinterpret_cast<std::string*>(param);
  if (IS_INTRESOURCE(name)) return TRUE;
  *out = Utf8(name);
  return FALSE; // the first one is enough
}
} // namespace

const EmbeddedFont* FirstEmbeddedFont(void* module) {
  HMODULE m = static_cast<HMODULE>(module ? module : PlatformModule());
  if (!m) return nullptr;
  std::string name;
  EnumResourceNamesW(m, L"TTF", &FirstName, reinterpret_cast<LONG_PTR>(&name));
  return name.empty() ? nullptr : FindEmbeddedFont(name.c_str(), m);
}

} // namespace igraphics
} // namespace iplug
