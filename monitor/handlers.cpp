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
// come while a handler waits for them, or later from the message loop.
struct Monitor {
  char chosen = 0;                    // the drive the size read-outs stand for; 0 before any
  char figuresOf = 0;                 // the drive whose figures they show; 0 while they show "检测中ing"
  std::int64_t total = kQueryFailed;  // the chosen drive's latest answer
  std::int64_t free = kQueryFailed;
  std::string removable;  // the removable drives of the last scan, in the system's order
  bool medium[27] = {};   // what each drive's latest finished probe found
  bool indicatorSaysInserted = false;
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

void WriteIndicator(bool inserted) {
  WriteCaption(kUsbIndicatorLabelNumber, inserted ? kConstantTexts.usbInserted : kConstantTexts.noUsbInserted);
  g_monitor.indicatorSaysInserted = inserted;
}

void WriteFigures() {
  OwnedText total(SizeReadOut(g_monitor.total, kConstantTexts.totalClosing));
  WriteCaption(kTotalSpaceLabelNumber, total.Get());
  OwnedText free(SizeReadOut(g_monitor.free, kConstantTexts.freeClosing));
  WriteCaption(kFreeSpaceLabelNumber, free.Get());
  g_monitor.figuresOf = g_monitor.chosen;
}

bool MonitoringRuns() {
  return IntegerFromSlot(ReadProperty(kMainWindowNumber, kTimerNumber, kPeriod, kWholeValue)) > 0;
}

bool AnyRemovableMedium() {
  for (char letter : g_monitor.removable) {
    if (g_monitor.medium[DriveIndex(letter)]) return true;
  }
  return false;
}

// A disk-space answer: a removable drive's probe, the chosen drive's figures,
// or an answer that no longer matters.
void TakeSpaceAnswer(const VolumeAnswer& answer) {
  Monitor& monitor = g_monitor;
  bool removable = monitor.removable.find(answer.letter) != std::string::npos;
  bool chosen = answer.letter == monitor.chosen;
  if (removable) monitor.medium[DriveIndex(answer.letter)] = KibibytesOf(answer, DiskFigure::Total) != kQueryFailed;
  if (chosen) {
    monitor.total = KibibytesOf(answer, DiskFigure::Total);
    monitor.free = KibibytesOf(answer, DiskFigure::Free);
  }
  // A late answer shows at once while monitoring runs, and not once a fatal
  // error is being reported or the window is gone.
  if (monitor.handlerRunning || !(removable || chosen) || TheShell().eventHold() > 0 ||
      !WindowLoaded(kMainWindowNumber) || !MonitoringRuns()) {
    return;
  }
  if (removable && AnyRemovableMedium() != monitor.indicatorSaysInserted)
    WriteIndicator(!monitor.indicatorSaysInserted);
  if (chosen) WriteFigures();
}

// The removable drives in the system's order until one holds a medium; a
// drive still busy with an earlier probe is not waited for: its latest answer stands.
bool ProbeRemovableDrives(std::uint64_t deadline) {
  Monitor& monitor = g_monitor;
  std::string removable = RemovableDriveLetters(kMainWindowNumber);
  if (removable != monitor.removable) {
    bool medium[27] = {};  // what drives still removable found, and nothing for the others
    for (char letter : removable) medium[DriveIndex(letter)] = monitor.medium[DriveIndex(letter)];
    for (int i = 0; i < 27; ++i) monitor.medium[i] = medium[i];
    monitor.removable = removable;
  }
  for (char letter : removable) {
    TheVolumeCalls().Answer(letter, VolumeCall::Space, deadline);
    if (monitor.medium[DriveIndex(letter)]) return true;
  }
  return false;
}

char ChosenDrive() {
  OwnedText drive(TextFromSlot(ReadProperty(kMainWindowNumber, kAllDrivesBoxNumber, kCurrentDrive, kWholeValue)));
  return DriveLetterOf(drive.OrEmpty());
}

// The read-outs stand for `letter`: its figures when it answers in time,
// otherwise its own last figures, or "检测中ing" until its first answer.
void ShowDrive(char letter, std::uint64_t deadline, bool ask) {
  Monitor& monitor = g_monitor;
  monitor.chosen = letter;
  if (ask && TheVolumeCalls().Answer(letter, VolumeCall::Space, deadline)) {
    WriteFigures();
    return;
  }
  if (monitor.figuresOf != letter && monitor.figuresOf != 0) {
    WriteCaption(kTotalSpaceLabelNumber, kConstantTexts.detecting);
    WriteCaption(kFreeSpaceLabelNumber, kConstantTexts.detecting);
    monitor.figuresOf = 0;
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
  FollowDriveChanges(kMainWindowNumber, deadline);
  WriteIndicator(ProbeRemovableDrives(deadline));
  ShowDrive(ChosenDrive(), deadline, true);
}

void FollowChosenDrive() {
  HandlerRunning running;
  char letter = ChosenDrive();
  if (letter == g_monitor.chosen) return;
  // While monitoring is stopped nothing is asked: "检测中ing" until it runs again.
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
