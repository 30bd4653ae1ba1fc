// The cost of one monitoring tick of the real program on healthy drives,
// beside the cost of what the tick cannot do without (its floor: the system
// calls it needs and its three caption writes), measured alternately in one
// run; how long a volume call on a drive's worker takes from asking to its
// answer, which the bound on the tick's wait is chosen from; and the cost of
// rebuilding both drive lists beside a bare scan of the drives. The program's
// window is built by the real shell on the Win32 platform; once the message
// loop runs, a one-off thread timer calls MonitorTick directly RUNS times,
// then the program ends as it normally does.
//
//   tick_cost.exe [RUNS]
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

#include "clock.h"
#include "monitor/disk_query.h"
#include "monitor/handlers.h"
#include "platform/volume_calls.h"
#include "platform/win32/win32_platform.h"
#include "shell/disk_space_query.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shell/property_access.h"

namespace {

constexpr std::int32_t kCurrentDriveProperty = 8;
int g_runs = 300;

double Microseconds() { return Seconds() * 1e6; }

struct Summary {
  double median;
  double minimum;
  double mean;
};

Summary Summarise(std::vector<double> samples) {
  if (samples.empty()) return Summary{0, 0, 0};
  std::sort(samples.begin(), samples.end());
  double sum = 0;
  for (double sample : samples) sum += sample;
  std::size_t middle = samples.size() / 2;
  double median = samples.size() % 2 == 1 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
  return Summary{median, samples.front(), sum / static_cast<double>(samples.size())};
}

void PrintRow(const char* name, const Summary& summary) {
  std::printf("  %-44s median %9.1f us   min %9.1f us   mean %9.1f us\n", name, summary.median, summary.minimum,
              summary.mean);
}

bool FreeSpace(const wchar_t* root) {
  ULARGE_INTEGER freeToCaller, total, totalFree;
  return GetDiskFreeSpaceExW(root, &freeToCaller, &total, &totalFree) != 0;
}

// What a tick cannot do without: the set of drive letters, the removable
// drives (known from the last scan) queried until one answers, the chosen
// drive's total and free space in one query, and the three read-outs written
// with their texts (a label writes even an unchanged text and repaints).
void BareTick(const std::vector<std::wstring>& removableRoots, const wchar_t* chosenRoot, HWND const (&labels)[3],
              const std::wstring (&texts)[3]) {
  GetLogicalDrives();
  for (const std::wstring& root : removableRoots) {
    if (FreeSpace(root.c_str())) break;
  }
  FreeSpace(chosenRoot);
  for (int i = 0; i < 3; ++i) {
    SetWindowTextW(labels[i], texts[i].c_str());
    InvalidateRect(labels[i], nullptr, FALSE);
  }
}

// A bare scan as a drive list is filled from: the drive strings, each drive's
// kind, each fixed disk's label.
void BareDriveScan() {
  wchar_t buffer[260];
  DWORD length = GetLogicalDriveStringsW(260, buffer);
  for (const wchar_t* root = buffer; length > 0 && *root != L'\0'; root += std::wcslen(root) + 1) {
    if (GetDriveTypeW(root) != DRIVE_FIXED) continue;
    wchar_t label[MAX_PATH + 1];
    GetVolumeInformationW(root, label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0);
  }
}

// What the message loop does between ticks: answers that came after their
// wait are taken (the measurement runs inside one message).
void DeliverPostedAnswers() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_TIMER) continue;  // the program's own ticks are the measured ones
    DispatchMessageW(&message);
  }
}

void Measure() {
  OwnedText drive(TextFromSlot(ReadProperty(kMainWindowNumber, kAllDrivesBoxNumber, kCurrentDriveProperty,
                                            kWholeValue)));
  wchar_t chosenRoot[] = L"C:\\";
  chosenRoot[0] = static_cast<wchar_t>(DriveLetterOf(drive.OrEmpty()));
  int drives = 0;
  std::vector<std::wstring> removableRoots;
  {
    wchar_t buffer[260];
    DWORD length = GetLogicalDriveStringsW(260, buffer);
    for (const wchar_t* root = buffer; length > 0 && *root != L'\0'; root += std::wcslen(root) + 1) {
      ++drives;
      if (GetDriveTypeW(root) == DRIVE_REMOVABLE) removableRoots.push_back(root);
    }
  }
  const int removable = static_cast<int>(removableRoots.size());

  MainWindow& window = *TheShell().FindWindowRecord(kMainWindowNumber)->window;
  HWND mainWindow = reinterpret_cast<HWND>(window.handle());
  // Paints now what the tick invalidated, as the loop would after it.
  auto paintNow = [mainWindow] { RedrawWindow(mainWindow, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); };

  MonitorTick();  // once untimed: the first call pays for loading, caching and the workers' start
  paintNow();
  HWND labels[3];
  std::wstring texts[3];
  const int labelIds[3] = {120, 170, 180};  // the indicator, the total and the free space
  for (int i = 0; i < 3; ++i) {
    labels[i] = GetDlgItem(mainWindow, labelIds[i]);
    wchar_t text[256] = L"";
    GetWindowTextW(labels[i], text, 256);
    texts[i] = text;
  }
  BareTick(removableRoots, chosenRoot, labels, texts);

  // Alternated sample by sample, so that drift in the machine's load hits all alike.
  std::vector<double> ticks, paints, bares;
  const char chosenLetter = static_cast<char>(chosenRoot[0]);
  int late = 0;
  for (int run = 0; run < g_runs; ++run) {
    double start = Microseconds();
    MonitorTick();
    double afterTick = Microseconds();
    // An answer that missed the tick's bound is still under way.
    if (TheVolumeCalls().Busy(chosenLetter)) ++late;
    paintNow();
    double afterPaint = Microseconds();
    BareTick(removableRoots, chosenRoot, labels, texts);
    double end = Microseconds();
    paintNow();
    DeliverPostedAnswers();
    ticks.push_back(afterTick - start);
    paints.push_back(afterPaint - afterTick);
    bares.push_back(end - afterPaint);
  }

  // One disk-space call on the chosen drive's worker, from asking to taking
  // the answer, beside the same call made here: what a healthy drive needs of
  // the bound on the UI thread's wait.
  std::vector<double> workerSpace, directSpace;
  for (int run = 0; run < g_runs; ++run) {
    double start = Microseconds();
    bool answered = TheVolumeCalls().Answer(chosenLetter, VolumeCall::Space, TheVolumeCalls().DeadlineIn(1000));
    double afterSpace = Microseconds();
    FreeSpace(chosenRoot);
    double end = Microseconds();
    if (answered) workerSpace.push_back(afterSpace - start);
    directSpace.push_back(end - afterSpace);
    DeliverPostedAnswers();
  }
  MonitorTick();  // the chosen drive's last answer was taken outside a tick

  // Rebuilding both drive lists (one scan, two lists filled and measured)
  // beside the bare scan alone.
  std::vector<double> rebuilds, scans;
  for (int run = 0; run < g_runs / 4 + 1; ++run) {
    double start = Microseconds();
    window.RebuildDriveLists(TheVolumeCalls().DeadlineIn(kVolumeWaitMs));
    double afterRebuild = Microseconds();
    BareDriveScan();
    double end = Microseconds();
    rebuilds.push_back(afterRebuild - start);
    scans.push_back(end - afterRebuild);
  }

  // The parts of the bare calls, one at a time, and one of the tick's own
  // caption writes, which rewrites the text the label already shows.
  constexpr std::int32_t kLabelCaption = 8;
  OwnedText shown(TextFromSlot(ReadProperty(kMainWindowNumber, kTotalSpaceLabelNumber, kLabelCaption, kWholeValue)));
  std::vector<double> driveStrings, driveLetters, driveType, diskFree, captionWrites;
  for (int run = 0; run < g_runs; ++run) {
    double beforeWrite = Microseconds();
    WriteProperty(kMainWindowNumber, kTotalSpaceLabelNumber, kLabelCaption, kWholeValue, SlotFromText(shown.Get()));
    captionWrites.push_back(Microseconds() - beforeWrite);
    paintNow();

    wchar_t buffer[260];
    double start = Microseconds();
    GetLogicalDriveStringsW(260, buffer);
    double afterStrings = Microseconds();
    GetLogicalDrives();
    double afterLetters = Microseconds();
    GetDriveTypeW(chosenRoot);
    double afterType = Microseconds();
    FreeSpace(chosenRoot);
    double end = Microseconds();
    driveStrings.push_back(afterStrings - start);
    driveLetters.push_back(afterLetters - afterStrings);
    driveType.push_back(afterType - afterLetters);
    diskFree.push_back(end - afterType);
  }

  Summary tick = Summarise(ticks);
  Summary bare = Summarise(bares);
  std::printf("One monitoring tick (%d runs; chosen drive %lc:, %d drives listed, %d removable):\n", g_runs,
              chosenRoot[0], drives, removable);
  PrintRow("MonitorTick()", tick);
  PrintRow("floor: its system calls and caption writes", bare);
  std::printf("  ratio MonitorTick/floor: median %.3f, min %.3f; the program's own share: %.1f us (median)\n",
              tick.median / bare.median, tick.minimum / bare.minimum, tick.median - bare.median);
  std::printf("  ticks whose chosen drive answered after the %u ms bound: %d of %d\n", kVolumeWaitMs, late, g_runs);
  PrintRow("painting what the tick invalidated", Summarise(paints));
  std::printf("A volume call on the drive's worker, asked and answered (%zu runs):\n", workerSpace.size());
  PrintRow("disk space, on the worker", Summarise(workerSpace));
  PrintRow("disk space, made here", Summarise(directSpace));
  std::sort(workerSpace.begin(), workerSpace.end());
  std::printf("  disk space on the worker: 99th percentile %.1f us, longest %.1f us\n",
              workerSpace[workerSpace.size() * 99 / 100], workerSpace.back());
  Summary rebuild = Summarise(rebuilds);
  Summary scan = Summarise(scans);
  std::printf("Rebuilding both drive lists (%zu runs):\n", rebuilds.size());
  PrintRow("RebuildDriveLists()", rebuild);
  PrintRow("bare drive scan (strings, kinds, labels)", scan);
  std::printf("  ratio rebuild/scan: median %.2f\n", rebuild.median / scan.median);
  std::printf("Parts, one at a time:\n");
  PrintRow("GetLogicalDriveStringsW", Summarise(driveStrings));
  PrintRow("GetLogicalDrives", Summarise(driveLetters));
  PrintRow("GetDriveTypeW (chosen drive)", Summarise(driveType));
  PrintRow("GetDiskFreeSpaceExW (chosen drive)", Summarise(diskFree));
  PrintRow("one label caption write, same text", Summarise(captionWrites));
  std::fflush(stdout);
}

void CALLBACK MeasureOnce(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  Measure();
  EndProgram(0);
}

// Runs before the window is built, after the program's own start step; the
// timer fires once the loop runs.
void ArmMeasurement() {
  StartHook();
  SetTimer(nullptr, 0, 1, &MeasureOnce);
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // plain \n line ends on the Linux side
  if (argc > 1) g_runs = std::max(1, std::atoi(argv[1]));
  static Program program = DiskSpaceQueryProgram();
  program.startHook = &ArmMeasurement;
  Win32Platform platform(GetModuleHandleW(nullptr));
  RunProgram(platform, program);
}
