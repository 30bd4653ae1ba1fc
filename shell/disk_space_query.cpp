/*
 * Describes the disk-space program to the shell: its main window, start window number, named
 * handlers, constant texts with their size, and its start and exit steps.
 */
#include "shell/disk_space_query.h"

#include "monitor/constant_texts.h"
#include "monitor/handlers.h"

void StartHook() { StartMonitor(); }

void ExitHook() {}

const Program& DiskSpaceQueryProgram() {
  // Built once, on the first call, and the same object is returned afterwards.
  static const Program program = [] {
    Program made;
    made.description = &MainWindowDescription();
    made.startWindow = kMainWindowNumber;
    made.handlers = {{"MonitorTick", &MonitorTick},
                     {"ToggleMonitoring", &ToggleMonitoring},
                     {"FollowChosenDrive", &FollowChosenDrive}};
    made.constantTexts = &kConstantTexts;
    made.constantTextsSize = sizeof kConstantTexts;
    made.startHook = &StartHook;
    made.exitHook = &ExitHook;
    return made;
  }();
  return program;
}
