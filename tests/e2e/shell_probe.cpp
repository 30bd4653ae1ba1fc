// A program built on the real shell, the real Win32 platform and the real
// main window description, with its own handlers in place of the program's.
// The end-to-end driver starts it to see what the shell does in situations
// the program itself never gets into.
//
//   shell_probe fatal          the first tick raises a fatal error (a whole
//                              division by zero), as any failing operation would
//   shell_probe out-of-memory  the first tick asks operator new for more than
//                              the heap can give (probe::kTooMuch bytes), as any
//                              allocation that fails would
//   shell_probe icons REPORT   the first tick checks the main window's icons
//                              (sizes, shapes, 16 colours) from inside the
//                              process (another process cannot ask for them
//                              under Wine) and ends with 0 when they are
//                              right, 1 otherwise; what it found goes to the
//                              file REPORT
//   shell_probe error-mode REPORT
//                              the first tick checks that start-up has switched
//                              off the system's boxes for drives without a
//                              medium (SEM_FAILCRITICALERRORS and
//                              SEM_NOOPENFILEERRORBOX), which no other process
//                              can read under Wine; 0 when it has, 1 otherwise
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "monitor/text.h"
#include "platform/win32/win32_platform.h"
#include "probe_modes.h"
#include "shell/program.h"
#include "shell/window_description.h"

namespace {

std::wstring g_reportPath;

// A named callback: a lambda converts only to the default calling
// convention, which is not the system's on 32-bit Windows.
BOOL CALLBACK TakeUnownedTopLevelWindow(HWND window, LPARAM result) {
  if (GetParent(window) != nullptr || GetWindow(window, GW_OWNER) != nullptr) return TRUE;
  *reinterpret_cast<HWND*>(result) = window;
  return FALSE;
}

// The top-level window this thread made: the main window.
HWND OwnMainWindow() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), &TakeUnownedTopLevelWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> mask;  // the AND mask, one bit per pixel, rows padded to 32 bits
  std::vector<RGBQUAD> colours;     // one per pixel, bottom row first; empty for a monochrome icon
};

// Whether every pixel the mask leaves opaque has one of the 16 VGA colours
// of a 4-bit image (a 256-colour image of this icon shades its faces).
bool InSixteenColours(const IconImage& image) {
  static const COLORREF kVga[] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
                                  0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  if (image.colours.empty()) return false;
  const int maskRow = (image.width + 31) / 32 * 4;
  int opaque = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if ((image.mask[static_cast<std::size_t>(y * maskRow + x / 8)] >> (7 - x % 8)) & 1) continue;
      const RGBQUAD& pixel = image.colours[static_cast<std::size_t>(y * image.width + x)];
      COLORREF colour = RGB(pixel.rgbRed, pixel.rgbGreen, pixel.rgbBlue);
      bool vga = false;
      for (COLORREF allowed : kVga) vga = vga || colour == allowed;
      if (!vga) return false;
      ++opaque;
    }
  }
  return opaque > 0;
}

// Size and transparency mask of an icon; false when it is no icon.
bool Inspect(HICON icon, IconImage& image) {
  ICONINFO info{};
  if (icon == nullptr || !GetIconInfo(icon, &info)) return false;
  BITMAP colour{}, mask{};
  bool ok = GetObjectW(info.hbmMask, sizeof mask, &mask) == sizeof mask;
  if (ok && info.hbmColor != nullptr) {
    ok = GetObjectW(info.hbmColor, sizeof colour, &colour) == sizeof colour;
    image.width = colour.bmWidth;
    image.height = colour.bmHeight;
  } else if (ok) {
    // A monochrome icon keeps its image below its mask in one bitmap.
    image.width = mask.bmWidth;
    image.height = mask.bmHeight / 2;
  }
  if (ok) {
    struct {
      BITMAPINFOHEADER header;
      RGBQUAD colours[2];
    } format{};
    format.header.biSize = sizeof format.header;
    format.header.biWidth = image.width;
    format.header.biHeight = image.height;
    format.header.biPlanes = 1;
    format.header.biBitCount = 1;
    format.header.biCompression = BI_RGB;
    image.mask.assign(static_cast<std::size_t>((image.width + 31) / 32 * 4 * image.height), 0);
    HDC screen = GetDC(nullptr);
    ok = GetDIBits(screen, info.hbmMask, 0, static_cast<UINT>(image.height), image.mask.data(),
                   reinterpret_cast<BITMAPINFO*>(&format), DIB_RGB_COLORS) == image.height;
    if (ok && info.hbmColor != nullptr) {
      format.header.biBitCount = 32;
      image.colours.assign(static_cast<std::size_t>(image.width * image.height), RGBQUAD{});
      ok = GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(image.height), image.colours.data(),
                     reinterpret_cast<BITMAPINFO*>(&format), DIB_RGB_COLORS) == image.height;
    }
    ReleaseDC(nullptr, screen);
  }
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  return ok;
}

void Report(const std::string& text) {
  if (g_reportPath.empty()) return;
  if (FILE* file = _wfopen(g_reportPath.c_str(), L"a")) {
    std::fputs(text.c_str(), file);
    std::fclose(file);
  }
}

// One icon of the window: its size must be `size`, and its shape that of the
// program file's own icon in that size.
bool CheckIcon(HWND window, WPARAM which, const char* name, int size) {
  HICON icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, which, 0));
  IconImage shown;
  if (!Inspect(icon, shown)) {
    Report(std::string(name) + ": no icon\n");
    return false;
  }
  HICON own = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
  IconImage expected;
  bool haveOwn = Inspect(own, expected);
  if (own != nullptr) DestroyIcon(own);
  bool sixteenColours = InSixteenColours(shown);
  bool right = shown.width == size && shown.height == size && haveOwn && shown.mask == expected.mask && sixteenColours;
  char line[200];
  std::snprintf(line, sizeof line, "%s: %dx%d, %s the program icon's %dx%d shape, %s\n", name, shown.width,
                shown.height, haveOwn && shown.mask == expected.mask ? "has" : "lacks", size, size,
                sixteenColours ? "in 16 colours" : "not in the 16 colours of a 4-bit image");
  Report(line);
  return right;
}

void TickRaisingFatalError() { DivideWhole(1, {0}); }

// Kept, so that the allocation is made.
void* volatile g_block = nullptr;
void TickAskingTooMuch() { g_block = ::operator new(probe::kTooMuch); }

void TickCheckingIcons() {
  HWND window = OwnMainWindow();
  bool big = window != nullptr && CheckIcon(window, ICON_BIG, "large icon", 32);
  bool small = window != nullptr && CheckIcon(window, ICON_SMALL, "small icon", 16);
  if (window == nullptr) Report("no main window\n");
  EndProgram(big && small ? 0 : 1);
}

UINT g_errorModeBeforeStartUp = 0;

void TickCheckingErrorMode() {
  const UINT quiet = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;
  UINT mode = GetErrorMode();
  char line[200];
  std::snprintf(line, sizeof line, "error mode before start-up 0x%X, after 0x%X\n", g_errorModeBeforeStartUp, mode);
  Report(line);
  EndProgram((mode & quiet) == quiet ? 0 : 1);
}

void Nothing() {}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring mode = count > 1 ? arguments[1] : L"";
  if (count > 2) g_reportPath = arguments[2];
  LocalFree(arguments);

  Handler tick = nullptr;
  if (mode == L"fatal") tick = &TickRaisingFatalError;
  if (mode == L"out-of-memory") tick = &TickAskingTooMuch;
  if (mode == L"icons") tick = &TickCheckingIcons;
  if (mode == L"error-mode") tick = &TickCheckingErrorMode;
  g_errorModeBeforeStartUp = GetErrorMode();
  if (tick == nullptr) return 2;

  static Program program;
  program.description = &MainWindowDescription();
  program.startWindow = kMainWindowNumber;
  program.handlers = {{"MonitorTick", tick}, {"ToggleMonitoring", &Nothing}, {"FollowChosenDrive", &Nothing}};
  Win32Platform platform(instance);
  RunProgram(platform, program);
}
