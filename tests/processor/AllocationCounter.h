// Counts the allocations one thread makes while it runs a given function, through the replaced
// allocation functions of AllocationHook.h. Include it in one file per binary, instead of
// AllocationHook.h.
#pragma once

#include <atomic>

namespace allocation_counter {
inline thread_local bool tCounting = false;
inline std::atomic<long> gAllocations{0};
} // namespace allocation_counter

void OnAllocation() {
  if (allocation_counter::tCounting) allocation_counter::gAllocations.fetch_add(1, std::memory_order_relaxed);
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
