// Drive workers: the volume calls made on threads of their own, so that a
// drive that hangs holds up its own call and nothing else, and their answers
// handed over to the UI thread. Written once over a small host, so that the
// same hand-over runs on the system's slim locks in the program and on the
// standard library's in native tests under a race detector.
//
// A drive letter's calls go one at a time through a slot of that letter: the
// call asked, its answer, and whether the UI thread waits for it. An answer
// the UI thread waits for is handed over directly; one that comes later is
// announced (Host::Announce) exactly once, decided under the same lock hold
// that makes the answer takeable. When the letter's volume goes, its slot is
// set aside with its call: the answer is dropped, and the letter's next call
// gets its other slot, so a letter has at most two calls hanging.
//
// Threads are not tied to letters: a call takes a parked thread or starts a
// new one, and after the call the thread parks again, up to a few parked
// threads, or ends. So the threads alive are the calls under way and a few
// more, whatever the number of drives, and a call that hangs keeps its thread
// alone. Nothing on a worker's path takes from the heap.
//
// The host provides:
//   Lock         Acquire(), Release()
//   Condition    Sleep(Lock&) (until woken), SleepFor(Lock&, unsigned ms), Wake()
//   Found        what a call found, plain data
//   bool StartThread<Run>(void* argument)   runs Run(argument) on a new thread
//   std::uint64_t Milliseconds()            a clock that only goes forward
//   void Call(char letter, VolumeCall call, Found& found)   on a worker, lock not held
//   void Announce(char letter)                              on a worker, lock not held
// The workers are never destroyed while a call may still be under way: a
// call stuck in the system writes its answer here whenever it returns.
#pragma once

#include <cstdint>

#include "platform/platform.h"

template <class Host>
class DriveWorkers {
 public:
  using Found = typename Host::Found;
  // A letter whose set-aside calls hang this many gets no new call until one returns.
  static constexpr int kMostHangingSetAside = 2;
  // Parked threads kept for the next calls; more end after their call.
  static constexpr int kMostParked = 2;

  explicit DriveWorkers(const Host& host) : host_(host) {
    for (Slot& slot : slots_) slot.owner = this;
  }
  DriveWorkers(const DriveWorkers&) = delete;
  DriveWorkers& operator=(const DriveWorkers&) = delete;
  ~DriveWorkers() = default;

  // Starts `call` for `letter`, whose earlier call must have been answered
  // and taken. False when it cannot be started now: the letter's set-aside
  // calls still hang, or no thread can be had.
  bool Start(char letter, VolumeCall call) {
    const int index = IndexOf(letter);
    lock_.Acquire();
    Slot* slot = current_[index];
    if (slot == nullptr) {
      for (int i = 0; i < kMostHangingSetAside && slot == nullptr; ++i) {
        Slot& candidate = slots_[index * kMostHangingSetAside + i];
        if (!candidate.inUse) slot = &candidate;
      }
      if (slot == nullptr) {
        lock_.Release();
        return false;
      }
      slot->inUse = true;
      current_[index] = slot;
    }
    if (slot->underWay) {
      lock_.Release();
      return false;
    }
    slot->underWay = true;
    slot->letter = letter;
    slot->call = call;
    if (parkedCount_ > 0) {
      Parked* thread = parked_[--parkedCount_];
      thread->work = slot;
      thread->wake.Wake();
      lock_.Release();
      return true;
    }
    lock_.Release();
    // Outside the lock: making a thread is a round trip to the system.
    if (host_.template StartThread<&DriveWorkers::Serve>(slot)) return true;
    lock_.Acquire();
    slot->underWay = false;
    lock_.Release();
    return false;
  }

  // The volume `letter` named has gone. A call under way goes with its slot
  // and its answer is never handed out; an answer not yet taken is dropped.
  // A letter without a call keeps its slot for the next volume.
  void SetAside(char letter) {
    const int index = IndexOf(letter);
    lock_.Acquire();
    Slot* slot = current_[index];
    if (slot != nullptr && slot->underWay) {
      current_[index] = nullptr;
      if (slot->answered) {
        slot->Free();  // no thread holds it any more
      } else {
        slot->setAside = true;  // its thread frees it when the call returns
      }
    }
    lock_.Release();
  }

  // Takes the answer of `letter`'s call, waiting for it up to `milliseconds`;
  // false when it has not come by then. Once taken, the letter may be asked again.
  bool Take(char letter, VolumeCall& call, Found& found, unsigned milliseconds) {
    lock_.Acquire();
    Slot* slot = current_[IndexOf(letter)];
    if (slot == nullptr || !slot->underWay) {
      lock_.Release();
      return false;
    }
    if (!slot->answered && milliseconds > 0) {
      slot->uiWaiting = true;
      const std::uint64_t deadline = host_.Milliseconds() + milliseconds;
      for (;;) {
        const std::uint64_t now = host_.Milliseconds();
        if (slot->answered || now >= deadline) break;
        answered_.SleepFor(lock_, static_cast<unsigned>(deadline - now));
      }
      slot->uiWaiting = false;
    }
    const bool taken = slot->answered;
    if (taken) {
      call = slot->call;
      found = slot->found;
      slot->answered = false;
      slot->underWay = false;
    }
    lock_.Release();
    return taken;
  }

 private:
  static constexpr int kLetters = 27;  // A to Z, and one for every root that names no drive
  static constexpr int kSlots = kLetters * kMostHangingSetAside;
  static int IndexOf(char letter) { return letter >= 'A' && letter <= 'Z' ? letter - 'A' : kLetters - 1; }

  struct Slot {
    DriveWorkers* owner = nullptr;
    // Under the lock.
    char letter = 0;         // as asked: a root that names no drive keeps its own byte
    bool inUse = false;      // the letter's slot now, or set aside with its call still under way
    bool underWay = false;   // asked, and its answer not yet taken
    bool answered = false;   // its answer waits to be taken
    bool uiWaiting = false;  // the UI thread waits for its answer now
    bool setAside = false;   // its volume has gone: the answer is dropped
    VolumeCall call = VolumeCall::Space;
    Found found{};

    void Free() { inUse = underWay = answered = uiWaiting = setAside = false; }
  };

  // A thread waiting for its next call, on its own stack.
  struct Parked {
    typename Host::Condition wake;
    Slot* work = nullptr;
  };

  // A worker thread: the call it was started for, then those it is handed
  // while parked, until it finds no room to park.
  static void Serve(void* first) {
    Slot* slot = static_cast<Slot*>(first);
    DriveWorkers& workers = *slot->owner;
    Parked self;
    workers.lock_.Acquire();
    for (;;) {
      const char letter = slot->letter;
      bool announce = false;
      if (slot->setAside) {
        slot->Free();  // gone before its call began: never asked
      } else {
        const VolumeCall call = slot->call;
        workers.lock_.Release();
        Found found{};
        workers.host_.Call(letter, call, found);
        workers.lock_.Acquire();
        if (slot->setAside) {
          slot->Free();
        } else {
          slot->found = found;
          slot->answered = true;
          // With the answer, in the same hold: the UI thread either finds it
          // while it waits, or hears of it once.
          announce = !slot->uiWaiting;
          if (!announce) workers.answered_.Wake();
        }
      }
      const bool park = workers.parkedCount_ < kMostParked;
      if (park) workers.parked_[workers.parkedCount_++] = &self;
      workers.lock_.Release();
      if (announce) workers.host_.Announce(letter);
      if (!park) return;
      workers.lock_.Acquire();
      while (self.work == nullptr) self.wake.Sleep(workers.lock_);
      slot = self.work;
      self.work = nullptr;
    }
  }

  Host host_;
  typename Host::Lock lock_;
  typename Host::Condition answered_;  // only the UI thread waits on it
  // Under the lock.
  Slot slots_[kSlots];
  Slot* current_[kLetters] = {};  // each letter's slot, null when its last one was set aside
  Parked* parked_[kMostParked] = {};
  int parkedCount_ = 0;
};
