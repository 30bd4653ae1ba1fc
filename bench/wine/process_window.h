// The window of a program a benchmark has started.
#pragma once

#include <windows.h>

struct ProcessWindowSearch {
  DWORD processId;
  int controlId;  // a child the window must have; 0: any window
  HWND found;
};

inline BOOL CALLBACK CheckProcessWindow(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<ProcessWindowSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->processId && IsWindowVisible(window) &&
      (search->controlId == 0 || GetDlgItem(window, search->controlId) != nullptr)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// A visible top-level window of the process that has the child `controlId`
// (any, when 0), or null.
inline HWND VisibleWindowOf(DWORD processId, int controlId = 0) {
  ProcessWindowSearch search{processId, controlId, nullptr};
  EnumWindows(&CheckProcessWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}
