#include "monitor/handlers.h"

#include <string>

#include "monitor/constant_texts.h"
#include "monitor/disk_query.h"
#include "platform/volume_calls.h"
#include "shell/program.h"
#include "shell/property_access.h"

namespace {

constexpr std::int32_t kCaption = 8;         // a label's caption
constexpr std::int32_t kButtonCaption = 10;  // the button's caption
constexpr std::int32_t kCurrentDrive = 8;    // a drive selector's chosen drive
constexpr std::int32_t kPeriod = 8;          // the timer's period

// What the read-outs stand for between the answers that change them. Answers
// come while a handler waits for them, or later from the message loop. Every
// figure and verdict written is one a drive answered, for the volume its
// letter names now; where none has come, a read-out keeps what it shows.
struct Monitor {
  char chosen = 0;  // the drive the size read-outs stand for; 0 before any
  // The latest figures of a chosen drive, and whether the size read-outs show them.
  char figuresOf = 0;  // 0 before any
  std::uint32_t figuresVolume = 0;
  std::int64_t total = kQueryFailed;
  std::int64_t free = kQueryFailed;
  bool figuresShown = false;  // otherwise the read-outs show "检测中ing"
  // Each drive's latest disk-space answer: whether it found a medium, for which volume.
  struct Probe {
    bool answered = false;
    bool medium = false;
    std::uint32_t volume = 0;
  };
  Probe probes[27];
  RemovableDrives removable;  // as the last tick found them
  enum class Indicator { Unknown, Inserted, NotInserted } indicator = Indicator::Unknown;
  bool handlerRunning = false;
};

Monitor g_monitor;

int DriveIndex(char letter) { return letter >= 'A' && letter <= 'Z' ? letter - 'A' : 26; }

// Answers that come while a handler runs are written by the handler.
class HandlerRunning {
 public:
  HandlerRunning() { g_monitor.handlerRunning = true; }
  ~HandlerRunning() { g_monitor.handlerRunning = false; }
  HandlerRunning(const HandlerRunning&) = delete;
  HandlerRunning& operator=(const HandlerRunning&) = delete;
};

void WriteCaption(ControlNumber label, Text caption) {
  WriteProperty(kMainWindowNumber, label, kCaption, kWholeValue, SlotFromText(caption));
}

// `letter`'s latest probe if it was of the volume the letter names now; null otherwise.
const Monitor::Probe* CurrentProbe(char letter) {
  const Monitor::Probe& probe = g_monitor.probes[DriveIndex(letter)];
  return probe.answered && probe.volume == TheVolumeCalls().Volume(letter) ? &probe : nullptr;
}

bool HoldsMedium(char letter) {
  const Monitor::Probe* probe = CurrentProbe(letter);
  return probe != nullptr && probe->medium;
}

// What the removable drives have answered: a stick as soon as one holds a
// medium; none once every drive has told its kind and every removable one
// has answered without a medium; otherwise not known yet.
Monitor::Indicator IndicatorVerdict() {
  const Monitor& monitor = g_monitor;
  bool allAnswered = monitor.removable.complete;
  for (char letter : monitor.removable.letters) {
    if (HoldsMedium(letter)) return Monitor::Indicator::Inserted;
    if (CurrentProbe(letter) == nullptr) allAnswered = false;
  }
  return allAnswered ? Monitor::Indicator::NotInserted : Monitor::Indicator::Unknown;
}

void WriteIndicator(Monitor::Indicator verdict) {
  if (verdict == Monitor::Indicator::Unknown) return;  // it keeps what it shows
  bool inserted = verdict == Monitor::Indicator::Inserted;
  WriteCaption(kUsbIndicatorLabelNumber, inserted ? kConstantTexts.usbInserted : kConstantTexts.noUsbInserted);
  g_monitor.indicator = verdict;
}

void WriteFigures() {
  OwnedText total(SizeReadOut(g_monitor.total, kConstantTexts.totalClosing));
  WriteCaption(kTotalSpaceLabelNumber, total.Get());
  OwnedText free(SizeReadOut(g_monitor.free, kConstantTexts.freeClosing));
  WriteCaption(kFreeSpaceLabelNumber, free.Get());
  g_monitor.figuresShown = true;
}

// Whether the latest figures are `letter`'s, of the volume it names now.
bool FiguresAreOf(char letter) {
  return g_monitor.figuresOf == letter && g_monitor.figuresVolume == TheVolumeCalls().Volume(letter);
}

bool MonitoringRuns() {
  return IntegerFromSlot(ReadProperty(kMainWindowNumber, kTimerNumber, kPeriod, kWholeValue)) > 0;
}

// A disk-space answer: a drive's probe, the chosen drive's figures, or both.
// Only answers of the letter's present volume come here.
void TakeSpaceAnswer(const VolumeAnswer& answer) {
  Monitor& monitor = g_monitor;
  std::uint32_t volume = TheVolumeCalls().Volume(answer.letter);
  Monitor::Probe& probe = monitor.probes[DriveIndex(answer.letter)];
  probe.answered = true;
  probe.medium = KibibytesOf(answer, DiskFigure::Total) != kQueryFailed;
  probe.volume = volume;
  bool chosen = answer.letter == monitor.chosen;
  if (chosen) {
    monitor.figuresOf = answer.letter;
    monitor.figuresVolume = volume;
    monitor.total = KibibytesOf(answer, DiskFigure::Total);
    monitor.free = KibibytesOf(answer, DiskFigure::Free);
  }
  // A late answer shows at once while monitoring runs.
  bool removable = monitor.removable.letters.find(answer.letter) != std::string::npos;
  if (monitor.handlerRunning || !(removable || chosen) || !MonitoringRuns()) return;
  if (removable) {
    Monitor::Indicator verdict = IndicatorVerdict();
    if (verdict != monitor.indicator) WriteIndicator(verdict);
  }
  if (chosen) WriteFigures();
}

// The removable drives in the system's order until one holds a medium; a
// drive still busy with an earlier probe is not waited for: its latest answer stands.
Monitor::Indicator ProbeRemovableDrives(std::uint64_t deadline) {
  Monitor& monitor = g_monitor;
  monitor.removable = RemovableDrivesOf(kMainWindowNumber);
  for (char letter : monitor.removable.letters) {
    TheVolumeCalls().Answer(letter, VolumeCall::Space, deadline);
    if (HoldsMedium(letter)) break;
  }
  return IndicatorVerdict();
}

char ChosenDrive() {
  OwnedText drive(TextFromSlot(ReadProperty(kMainWindowNumber, kAllDrivesBoxNumber, kCurrentDrive, kWholeValue)));
  return DriveLetterOf(drive.OrEmpty());
}

// The read-outs stand for `letter`: its figures when it answers in time,
// otherwise its own latest figures, or "检测中ing" until its first answer.
void ShowDrive(char letter, std::uint64_t deadline, bool ask) {
  Monitor& monitor = g_monitor;
  bool standsFor = monitor.chosen == letter;
  monitor.chosen = letter;
  if (ask && TheVolumeCalls().Answer(letter, VolumeCall::Space, deadline)) {
    WriteFigures();
    return;
  }
  if (FiguresAreOf(letter)) {
    // Shown already, or chosen back: the figures it replaced were this drive's own.
    if (!(standsFor && monitor.figuresShown)) WriteFigures();
    return;
  }
  if (monitor.figuresShown) {
    WriteCaption(kTotalSpaceLabelNumber, kConstantTexts.detecting);
    WriteCaption(kFreeSpaceLabelNumber, kConstantTexts.detecting);
    monitor.figuresShown = false;
  }
}

}  // namespace

Text SizeReadOut(std::int64_t kibibytes, Text closing) {
  if (kibibytes == kQueryFailed) return kConstantTexts.queryFailed;
  OwnedText kilobytes(IntToText(kibibytes));
  // The first division in integers: a double would round counts from 2^53 KiB
  // on, sometimes up. What is left (below 2^53) is exact as a double, and so
  // is its division by 1024, which truncates as every step does.
  // NOLINTNEXTLINE(bugprone-integer-division): truncation wanted
  OwnedText gibibytes(RealToText(DivideWhole(static_cast<double>(kibibytes / 1024), {1024})));
  return JoinTexts({kilobytes.Get(), kConstantTexts.kilobytes, gibibytes.Get(), closing});
}

void StartMonitor() {
  g_monitor = Monitor();
  TheVolumeCalls().SetSink(VolumeCall::Space, &TakeSpaceAnswer);
}

void MonitorTick() {
  HandlerRunning running;
  // One bound for all the tick waits for: the window answers input meanwhile
  // no later than that, whatever the drives do.
  std::uint64_t deadline = TheVolumeCalls().DeadlineIn(kVolumeWaitMs);
  // What found no worker before is asked again now.
  TheVolumeCalls().AskAgain();
  FollowDriveChanges(kMainWindowNumber, deadline);
  WriteIndicator(ProbeRemovableDrives(deadline));
  ShowDrive(ChosenDrive(), deadline, true);
}

void FollowChosenDrive() {
  HandlerRunning running;
  char letter = ChosenDrive();
  if (letter == g_monitor.chosen) return;
  // While monitoring is stopped nothing is asked: the drive's own latest
  // figures, if the read-outs hold them, or "检测中ing" until it runs again.
  ShowDrive(letter, TheVolumeCalls().DeadlineIn(kVolumeWaitMs), MonitoringRuns());
}

void ToggleMonitoring() {
  OwnedText caption(
      TextFromSlot(ReadProperty(kMainWindowNumber, kMonitorButtonNumber, kButtonCaption, kWholeValue)));
  if (CompareText(caption.Get(), kConstantTexts.stopMonitoring) == 0) {
    WriteProperty(kMainWindowNumber, kTimerNumber, kPeriod, kWholeValue, SlotFromInteger(0));
    WriteProperty(kMainWindowNumber, kMonitorButtonNumber, kButtonCaption, kWholeValue,
                  SlotFromText(kConstantTexts.startMonitoring));
  } else {
    WriteProperty(kMainWindowNumber, kMonitorButtonNumber, kButtonCaption, kWholeValue,
                  SlotFromText(kConstantTexts.stopMonitoring));
    WriteProperty(kMainWindowNumber, kTimerNumber, kPeriod, kWholeValue, SlotFromInteger(kMonitoringPeriod));
  }
}
