#pragma once
// Counts what one thread does inside a loaded plug-in module while it runs a function: the
// allocations and releases (AllocationCounter.h) and the mutex locks. The test executable defines
// the allocation functions, pthread_mutex_lock and pthread_mutex_trylock; exported (-rdynamic),
// they come first for the modules it loads too. Locks are counted in Linux builds without a
// sanitizer only (the sanitizers bring definitions of their own). Include it in one file per
// binary.
#include "../processor/AllocationCounter.h"

// A Windows module carries its own C++ runtime: the counters see only a Linux module's calls.
#if defined(_WIN32)
constexpr bool kCountsIntoTheModule = false;
#else
constexpr bool kCountsIntoTheModule = true;
#endif

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define TO_COUNTS_LOCKS 1

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

namespace lock_counter {
inline thread_local bool tCounting = false;
inline std::atomic<long> gLocks{0};

using LockCall = int (*)(pthread_mutex_t*);
inline LockCall Next(const char* name) { return reinterpret_cast<LockCall>(dlsym(RTLD_NEXT, name)); }
} // namespace lock_counter

extern "C" int pthread_mutex_lock(pthread_mutex_t* m) {
  static const lock_counter::LockCall next = lock_counter::Next("pthread_mutex_lock");
  if (lock_counter::tCounting) lock_counter::gLocks.fetch_add(1, std::memory_order_relaxed);
  return next(m);
}

extern "C" int pthread_mutex_trylock(pthread_mutex_t* m) {
  static const lock_counter::LockCall next = lock_counter::Next("pthread_mutex_trylock");
  if (lock_counter::tCounting) lock_counter::gLocks.fetch_add(1, std::memory_order_relaxed);
  return next(m);
}

// The locks the calling thread took inside run().
template <class Run>
long CountLocks(Run&& run) {
  const long before = lock_counter::gLocks.load();
  lock_counter::tCounting = true;
  run();
  lock_counter::tCounting = false;
  return lock_counter::gLocks.load() - before;
}
#endif
