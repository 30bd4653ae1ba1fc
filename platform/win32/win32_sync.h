// The drive workers' host on Windows, its synchronisation part: slim locks and
// condition variables, which wait without a round trip to the system's server
// where it has one (Wine), and threads with small stacks. No heap anywhere.
#pragma once

#include <windows.h>

#include <cstdint>

// Hands back to the system the stack pages of the calling thread that lie more
// than a page below its current frame: they hold nothing any more, and the
// system gives zeroed pages again where the thread reaches them.
void HandBackUnusedStack();

struct Win32Sync {
  class Lock {
   public:
    void Acquire() { AcquireSRWLockExclusive(&lock_); }
    void Release() { ReleaseSRWLockExclusive(&lock_); }
    SRWLOCK* Native() { return &lock_; }

   private:
    SRWLOCK lock_ = SRWLOCK_INIT;
  };

  class Condition {
   public:
    void Sleep(Lock& lock) { SleepConditionVariableSRW(&condition_, lock.Native(), INFINITE, 0); }
    void SleepFor(Lock& lock, unsigned milliseconds) {
      SleepConditionVariableSRW(&condition_, lock.Native(), milliseconds, 0);
    }
    void Wake() { WakeConditionVariable(&condition_); }

   private:
    CONDITION_VARIABLE condition_ = CONDITION_VARIABLE_INIT;
  };

  template <void (*Run)(void*)>
  static bool StartThread(void* argument) {
    // A small stack: the calls need little, and a call stuck in the system holds it.
    HANDLE thread =
        CreateThread(nullptr, SIZE_T{64} * 1024, &Begin<Run>, argument, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) return false;
    CloseHandle(thread);
    return true;
  }

  static std::uint64_t Milliseconds() { return GetTickCount64(); }

 private:
  template <void (*Run)(void*)>
  static DWORD WINAPI Begin(void* argument) {
    // Wine writes most of a new thread's stack as the thread starts, and the
    // pages would stay resident for the thread's life: about 1 MiB a thread.
    HandBackUnusedStack();
    Run(argument);
    return 0;
  }
};
