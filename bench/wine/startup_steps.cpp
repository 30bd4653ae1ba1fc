// The program's own start-up, step by step, with the real shell and platform:
// prints how long each step took, in milliseconds, on one line to stdout,
// then runs until the window is closed. Beside plain_window.exe --steps it
// shows where the program's start-up time goes.
//
//   startup_steps.exe
#include <windows.h>

#include <cstdio>

#include "clock.h"
#include "controls/drive_list.h"
#include "platform/volume_calls.h"
#include "platform/win32/win32_platform.h"
#include "shell/disk_space_query.h"
#include "shell/program.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  double start = Seconds();
  Win32Platform platform(instance);  // registers the window classes
  double classes = Seconds();
  const Program& program = DiskSpaceQueryProgram();
  Shell shell(platform, program);
  shell.PrepareProcess();
  RegisterConstantTexts(program.constantTexts, program.constantTextsSize);
  shell.LoadDescription();
  platform.ResetFloatingPoint();
  if (program.startHook != nullptr) program.startHook();
  double prepared = Seconds();
  // The calls of a drive scan on their own, one after another, for their
  // share of building the window (whose scan asks the drives all at once).
  DriveCatalog catalog;
  catalog.List(platform.LogicalDriveStrings());
  for (char letter : catalog.Letters()) {
    if (MakeVolumeCall(platform, letter, VolumeCall::Kind).kind == DRIVE_FIXED) {
      MakeVolumeCall(platform, letter, VolumeCall::Label);
    }
  }
  double scanned = Seconds();
  LoadWindow(program.startWindow);
  UpdateWindow(GetActiveWindow());
  double shown = Seconds();
  std::printf("classes %.2f prepare %.2f drives %.2f window %.2f total %.2f\n", (classes - start) * 1000,
              (prepared - classes) * 1000, (scanned - prepared) * 1000, (shown - scanned) * 1000,
              (shown - scanned + prepared - start) * 1000);
  std::fflush(stdout);
  shell.Shutdown(RunEventLoop());
}
