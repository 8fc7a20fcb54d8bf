#pragma once
// Opening a plug-in module and finding its entry points, for the hosts of our own (the renderer
// and the tests): dlopen on Linux, LoadLibrary on Windows. Paths are UTF-8.
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tohost {

#if defined(_WIN32)
// The module, or nullptr with a message in error.
inline void* OpenLibrary(const std::string& path, std::string& error) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 1), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &wide[0], n);
  HMODULE module = LoadLibraryW(wide.c_str());
  if (!module) error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
  return reinterpret_cast<void*>(module);
}
inline void* FindSymbol(void* library, const char* name) {
  return library ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name)) : nullptr;
}
inline void CloseLibrary(void* library) {
  if (library) FreeLibrary(static_cast<HMODULE>(library));
}
#else
inline void* OpenLibrary(const std::string& path, std::string& error) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* e = dlerror();
    error = e ? e : "cannot open " + path;
  }
  return library;
}
inline void* FindSymbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }
inline void CloseLibrary(void* library) {
  if (library) dlclose(library);
}
#endif

} // namespace tohost
