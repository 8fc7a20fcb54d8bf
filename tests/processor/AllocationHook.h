// Replaces the global allocation functions of one test binary so that every allocation first
// calls OnAllocation() and every release of a block OnRelease(), which the including test
// defines. Include it in one file per binary. On Linux they also serve the plug-in modules the
// binary loads: the executable's definitions come first in the lookup of the module's calls.
#pragma once

#include <cstdlib>
#include <new>
#ifdef _WIN32
#include <malloc.h>
#endif

void OnAllocation();
void OnRelease();

namespace allocation_hook {
inline void* Allocate(std::size_t size) {
  OnAllocation();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The Windows C runtime has no aligned_alloc, and its aligned blocks need their own free.
inline void* AllocateAligned(std::size_t size, std::align_val_t align) {
  OnAllocation();
  const std::size_t a = static_cast<std::size_t>(align);
#ifdef _WIN32
  if (void* p = _aligned_malloc(size ? size : 1, a)) return p;
#else
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
#endif
  throw std::bad_alloc();
}
inline void Free(void* p) {
  if (p) OnRelease();
  std::free(p);
}
inline void FreeAligned(void* p) {
  if (p) OnRelease();
#ifdef _WIN32
  _aligned_free(p);
#else
  std::free(p);
#endif
}
} // namespace allocation_hook

// These are the allocation functions themselves: the free() in a replaced delete pairs with the
// malloc() of a replaced new, which GCC cannot tell where it inlines one into a caller of the
// other.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) { return allocation_hook::Allocate(size); }
void* operator new[](std::size_t size) { return allocation_hook::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try { return allocation_hook::Allocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try { return allocation_hook::Allocate(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t align) { return allocation_hook::AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocation_hook::AllocateAligned(size, align); }
void operator delete(void* p) noexcept { allocation_hook::Free(p); }
void operator delete[](void* p) noexcept { allocation_hook::Free(p); }
void operator delete(void* p, std::size_t) noexcept { allocation_hook::Free(p); }
void operator delete[](void* p, std::size_t) noexcept { allocation_hook::Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { allocation_hook::FreeAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { allocation_hook::FreeAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { allocation_hook::FreeAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { allocation_hook::FreeAligned(p); }

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
