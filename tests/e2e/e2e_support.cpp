/*
 * Lets an end-to-end test drive a Windows program from outside its process. Program starts it with
 * CreateProcessW and keeps its process and thread handles and ids, which the window searches,
 * Focus and ActiveWindow then use. Window and combo queries go through messages or system lookups
 * that work across processes, while PressKey, ClickAt and TurnWheel inject input with SendInput,
 * so it reaches whatever window is in the foreground. AskHost exchanges files with the host in the
 * folder named by DSQ_E2E_HOST, and MapDrive and UnmapDrive send requests to Wine's mount manager.
 * Most lookups report failure as a null handle, an empty string or false.
 */
#include "e2e_support.h"

#include <dbt.h>
#include <winioctl.h>

#include <cstdio>
#include <cstring>
#include <cwctype>

namespace e2e {

std::wstring EnvironmentVariable(const wchar_t* name) {
  // The first call, with no buffer, returns the size including the terminator; the second returns
  // the length without it. For "abc", needed is 4 and length is 3, so the string is resized to 3.
  // If the variable grew between the calls, length is not below needed and the result is empty.
  DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
  if (needed == 0) return std::wstring();
  std::wstring value(needed, L'\0');
  DWORD length = GetEnvironmentVariableW(name, &value[0], needed);
  value.resize(length < needed ? length : 0);
  return value;
}

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
  ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    // The condition is tested before the deadline, so even a zero time-out checks it once.
    if (condition()) return true;
    if (GetTickCount64() >= deadline) return false;
    // Windows of this process (a test may make one) answer while it waits.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(10);
  }
}

std::wstring WindowText(HWND window) {
  // Through WM_GETTEXT, which reaches another process's window.
  wchar_t text[512] = L"";
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                           &length)) {
    return L"<no answer>";
  }
  // length counts the characters copied, without the terminator; it is capped at 511 because the
  // buffer needs its last slot for the zero.
  return std::wstring(text, length < 512 ? length : 511);
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = L"";
  int length = GetClassNameW(window, name, 256);
  // GetClassNameW returns 0 on failure, which gives an empty name.
  return std::wstring(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

int ControlId(HWND window) { return GetDlgCtrlID(window); }

LONG_PTR Style(HWND window) { return GetWindowLongPtrW(window, GWL_STYLE); }

LONG_PTR ExtendedStyle(HWND window) { return GetWindowLongPtrW(window, GWL_EXSTYLE); }

RECT RectInParent(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  // The RECT is read as two POINTs, its top-left and bottom-right corners, so both are mapped.
  MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::vector<HWND> ChildrenTopDown(HWND parent) {
  std::vector<HWND> children;
  // GW_CHILD gives the topmost child, and GW_HWNDNEXT steps down to the next one until none is
  // left.
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

HWND ChildById(HWND parent, int id) {
  // Looked up by the system, not by walking the stacking order, which the
  // program may be rearranging at this moment.
  return GetDlgItem(parent, id);
}

std::vector<ComboItem> ComboItems(HWND combo) {
  std::vector<ComboItem> items;
  // CB_GETCOUNT returns CB_ERR (-1) on failure, so the loop then runs zero times.
  LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t text[256] = L"";
    LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    // The text is fetched only when it fits in 255 characters plus the zero; otherwise the item
    // keeps an empty text. A CB_ERR length is negative and is skipped too.
    if (length >= 0 && length < 256) {
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    }
    auto data = static_cast<std::uintptr_t>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
    items.push_back(ComboItem{text, data});
  }
  return items;
}

std::wstring ComboLetters(HWND combo) {
  std::wstring letters;
  // Each item value is cut down to one wchar_t, which is taken as the letter.
  for (const ComboItem& item : ComboItems(combo)) letters += static_cast<wchar_t>(item.data);
  return letters;
}

// The result is CB_ERR (-1) when nothing is selected.
int ComboSelection(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }

RECT ComboDroppedRect(HWND combo) {
  // The answer is in screen coordinates and has to be written across the
  // process boundary: Windows copies the rectangle back for this message.
  RECT rect{};
  SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&rect));
  MapWindowPoints(HWND_DESKTOP, GetParent(combo), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

Program::Program(const std::wstring& exe, const std::wstring& arguments, const std::wstring& directory) {
  // The path is quoted so that spaces in it keep it one argument. CreateProcessW may write into
  // the command line, so it gets the string's own buffer.
  std::wstring commandLine = L"\"" + exe + L"\"";
  if (!arguments.empty()) commandLine += L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // With the system's default error mode, as a program started from the desktop.
  if (CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE, nullptr,
                     directory.empty() ? nullptr : directory.c_str(), &startup, &info)) {
    process_ = info.hProcess;
    thread_ = info.hThread;
    processId_ = info.dwProcessId;
    threadId_ = info.dwThreadId;
  } else {
    // On failure the handles stay null, so started() is false and the destructor does nothing.
    std::fprintf(stderr, "cannot start %s: error %lu\n", Narrow(exe).c_str(), GetLastError());
  }
}

Program::~Program() {
  if (process_ == nullptr) return;
  if (Running()) {
    // The exit code 0xDEAD marks a forced end, and the wait gives the process up to 5 s to be gone
    // before its handles are closed.
    TerminateProcess(process_, 0xDEAD);
    WaitForSingleObject(process_, 5000);
  }
  CloseHandle(thread_);
  CloseHandle(process_);
}

namespace {

// Passed to CollectWindow through EnumWindows' LPARAM. The callers use aggregate initialisation,
// so the order of the fields matters.
struct WindowSearch {
  DWORD processId;
  const std::wstring* title;  // null: any title
  bool unownedOnly;
  std::vector<HWND> found;
  const std::wstring* className = nullptr;  // null: visible windows of any class
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<WindowSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->processId) return TRUE;
  // With a class name, the class alone decides and visibility is ignored; without one, only
  // visible windows pass.
  if (search->className != nullptr ? ClassOf(window) != *search->className : !IsWindowVisible(window)) return TRUE;
  if (search->unownedOnly && GetWindow(window, GW_OWNER) != nullptr) return TRUE;
  // The title is compared last because WindowText sends a message that can wait up to 5 s.
  if (search->title != nullptr && WindowText(window) != *search->title) return TRUE;
  search->found.push_back(window);
  return TRUE;
}

}  // namespace

std::vector<HWND> Program::TopLevelWindows(const std::wstring& title) const {
  WindowSearch search{processId_, &title, true, {}};
  EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> Program::VisibleTopLevelWindows() const {
  WindowSearch search{processId_, nullptr, false, {}};
  EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> Program::TopLevelWindowsOfClass(const std::wstring& className) const {
  WindowSearch search{processId_, nullptr, false, {}, &className};
  EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND Program::WaitForWindow(const std::wstring& title, int lastChildId, DWORD timeoutMs) const {
  HWND window = nullptr;
  // Visible or not: the controls exist (with their first texts) before the
  // window is shown, and the test may want them at once.
  WaitUntil(
      [&] {
        HWND candidate = nullptr;
        // FindWindowExW with a null parent searches the top-level windows for an exact title,
        // starting after `candidate`. It does not check visibility.
        while ((candidate = FindWindowExW(nullptr, candidate, nullptr, title.c_str())) != nullptr) {
          DWORD owner = 0;
          GetWindowThreadProcessId(candidate, &owner);
          if (owner == processId_ && ChildById(candidate, lastChildId) != nullptr) {
            window = candidate;
            return true;
          }
        }
        // Returning true once the process has ended stops the wait early; `window` then stays
        // null.
        return !Running();
      },
      timeoutMs);
  return window;
}

// A zero wait that times out means the process handle is not yet signalled, so the process still
// runs.
bool Program::Running() const { return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

bool Program::WaitForExit(DWORD timeoutMs, DWORD& exitCode) const {
  if (process_ == nullptr || WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) return false;
  return GetExitCodeProcess(process_, &exitCode) != 0;
}

HWND Program::Focus() const {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  // GetGUIThreadInfo is asked about the program's first thread, the one that CreateProcessW
  // started.
  return GetGUIThreadInfo(threadId_, &info) ? info.hwndFocus : nullptr;
}

HWND Program::ActiveWindow() const {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(threadId_, &info) ? info.hwndActive : nullptr;
}

namespace {

INPUT KeyInput(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  // Both the virtual key and its scan code are filled in.
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

INPUT MouseInput(DWORD flags, LONG x = 0, LONG y = 0) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = x;
  input.mi.dy = y;
  input.mi.dwFlags = flags;
  return input;
}

}  // namespace

void PressKey(WORD key, Modifiers modifiers) {
  std::vector<INPUT> inputs;
  // Modifiers go down before the key and come up after it, in reverse order, all in one SendInput
  // call so that they arrive as one sequence.
  if (modifiers.shift) inputs.push_back(KeyInput(VK_SHIFT, false));
  if (modifiers.alt) inputs.push_back(KeyInput(VK_MENU, false));
  inputs.push_back(KeyInput(key, false));
  inputs.push_back(KeyInput(key, true));
  if (modifiers.alt) inputs.push_back(KeyInput(VK_MENU, true));
  if (modifiers.shift) inputs.push_back(KeyInput(VK_SHIFT, true));
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void ClickOn(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  ClickAt(POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
}

void ClickAt(POINT point) {
  int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  // Absolute mouse coordinates span 0..65535 across the primary screen. With a width of 1920, x =
  // 960 gives 960 * 65535 / 1919 = 32784.
  LONG x = point.x * 65535 / (width - 1);
  LONG y = point.y * 65535 / (height - 1);
  // One at a time, with pauses as a hand makes them: a button released before
  // the window began to track the press (its close box does) is lost under load.
  INPUT inputs[] = {MouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, x, y), MouseInput(MOUSEEVENTF_LEFTDOWN),
                    MouseInput(MOUSEEVENTF_LEFTUP)};
  for (INPUT& input : inputs) {
    SendInput(1, &input, sizeof(INPUT));
    Sleep(60);
  }
}

void TurnWheel(HWND window, int notches) {
  RECT rect{};
  GetWindowRect(window, &rect);
  int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  // The middle of the window, scaled as in ClickAt; the pause lets the move take effect before the
  // wheel turns.
  INPUT move = MouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, (rect.left + rect.right) / 2 * 65535 / (width - 1),
                          (rect.top + rect.bottom) / 2 * 65535 / (height - 1));
  SendInput(1, &move, sizeof(INPUT));
  Sleep(60);
  INPUT wheel = MouseInput(MOUSEEVENTF_WHEEL);
  // WHEEL_DELTA is one notch (120), so -2 gives -240, stored as a DWORD and read back as signed.
  wheel.mi.mouseData = static_cast<DWORD>(notches * WHEEL_DELTA);
  SendInput(1, &wheel, sizeof(INPUT));
}

bool AskHost(const std::string& request, DWORD timeoutMs) {
  std::string reply;
  return AskHost(request, reply, timeoutMs);
}

bool AskHost(const std::string& request, std::string& reply, DWORD timeoutMs) {
  // The counter, together with the process id, gives each request its own file names:
  // <folder>\<pid>-<n>.
  static int counter = 0;
  reply.clear();
  std::wstring folder = EnvironmentVariable(L"DSQ_E2E_HOST");
  if (folder.empty()) return false;
  std::wstring base = folder + L"\\" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
  {
    // Written under another name first, so the host never reads half a request.
    FILE* partial = _wfopen((base + L".partial").c_str(), L"wb");
    if (partial == nullptr) return false;
    std::fprintf(partial, "%s\n", request.c_str());
    std::fclose(partial);
  }
  // The rename makes the request appear under its .request name only once it is complete.
  if (!MoveFileW((base + L".partial").c_str(), (base + L".request").c_str())) return false;
  std::wstring answer = base + L".done";
  // The host's answer counts as given once the .done file exists.
  if (!WaitUntil([&] { return GetFileAttributesW(answer.c_str()) != INVALID_FILE_ATTRIBUTES; }, timeoutMs)) {
    return false;
  }
  // The status on the first line, the reply (if any) on the second.
  char status[16] = "", line[256] = "";
  if (FILE* done = _wfopen(answer.c_str(), L"rb")) {
    std::fgets(status, sizeof status, done);
    // The reply is at most 255 characters, taken from the second line only.
    if (std::fgets(line, sizeof line, done) != nullptr) reply = line;
    std::fclose(done);
  }
  DeleteFileW(answer.c_str());
  while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.pop_back();
  // The status must start with "ok". If the .done file cannot be opened, status stays empty and
  // the result is false.
  return std::string(status).rfind("ok", 0) == 0;
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return std::string();
  // The first call measures the UTF-8 size and the second converts. With an explicit length, no
  // terminator is written.
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0], size, nullptr, nullptr);
  return narrow;
}

namespace {

// The request Wine's mount manager takes to define or remove a drive: this
// header, then the zero-ended UTF-8 Unix folder at mount_point_offset.
struct DefineDriveRequest {
  ULONG size;
  ULONG type;
  ULONG fs_type;
  DWORD serial;
  ULONGLONG unix_dev;
  WCHAR letter;
  USHORT mount_point_offset;
  USHORT device_offset;
  USHORT label_offset;
};
// The fields add up to 4+4+4+4+8+2+2+2+2 = 32 bytes with no padding; the build fails if the layout
// changes.
static_assert(sizeof(DefineDriveRequest) == 32, "the layout the mount manager reads");

constexpr DWORD kDefineUnixDrive = CTL_CODE('m', 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

bool DefineDrive(wchar_t letter, UINT kind, const std::string& unixFolder) {
  // The block holds the header plus the folder and its zero. An empty folder leaves the header
  // alone, which UnmapDrive uses to remove a drive.
  std::vector<char> block(sizeof(DefineDriveRequest) + (unixFolder.empty() ? 0 : unixFolder.size() + 1));
  DefineDriveRequest request{};
  request.size = static_cast<ULONG>(block.size());
  request.type = kind;
  request.letter = static_cast<WCHAR>(towlower(letter));
  if (!unixFolder.empty()) {
    // The folder starts right after the header; the device and label offsets stay zero.
    request.mount_point_offset = static_cast<USHORT>(sizeof request);
    std::memcpy(block.data() + sizeof request, unixFolder.c_str(), unixFolder.size() + 1);
  }
  // The header is copied in last, once every field is set.
  std::memcpy(block.data(), &request, sizeof request);
  HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (manager == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  BOOL done = DeviceIoControl(manager, kDefineUnixDrive, block.data(), static_cast<DWORD>(block.size()), nullptr, 0,
                              &returned, nullptr);
  CloseHandle(manager);
  return done != FALSE;
}

}  // namespace

bool MapDrive(wchar_t letter, UINT kind, const std::string& unixFolder) {
  // An empty folder would turn the call into a removal, so MapDrive refuses it.
  return !unixFolder.empty() && DefineDrive(letter, kind, unixFolder);
}

// DRIVE_NO_ROOT_DIR with no folder asks the mount manager to remove the letter.
bool UnmapDrive(wchar_t letter) { return DefineDrive(letter, DRIVE_NO_ROOT_DIR, std::string()); }

bool AnnounceVolume(HWND window, wchar_t letter, bool arrived) {
  DEV_BROADCAST_VOLUME volume{};
  volume.dbcv_size = sizeof volume;
  volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
  // One bit per letter from A: 'e' becomes 'E', which gives bit 4 (0x10).
  volume.dbcv_unitmask = 1u << (towupper(letter) - L'A');
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(window, WM_DEVICECHANGE, arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                             reinterpret_cast<LPARAM>(&volume), SMTO_ABORTIFHUNG, kEventTimeoutMs, &result) != 0;
}

}  // namespace e2e
