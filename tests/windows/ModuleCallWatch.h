#pragma once
// Watches what a loaded module asks of the system: its imports of a few functions are pointed at
// recorders that pass every call on. It counts calls that name a window already destroyed, and
// tells whether the heap block holding a given object (a plug-in instance) was freed.
//
// The recorders go into the module's import table, so they see the module's own calls only;
// a module is watched from its first Watch for the rest of the process.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <malloc.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>

namespace modulewatch {

namespace detail {

// Points the module's import of `function` (from whichever DLL) at `replacement`; returns what
// it pointed at before, or nullptr when the module imports no such function.
inline void* Redirect(HMODULE module, const char* function, void* replacement) {
  auto* base = reinterpret_cast<unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return nullptr;
  for (auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name; ++dll) {
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + (dll->OriginalFirstThunk ? dll->OriginalFirstThunk : dll->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
      void* original = reinterpret_cast<void*>(slots->u1.Function);
      DWORD protection = 0;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      return original;
    }
  }
  return nullptr;
}

inline std::atomic<int> gCallsOnGoneWindows{0};
inline std::atomic<const void*> gWatchedObject{nullptr};
inline std::atomic<bool> gWatchedObjectFreed{false};

// The system's functions, as the first watched module imported them (the same in every module).
inline decltype(&::SetWindowLongPtrW) gSetWindowLongPtrW = nullptr;
inline decltype(&::RemovePropW) gRemovePropW = nullptr;
inline decltype(&::DestroyWindow) gDestroyWindow = nullptr;
inline decltype(&::KillTimer) gKillTimer = nullptr;
inline decltype(&::SetFocus) gSetFocus = nullptr;
inline void (*gFree)(void*) = nullptr;

inline void NoteWindow(HWND h) {
  if (h && !IsWindow(h)) ++gCallsOnGoneWindows;
}

inline LONG_PTR WINAPI SetWindowLongPtrW(HWND h, int index, LONG_PTR value) {
  NoteWindow(h);
  return gSetWindowLongPtrW(h, index, value);
}
inline HANDLE WINAPI RemovePropW(HWND h, LPCWSTR name) {
  NoteWindow(h);
  return gRemovePropW(h, name);
}
inline BOOL WINAPI DestroyWindow(HWND h) {
  NoteWindow(h);
  return gDestroyWindow(h);
}
inline BOOL WINAPI KillTimer(HWND h, UINT_PTR id) {
  NoteWindow(h);
  return gKillTimer(h, id);
}
inline HWND WINAPI SetFocus(HWND h) {
  NoteWindow(h);
  return gSetFocus(h);
}
inline void Free(void* p) {
  const auto* watched = static_cast<const char*>(gWatchedObject.load());
  const auto* block = static_cast<const char*>(p);
  if (p && watched && block <= watched && watched < block + _msize(p)) gWatchedObjectFreed = true;
  gFree(p);
}

template <class F>
void Install(HMODULE module, const char* name, F replacement, F& original) {
  void* before = Redirect(module, name, reinterpret_cast<void*>(replacement));
  if (before && !original) original = reinterpret_cast<F>(before);
}

} // namespace detail

// Starts watching the module (once; later calls do nothing).
inline void Watch(HMODULE module) {
  static std::mutex lock;
  static std::set<HMODULE> watched;
  std::lock_guard<std::mutex> guard(lock);
  if (!module || !watched.insert(module).second) return;
  using namespace detail;
  Install(module, "SetWindowLongPtrW", &detail::SetWindowLongPtrW, gSetWindowLongPtrW);
  Install(module, "RemovePropW", &detail::RemovePropW, gRemovePropW);
  Install(module, "DestroyWindow", &detail::DestroyWindow, gDestroyWindow);
  Install(module, "KillTimer", &detail::KillTimer, gKillTimer);
  Install(module, "SetFocus", &detail::SetFocus, gSetFocus);
  Install(module, "free", &detail::Free, gFree);
}

// Calls the watched modules made with a window handle that no longer named a window.
inline int CallsOnGoneWindows() { return detail::gCallsOnGoneWindows.load(); }

// From now on, notes whether a watched module frees the heap block that holds `object`.
inline void WatchObject(const void* object) {
  detail::gWatchedObjectFreed = false;
  detail::gWatchedObject = object;
}
inline bool WatchedObjectFreed() { return detail::gWatchedObjectFreed.load(); }

} // namespace modulewatch
