// This program: the main window description, its handlers, the handlers'
// constant texts, the start step (the monitor takes the disk-space answers)
// and the (empty) exit step.
#pragma once

#include "shell/program.h"

void StartHook();
void ExitHook();

const Program& DiskSpaceQueryProgram();
