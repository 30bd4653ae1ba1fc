/*
 * Keeps at most one volume call under way per drive letter over the platform's workers, and hands
 * each answer to the sink registered for its kind. Ask, Answer and AskAgain go through Start,
 * which either marks the drive busy or, when the platform starts nothing, leaves that kind flagged
 * as wanted. Answers come back through Deliver, pulled by Await up to a deadline or pushed by
 * Arrived from the message loop. Deliver frees the drive, counts the answer, starts a wanted call
 * and then calls the sink. Listed resets the drives whose letter joined or left the scan.
 */
#include "platform/volume_calls.h"

#include <cstdlib>

namespace {
VolumeCalls* g_calls = nullptr;
}  // namespace

VolumeCalls& TheVolumeCalls() {
  if (g_calls == nullptr) std::abort();  // the shell installs them before anything asks
  return *g_calls;
}

void InstallVolumeCalls(VolumeCalls* calls) { g_calls = calls; }

void VolumeAnswerArrived(char letter) {
  if (g_calls != nullptr) g_calls->Arrived(letter);
}

VolumeAnswer MakeVolumeCall(Platform& platform, char letter, VolumeCall call) {
  // The drive's root path as a C string; for letter 'C' it is "C:\".
  const char root[] = {letter, ':', '\\', '\0'};
  VolumeAnswer answer;
  answer.letter = letter;
  answer.call = call;
  switch (call) {
    case VolumeCall::Space:
      answer.outcome = platform.QueryDiskBytes(root, answer.bytes);
      // Clusters are asked only when the byte query reports Unavailable; clustersAnswered records
      // whether that second query gave an answer.
      if (answer.outcome == DiskQueryOutcome::Unavailable) {
        answer.clustersAnswered = platform.QueryDiskClusters(root, answer.clusters);
      }
      break;
    case VolumeCall::Kind:
      answer.kind = platform.DriveType(root);
      break;
    case VolumeCall::Label:
      answer.label = platform.VolumeLabel(root);
      break;
  }
  return answer;
}

void VolumeCalls::Start(char letter, Drive& drive, VolumeCall call) {
  drive.letter = letter;
  // No worker now: never made here, where a slow drive would hold the window; AskAgain tries again.
  bool started = platform_.StartVolumeCall(letter, call);
  // Cleared when the call started and set when it did not, so a kind that found no worker is tried
  // again by AskAgain or by the next Deliver.
  drive.wanted[static_cast<int>(call)] = !started;
  if (!started) return;
  drive.busy = true;
  drive.under = call;
  // Deliver compares against this to judge whether the answer took longer than kVolumeWaitMs.
  drive.startedAt = platform_.Milliseconds();
}

void VolumeCalls::AskAgain() {
  for (Drive& drive : drives_) {
    // Stops once a started call makes the drive busy, keeping one call per drive; the other wanted
    // kinds wait for its answer.
    for (int kind = 0; kind < kVolumeCallKinds && !drive.busy; ++kind) {
      if (drive.wanted[kind]) Start(drive.letter, drive, static_cast<VolumeCall>(kind));
    }
  }
}

void VolumeCalls::Listed(std::uint32_t letters) {
  // The letters that joined or left since the last scan; listed_ 0b101 (A, C) and letters 0b011
  // (A, B) give 0b110, so B and C start afresh and A keeps its state.
  std::uint32_t changed = letters ^ listed_;
  for (int index = 0; index < 26; ++index) {
    std::uint32_t bit = std::uint32_t{1} << index;
    if ((changed & bit) == 0) continue;
    Drive& drive = drives_[index];
    // A joining letter's call was made for whatever it named unlisted.
    if ((listed_ & bit) != 0 || drive.busy) platform_.SetVolumeAside(static_cast<char>('A' + index));
    // Only the count of answers stays, so that a wait under way still sees whether its own came.
    Drive fresh;
    for (int kind = 0; kind < kVolumeCallKinds; ++kind) fresh.delivered[kind] = drive.delivered[kind];
    fresh.volume = drive.volume + 1;
    drive = fresh;
  }
  listed_ = letters;
}

void VolumeCalls::Ask(char letter, VolumeCall call) {
  Drive& drive = drives_[IndexOf(letter)];
  if (!drive.busy) {
    Start(letter, drive, call);
  } else if (drive.under != call) {
    // Remembered once however often it is asked; it starts when the drive's current call is
    // delivered.
    drive.wanted[static_cast<int>(call)] = true;
  }
}

bool VolumeCalls::Answer(char letter, VolumeCall call, std::uint64_t deadline) {
  Drive& drive = drives_[IndexOf(letter)];
  // A busy drive owes an answer to its current call first, so no wait is made and the call is only
  // queued.
  if (drive.busy) {
    Ask(letter, call);
    return false;
  }
  // Counted before Ask, so that an answer delivered while asking still counts as come.
  std::uint32_t before = drive.delivered[static_cast<int>(call)];
  Ask(letter, call);
  return drive.delivered[static_cast<int>(call)] != before || Await(letter, call, deadline);
}

bool VolumeCalls::Await(char letter, VolumeCall call, std::uint64_t deadline) {
  Drive& drive = drives_[IndexOf(letter)];
  const int kind = static_cast<int>(call);
  const std::uint32_t before = drive.delivered[kind];
  // The wait ends when the drive was slow last time, when this kind's count has moved, when the
  // drive is free, or when it is busy with another call and this kind is no longer wanted.
  while (!drive.slow && drive.delivered[kind] == before && drive.busy && (drive.under == call || drive.wanted[kind])) {
    std::uint64_t now = platform_.Milliseconds();
    // Past the deadline the wait is 0, so the take only looks for an answer that is already there.
    unsigned wait = now >= deadline ? 0 : static_cast<unsigned>(deadline - now);
    VolumeAnswer answer;
    if (!platform_.TakeVolumeAnswer(letter, answer, wait)) break;
    // Delivering may answer another call on this drive and start this kind, which is why the loop
    // checks busy, under and wanted again.
    Deliver(answer);
  }
  return drive.delivered[kind] != before;
}

bool VolumeCalls::Busy(char letter) const { return drives_[IndexOf(letter)].busy; }

void VolumeCalls::Arrived(char letter) {
  Drive& drive = drives_[IndexOf(letter)];
  VolumeAnswer answer;
  // Nothing when the answer was waited for and taken already.
  if (drive.busy && platform_.TakeVolumeAnswer(letter, answer, 0)) Deliver(answer);
}

void VolumeCalls::Deliver(const VolumeAnswer& answer) {
  Drive& drive = drives_[IndexOf(answer.letter)];
  // Judged only when a call was under way; with kVolumeWaitMs 40, an answer 55 ms after the start
  // marks the drive slow until a later answer comes within 40 ms.
  if (drive.busy) drive.slow = platform_.Milliseconds() - drive.startedAt > kVolumeWaitMs;
  drive.busy = false;
  // Counted even after Close, so a wait under way still sees its answer come.
  ++drive.delivered[static_cast<int>(answer.call)];
  if (closed_) return;
  // The drive is free: a call wanted meanwhile starts before the sink looks at this one.
  for (int kind = 0; kind < kVolumeCallKinds && !drive.busy; ++kind) {
    if (drive.wanted[kind]) Start(answer.letter, drive, static_cast<VolumeCall>(kind));
  }
  VolumeAnswerSink sink = sinks_[static_cast<int>(answer.call)];
  if (sink != nullptr) sink(answer);
}
