// Finds the program's window from outside and works its button, for the
// idle-cost measurement; maps drives for the memory measurement.
//
//   window_tool.exe wait            waits (up to 60 s) until the window is visible
//   window_tool.exe stop            clicks the monitoring button if it reads 停止监控
//   window_tool.exe close           sends WM_CLOSE and waits (up to 10 s) for the program to end
//   window_tool.exe map LETTERS FOLDER   maps each drive letter to the Unix FOLDER as a fixed disk,
//                                   live, through Wine's mount manager
//   window_tool.exe unmap LETTERS   removes those drives
#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#include <winioctl.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

const wchar_t kWindowClass[] = L"DiskSpaceQuery.Window";
constexpr int kMonitorButtonId = 190;
const wchar_t kStopCaption[] = L"\x505C\x6B62\x76D1\x63A7";   // 停止监控: monitoring runs
const wchar_t kStartCaption[] = L"\x5F00\x542F\x76D1\x63A7";  // 开启监控: monitoring stopped

HWND ProgramWindow() {
  HWND window = FindWindowW(kWindowClass, nullptr);
  return window != nullptr && IsWindowVisible(window) ? window : nullptr;
}

bool CaptionIs(HWND button, const wchar_t* expected) {
  wchar_t caption[64] = L"";
  DWORD_PTR length = 0;
  SendMessageTimeoutW(button, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(caption), SMTO_ABORTIFHUNG, 5000, &length);
  return std::wcscmp(caption, expected) == 0;
}

int Wait() {
  for (int waited = 0; waited < 60000; waited += 10) {
    if (ProgramWindow() != nullptr) return 0;
    Sleep(10);
  }
  std::fprintf(stderr, "the program's window did not show\n");
  return 1;
}

int Stop() {
  HWND window = ProgramWindow();
  HWND button = window != nullptr ? GetDlgItem(window, kMonitorButtonId) : nullptr;
  if (button == nullptr) {
    std::fprintf(stderr, "no monitoring button\n");
    return 1;
  }
  if (!CaptionIs(button, kStopCaption)) {
    std::fprintf(stderr, "the button does not offer to stop monitoring\n");
    return 1;
  }
  DWORD_PTR result = 0;
  SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
  if (!CaptionIs(button, kStartCaption)) {
    // The button's own click did not arrive: post the notification it sends.
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(kMonitorButtonId, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    Sleep(200);
  }
  if (!CaptionIs(button, kStartCaption)) {
    std::fprintf(stderr, "monitoring did not stop\n");
    return 1;
  }
  std::printf("monitoring stopped: the button now offers to start it\n");
  return 0;
}

int Close() {
  HWND window = ProgramWindow();
  if (window == nullptr) return 1;
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
  PostMessageW(window, WM_CLOSE, 0, 0);
  DWORD waited = process != nullptr ? WaitForSingleObject(process, 10000) : WAIT_FAILED;
  if (process != nullptr) CloseHandle(process);
  return waited == WAIT_OBJECT_0 ? 0 : 1;
}

// The request Wine's mount manager takes to define or remove a drive: this
// header, then the zero-ended UTF-8 Unix folder at mountPointOffset.
struct DefineDriveRequest {
  ULONG size;
  ULONG type;
  ULONG fsType;
  DWORD serial;
  ULONGLONG unixDevice;
  WCHAR letter;
  USHORT mountPointOffset;
  USHORT deviceOffset;
  USHORT labelOffset;
};
static_assert(sizeof(DefineDriveRequest) == 32, "the layout the mount manager reads");

// Maps (kind DRIVE_FIXED, with a folder) or removes (DRIVE_NO_ROOT_DIR, none) each drive of `letters`.
int DefineDrives(const char* letters, UINT kind, const char* folder) {
  const DWORD kDefineUnixDrive = CTL_CODE('m', 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
  HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (manager == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "no mount manager\n");
    return 1;
  }
  const std::size_t folderSize = folder != nullptr ? std::strlen(folder) + 1 : 0;
  int failed = 0;
  for (const char* letter = letters; *letter != '\0'; ++letter) {
    std::vector<char> block(sizeof(DefineDriveRequest) + folderSize);
    DefineDriveRequest request{};
    request.size = static_cast<ULONG>(block.size());
    request.type = kind;
    request.letter = static_cast<WCHAR>(*letter | 0x20);
    if (folder != nullptr) {
      request.mountPointOffset = static_cast<USHORT>(sizeof request);
      std::memcpy(block.data() + sizeof request, folder, folderSize);
    }
    std::memcpy(block.data(), &request, sizeof request);
    DWORD returned = 0;
    if (!DeviceIoControl(manager, kDefineUnixDrive, block.data(), static_cast<DWORD>(block.size()), nullptr, 0,
                         &returned, nullptr)) {
      std::fprintf(stderr, "drive %c: not %s\n", *letter, folder != nullptr ? "mapped" : "removed");
      ++failed;
    }
  }
  CloseHandle(manager);
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // plain \n line ends on the Linux side
  if (argc == 2 && std::strcmp(argv[1], "wait") == 0) return Wait();
  if (argc == 2 && std::strcmp(argv[1], "stop") == 0) return Stop();
  if (argc == 2 && std::strcmp(argv[1], "close") == 0) return Close();
  if (argc == 4 && std::strcmp(argv[1], "map") == 0) return DefineDrives(argv[2], DRIVE_FIXED, argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "unmap") == 0) return DefineDrives(argv[2], DRIVE_NO_ROOT_DIR, nullptr);
  std::fprintf(stderr, "usage: window_tool.exe wait|stop|close | map LETTERS FOLDER | unmap LETTERS\n");
  return 2;
}
