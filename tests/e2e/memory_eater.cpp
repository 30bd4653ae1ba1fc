// A message hook the end-to-end driver sets on the program's thread to take
// its memory away while it runs. Once the driver has kept the program's
// process from mapping more, the hook, at the next message the program takes,
// reserves every piece of address space the system still gives and then takes
// every block the C heap (the one operator new draws on) still gives, on the
// program's own thread, so that the blocks its heap keeps for that thread go
// too; at every later message it takes again what was given back meanwhile,
// until the driver says stop. Events named after the process id: "hooked"
// (the hook's first call), "eat" (set by the driver), "eaten" or "not-eaten"
// (the address space did not run out), "stop-eating" (set by the driver).
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

// Opened at the first call, while the process still has memory: nothing is
// allocated once it has none.
struct Events {
  HANDLE hooked, eat, eaten, notEaten, stopEating;
};

HANDLE OpenNamedEvent(const wchar_t* what) {
  std::wstring name = std::wstring(L"DiskSpaceQuery.e2e.") + what + L"." + std::to_wstring(GetCurrentProcessId());
  return OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name.c_str());
}

bool IsSet(HANDLE event) { return event != nullptr && WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }

// Far more than a 32-bit process has; a 64-bit one is kept smaller by the
// host, and past this the hook gives up rather than let Wine's page tables grow.
constexpr unsigned long long kMostReserved = 8ull << 30;

bool ReserveAllAddressSpace() {
  unsigned long long reserved = 0;
  for (SIZE_T size = SIZE_T{1} << 30; size >= 0x10000;) {
    if (VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS) == nullptr) {
      size /= 2;
    } else if ((reserved += size) >= kMostReserved) {
      return false;
    }
  }
  return true;
}

// Where each block taken goes, so that the compiler keeps the calls.
void* volatile g_lastBlock = nullptr;

void TakeAllHeapBlocks() {
  for (std::size_t size = std::size_t{1} << 20; size >= 1;) {
    void* block = std::malloc(size);
    if (block == nullptr) size /= 2;
    g_lastBlock = block;
  }
}

enum class State { Waiting, Eating, Stopped };
State g_state = State::Waiting;
Events* g_events = nullptr;

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK EatMemoryHook(int code, WPARAM wParam, LPARAM lParam) {
  if (g_events == nullptr) {
    static Events events{OpenNamedEvent(L"hooked"), OpenNamedEvent(L"eat"), OpenNamedEvent(L"eaten"),
                         OpenNamedEvent(L"not-eaten"), OpenNamedEvent(L"stop-eating")};
    g_events = &events;
    SetEvent(events.hooked);
  }
  if (g_state == State::Waiting && IsSet(g_events->eat)) {
    bool exhausted = ReserveAllAddressSpace();
    if (exhausted) TakeAllHeapBlocks();
    SetEvent(exhausted ? g_events->eaten : g_events->notEaten);
    g_state = exhausted ? State::Eating : State::Stopped;
  } else if (g_state == State::Eating) {
    if (IsSet(g_events->stopEating)) {
      g_state = State::Stopped;
    } else {
      TakeAllHeapBlocks();
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
