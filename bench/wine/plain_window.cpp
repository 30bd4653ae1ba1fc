// The program's window built plainly, as the start-up benchmark's floor: the
// same eleven windows with the same classes, styles, texts, font and icons,
// both drive lists filled from one drive scan, the timer started, and
// nothing else (no window description, no property store, no event dispatch).
//
//   plain_window.exe           runs until closed
//   plain_window.exe --steps   also prints how long each start-up step took,
//                              in milliseconds, on one line to stdout
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "clock.h"

namespace {

// The main class name is the one window_tool.exe looks the window up by with FindWindowW.
const wchar_t kMainClass[] = L"DiskSpaceQuery.Window";
const wchar_t kLabelClass[] = L"DiskSpaceQuery.Label";
const wchar_t kTimerClass[] = L"DiskSpaceQuery.Timer";
// Both drive lists are created with this one style so they match; WS_TABSTOP is added to the fixed
// bits.
constexpr DWORD kComboStyle = 0x44200043 | WS_TABSTOP;  // as the drive selectors

// Only the invalid rectangle is filled with the button-face brush. WM_DESTROY posts the quit
// message with code 0, which ends the GetMessageW loop in WinMain.
LRESULT CALLBACK MainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      FillRect(dc, &paint.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Every message but WM_PAINT goes to DefWindowProcW, which stores the text set at creation, so
// painting reads it back with GetWindowTextW.
LRESULT CALLBACK LabelProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc, &paint.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
  // Longer texts are cut: at most 63 characters plus the terminator are copied, and length counts
  // only what was copied.
  wchar_t text[64];
  int length = GetWindowTextW(window, text, 64);
  // The stock GUI font is selected on each paint and the previous object put back before EndPaint.
  HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  // DT_SINGLELINE with DT_VCENTER centres the text vertically in the client area; DT_NOCLIP lets
  // it run past the edge.
  DrawTextW(dc, text, length, &client, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
  SelectObject(dc, previous);
  EndPaint(window, &paint);
  return 0;
}

// With no background brush in the class, each window procedure paints its own background.
void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HINSTANCE instance) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.lpszClassName = name;
  RegisterClassExW(&windowClass);
}

// The control id travels in the HMENU argument; the font is set with FALSE, so nothing is redrawn
// yet.
HWND Child(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int id, int left, int top,
           int width, int height) {
  HWND child = CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, left, top, width, height, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  return child;
}

// One scan of the drives fills both lists: every drive in one, the removable ones in the other.
void FillDriveLists(HWND allDrives, HWND removableDrives) {
  // The roots come as zero-ended strings one after another, ended by an empty one, e.g. "C:\" then
  // "D:\"; the loop steps past each string and its zero.
  wchar_t roots[260] = L"";
  GetLogicalDriveStringsW(260, roots);
  wchar_t current[MAX_PATH] = L"";
  // Only the drive letter of the current directory is used, to select that drive in each list it
  // lands in.
  GetCurrentDirectoryW(MAX_PATH, current);
  for (const wchar_t* root = roots; *root != L'\0'; root += wcslen(root) + 1) {
    UINT kind = GetDriveTypeW(root);
    std::wstring text = std::wstring(1, root[0]) + L":";
    if (kind == DRIVE_FIXED) {
      text += L" （硬盘）";
      wchar_t label[MAX_PATH + 1] = L"";
      // A label is added only when the volume query succeeds and the label is not empty.
      if (GetVolumeInformationW(root, label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0) && *label) {
        text += std::wstring(L" ") + label;
      }
    } else if (kind == DRIVE_REMOTE) {
      text += L" （网络驱动器）";
    } else if (kind == DRIVE_CDROM) {
      text += L" （光驱）";
    } else if (kind == DRIVE_RAMDISK) {
      text += L" （内存虚拟驱动器）";
    }
    // Every drive goes into allDrives; a removable one also goes into removableDrives, and for
    // other kinds the null second entry is skipped.
    for (HWND list : {allDrives, kind == DRIVE_REMOVABLE ? removableDrives : nullptr}) {
      if (list == nullptr) continue;
      LRESULT index = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
      // The letter is kept as item data, so input_latency.exe can find a drive by CB_GETITEMDATA
      // whatever the item's text.
      SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(index), root[0]);
      if (root[0] == current[0]) SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  const bool printSteps = std::strstr(commandLine, "--steps") != nullptr;
  // Each step's time stamp; printed figures are neighbouring differences times 1000, e.g. 0.1234 s
  // to 0.1301 s prints 6.70.
  double steps[5];
  double start = Seconds();

  RegisterWindowClass(kMainClass, &MainProcedure, instance);
  RegisterWindowClass(kLabelClass, &LabelProcedure, instance);
  RegisterWindowClass(kTimerClass, &DefWindowProcW, instance);
  steps[0] = Seconds();

  // Centres the 255 by 215 window: on a 1920-pixel-wide screen x is (1920 - 255) / 2 = 832.
  int x = (GetSystemMetrics(SM_CXSCREEN) - 255) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - 215) / 2;
  HWND window =
      CreateWindowExW(0, kMainClass, L"硬盘空间查询", WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, x, y,
                      255, 215, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  SendMessageW(window, WM_SETICON, ICON_BIG,
               reinterpret_cast<LPARAM>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0)));
  SendMessageW(window, WM_SETICON, ICON_SMALL,
               reinterpret_cast<LPARAM>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 16, 16, 0)));
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  steps[1] = Seconds();

  // The program's controls, from the bottom of the stacking order up.
  HWND timer = CreateWindowExW(0, kTimerClass, L"", WS_CHILD, 56, 136, 96, 80, window, reinterpret_cast<HMENU>(100),
                               instance, nullptr);
  // With no callback, the ticks arrive as WM_TIMER at the timer window, whose procedure is
  // DefWindowProcW.
  SetTimer(timer, 1000, 1000, nullptr);
  // Ids 140 and 170 are the ones input_latency.exe looks up, 190 the button window_tool.exe
  // clicks.
  Child(window, kLabelClass, L"u盘是否插入", WS_CLIPSIBLINGS, 110, 7, 75, 88, 24);
  Child(window, kLabelClass, L"检测中ing", WS_CLIPSIBLINGS, 120, 95, 75, 88, 24);
  Child(window, kLabelClass, L"本机全部分区：", WS_CLIPSIBLINGS, 130, -1, 99, 88, 24);
  HWND allDrives = Child(window, L"COMBOBOX", L"", kComboStyle, 140, 95, 107, 88, 80);
  Child(window, kLabelClass, L"分区全部空间", WS_CLIPSIBLINGS, 150, 7, 123, 88, 24);
  Child(window, kLabelClass, L"分区剩余空间", WS_CLIPSIBLINGS, 160, 7, 147, 88, 24);
  Child(window, kLabelClass, L"检测中ing", WS_CLIPSIBLINGS, 170, 95, 123, 249, 24);
  Child(window, kLabelClass, L"检测中ing", WS_CLIPSIBLINGS, 180, 95, 147, 249, 24);
  Child(window, L"BUTTON", L"停止监控", WS_TABSTOP | BS_PUSHBUTTON, 190, 72, 16, 88, 24);
  // Made without Child, so it lacks the WS_CHILD | WS_VISIBLE Child adds; its font is then set by
  // hand.
  HWND removableDrives = CreateWindowExW(0, L"COMBOBOX", L"", kComboStyle, 56, 48, 104, 80, window,
                                         reinterpret_cast<HMENU>(200), instance, nullptr);
  SendMessageW(removableDrives, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  steps[2] = Seconds();

  FillDriveLists(allDrives, removableDrives);
  steps[3] = Seconds();

  ShowWindow(window, SW_SHOW);
  SetFocus(allDrives);
  // UpdateWindow paints at once, so the shown step includes the first paint.
  UpdateWindow(window);
  steps[4] = Seconds();

  if (printSteps) {
    std::printf("classes %.2f window %.2f controls %.2f drives %.2f shown %.2f total %.2f\n", (steps[0] - start) * 1000,
                (steps[1] - steps[0]) * 1000, (steps[2] - steps[1]) * 1000, (steps[3] - steps[2]) * 1000,
                (steps[4] - steps[3]) * 1000, (steps[4] - start) * 1000);
    std::fflush(stdout);
  }
  MSG message;
  // GetMessageW gives 0 on WM_QUIT and -1 on error; both end the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
