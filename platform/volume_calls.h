// The volume calls of one running program, over the platform's workers: one
// call at a time for each drive, so that a drive that has not answered gets no
// second call and ties up one worker at most; a call wanted meanwhile waits
// (at most one of each kind) and starts when the drive answers. Calls belong
// to the volume a letter names while it is listed: when the letter leaves the
// drive set (or joins it), its call under way is set aside and its answer
// dropped, and the letter starts afresh. A call that finds no worker is not
// made here but asked again later. Every answer, waited for or arriving later
// from the message loop, goes to the sink of its kind, until the gate closes;
// the sinks decide whether it still matters. A drive whose last answer took
// longer than the wait is not waited for until one comes in time again.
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
  // is free, otherwise when it has answered what it is doing; nothing new if
  // that is the same call. Where no worker can be had now, the call waits
  // for AskAgain.
  void Ask(char letter, VolumeCall call);
  // Starts the calls that found no worker, on drives that are free.
  void AskAgain();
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

  // The drive letters a scan found (bit 0 for A). A letter that has left
  // the set since the last scan, or joined it, names another volume now:
  // what was known of its drive goes, its call under way is set aside.
  void Listed(std::uint32_t letters);
  // Which volume `letter` names, as far as the scans tell: a number that
  // changes whenever the letter leaves or joins the drive set.
  std::uint32_t Volume(char letter) const { return drives_[IndexOf(letter)].volume; }

  // No answer reaches a sink any more, and no waiting call starts: the
  // window the answers are for is going, or a fatal error is being reported.
  void Close() { closed_ = true; }

  // The deadline that far from now.
  std::uint64_t DeadlineIn(unsigned milliseconds) { return platform_.Milliseconds() + milliseconds; }

 private:
  struct Drive {
    char letter = 0;  // as last asked
    bool busy = false;
    bool wanted[kVolumeCallKinds] = {};
    VolumeCall under = VolumeCall::Space;  // the call under way, when busy
    std::uint64_t startedAt = 0;           // when it was started
    bool slow = false;                     // its last answer took longer than a wait
    std::uint32_t delivered[kVolumeCallKinds] = {};
    std::uint32_t volume = 0;
  };
  static constexpr int kDrives = 27;  // A to Z, and one for every root that names no drive
  static int IndexOf(char letter) { return letter >= 'A' && letter <= 'Z' ? letter - 'A' : kDrives - 1; }

  void Start(char letter, Drive& drive, VolumeCall call);
  void Deliver(const VolumeAnswer& answer);

  Platform& platform_;
  Drive drives_[kDrives];
  VolumeAnswerSink sinks_[kVolumeCallKinds] = {};
  std::uint32_t listed_ = 0;
  bool closed_ = false;
};

// The volume calls of the running program; installed by the shell.
VolumeCalls& TheVolumeCalls();
void InstallVolumeCalls(VolumeCalls* calls);
// What the platforms call from the message loop when a worker has answered;
// nothing happens without volume calls installed.
void VolumeAnswerArrived(char letter);

// Makes a volume call on the calling thread, with the platform's own calls.
VolumeAnswer MakeVolumeCall(Platform& platform, char letter, VolumeCall call);
