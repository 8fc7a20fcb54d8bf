// Counts the allocations one thread makes while it runs a given function, through the replaced
// allocation functions of AllocationHook.h. Include it in one file per binary, instead of
// AllocationHook.h.
#pragma once

#include <atomic>

namespace allocation_counter {
inline thread_local bool tCounting = false;
inline std::atomic<long> gAllocations{0};
inline std::atomic<long> gReleases{0};
} // namespace allocation_counter

void OnAllocation() {
  if (allocation_counter::tCounting) allocation_counter::gAllocations.fetch_add(1, std::memory_order_relaxed);
}

void OnRelease() {
  if (allocation_counter::tCounting) allocation_counter::gReleases.fetch_add(1, std::memory_order_relaxed);
}

#include "AllocationHook.h"

// The number of allocations the calling thread made inside run().
template <class Run>
long CountAllocations(Run&& run) {
  const long before = allocation_counter::gAllocations.load();
  allocation_counter::tCounting = true;
  run();
  allocation_counter::tCounting = false;
  return allocation_counter::gAllocations.load() - before;
}

// The allocations and releases the calling thread made inside run().
struct HeapCalls {
  long allocations = 0, releases = 0;
};
template <class Run>
HeapCalls CountHeapCalls(Run&& run) {
  const long releasesBefore = allocation_counter::gReleases.load();
  const long allocations = CountAllocations(run);
  return {allocations, allocation_counter::gReleases.load() - releasesBefore};
}
