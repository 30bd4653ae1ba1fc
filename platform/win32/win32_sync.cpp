/*
 * Walks the calling thread's stack from its allocation base up to one page below the page of the
 * current frame, and marks each committed read-write region there with MEM_RESET so the system may
 * drop those pages.
 */
#include "platform/win32/win32_sync.h"

void HandBackUnusedStack() {
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  const auto page = static_cast<std::uintptr_t>(system.dwPageSize);
  volatile char here = 0;  // an address in the current frame
  const std::uintptr_t frame = reinterpret_cast<std::uintptr_t>(&here);
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(const_cast<char*>(&here), &region, sizeof region) == 0) return;
  // Example: with 4096-byte pages and a frame at 0x5A3F10, below is 0x5A3000 - 0x1000 = 0x5A2000,
  // so the page just under the frame's page is kept.
  const std::uintptr_t below = (frame & ~(page - 1)) - page;
  std::uintptr_t at = reinterpret_cast<std::uintptr_t>(region.AllocationBase);
  while (at < below) {
    if (VirtualQuery(reinterpret_cast<void*>(at), &region, sizeof region) == 0) return;
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(region.BaseAddress) + region.RegionSize;
    // Committed pages only, and never the guard page that lets the stack grow.
    if (region.State == MEM_COMMIT && region.Protect == PAGE_READWRITE) {
      // The range is clipped at below, even when the region reaches past it.
      VirtualAlloc(reinterpret_cast<void*>(at), (end < below ? end : below) - at, MEM_RESET, PAGE_READWRITE);
    }
    at = end;
  }
}
