#include "heap_watch.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "shell/program.h"

namespace {
std::atomic<std::uint64_t> g_allocations{0};
std::atomic<long> g_failIn{0};
}  // namespace

bool HeapWatched() {
  std::uint64_t before = g_allocations.load();
  delete new int(0);
  return g_allocations.load() != before;
}

std::uint64_t HeapAllocations() { return g_allocations.load(); }

void FailHeapAllocation(long count) { g_failIn.store(count); }

// Every operator new of the test process comes here; the forms not replaced
// forward to these. Delete is replaced too, so that sanitizers see malloc
// and free on both sides.
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1);
  if (g_failIn.load() > 0 && g_failIn.fetch_sub(1) == 1) AllocationFailed(size);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return operator new(size); }

// The no-throw forms (temporary buffers of the library's sorts use them): counted, never failed.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1);
  return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
