// The volume calls of one running program, over the platform's workers: one
// call at a time for each drive, so that a drive that has not answered gets no
// second call and ties up one worker at most; a call wanted meanwhile waits
// (at most one of each kind) and starts when the drive answers. Every answer,
// waited for or arriving later from the message loop, goes to the sink of its
// kind; the sinks decide whether it still matters. A drive whose last answer
// took longer than the wait is not waited for until one comes in time again.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// How long the UI thread waits for volume answers in one go: long enough for
// every healthy drive, short enough that the window answers input at once.
constexpr unsigned kVolumeWaitMs = 40;

using VolumeAnswerSink = void (*)(const VolumeAnswer& answer);

class VolumeCalls {
 public:
  explicit VolumeCalls(Platform& platform) : platform_(platform) {}
  ~VolumeCalls() = default;
  VolumeCalls(const VolumeCalls&) = delete;
  VolumeCalls& operator=(const VolumeCalls&) = delete;

  void SetSink(VolumeCall call, VolumeAnswerSink sink) { sinks_[static_cast<int>(call)] = sink; }

  // Asks drive `letter` for `call` without waiting: started now if the drive
  // is free (answered at once where no worker can be had), otherwise when it
  // has answered what it is doing; nothing new if that is the same call.
  void Ask(char letter, VolumeCall call);
  // Asks and waits until `deadline` (on the platform's clock) for the answer;
  // true when it came. A drive that is busy already, or was slow last time,
  // is not waited for.
  bool Answer(char letter, VolumeCall call, std::uint64_t deadline);
  // Waits until `deadline` for an answer of `call` that `letter` owes; true
  // when one came meanwhile. A drive that was slow last time is not waited for.
  bool Await(char letter, VolumeCall call, std::uint64_t deadline);
  // Whether the drive has a call under way.
  bool Busy(char letter) const;
  // A worker has answered (the platform says so from the message loop).
  void Arrived(char letter);

  // The deadline that far from now.
  std::uint64_t DeadlineIn(unsigned milliseconds) { return platform_.Milliseconds() + milliseconds; }

 private:
  struct Drive {
    bool busy = false;
    bool wanted[kVolumeCallKinds] = {};
    VolumeCall under = VolumeCall::Space;  // the call under way, when busy
    std::uint64_t startedAt = 0;           // when it was started
    bool slow = false;                     // its last answer took longer than a wait
    std::uint32_t delivered[kVolumeCallKinds] = {};
  };
  static constexpr int kDrives = 27;  // A to Z, and one for every root that names no drive
  static int IndexOf(char letter) { return letter >= 'A' && letter <= 'Z' ? letter - 'A' : kDrives - 1; }

  void Start(char letter, Drive& drive, VolumeCall call);
  void Deliver(const VolumeAnswer& answer);

  Platform& platform_;
  Drive drives_[kDrives];
  VolumeAnswerSink sinks_[kVolumeCallKinds] = {};
};

// The volume calls of the running program; installed by the shell.
VolumeCalls& TheVolumeCalls();
void InstallVolumeCalls(VolumeCalls* calls);
// What the platforms call from the message loop when a worker has answered;
// nothing happens without volume calls installed.
void VolumeAnswerArrived(char letter);

// Makes a volume call on the calling thread, with the platform's own calls.
VolumeAnswer MakeVolumeCall(Platform& platform, char letter, VolumeCall call);
