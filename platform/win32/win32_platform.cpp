/*
 * Puts the portable platform interface on Win32: windows and controls, painting, fonts and
 * brushes, drive and volume queries, and the message loop, each converting between portable values
 * and the system's handles and text. Windows of the program's own classes reach OwnWindowProcedure
 * from their first message. System BUTTON and COMBOBOX controls, and the parts inside a combo box,
 * are subclassed after creation so that SystemWindowProcedure and PartWindowProcedure see their
 * messages. Every window procedure pushes a Handling onto the shared instance_, and a lifetime
 * message is checked against that origin and the creating_ and destroying_ depths before windows_,
 * comboParts_ or partProcedures_ change. Volume calls run on drive workers that post to a
 * message-only answer window, and TakeVolumeAnswer copies their findings out.
 */
#include "platform/win32/win32_platform.h"

#include <dbt.h>
#include <float.h>

#include <cstdlib>
#include <vector>

#include "platform/drive_workers.h"
#include "platform/icon_directory.h"
#include "platform/volume_calls.h"
#include "platform/win32/code_page.h"
#include "platform/win32/win32_sync.h"

// The values portable code decides with are the system's own.
static_assert(win32::kChild == WS_CHILD && win32::kVisible == WS_VISIBLE && win32::kDisabled == WS_DISABLED &&
                  win32::kClipSiblings == WS_CLIPSIBLINGS && win32::kClipChildren == WS_CLIPCHILDREN &&
                  win32::kCaption == WS_CAPTION && win32::kVScroll == WS_VSCROLL && win32::kSysMenu == WS_SYSMENU &&
                  win32::kThickFrame == WS_THICKFRAME && win32::kMinimizeBox == WS_MINIMIZEBOX &&
                  win32::kMaximizeBox == WS_MAXIMIZEBOX && win32::kTabStop == WS_TABSTOP,
              "window styles");
static_assert(win32::kPushButton == BS_PUSHBUTTON && win32::kDefPushButton == BS_DEFPUSHBUTTON &&
                  win32::kButtonIcon == BS_ICON && win32::kButtonBitmap == BS_BITMAP &&
                  win32::kButtonLeft == BS_LEFT && win32::kButtonRight == BS_RIGHT &&
                  win32::kButtonCenter == BS_CENTER && win32::kButtonTop == BS_TOP &&
                  win32::kButtonBottom == BS_BOTTOM && win32::kButtonVCenter == BS_VCENTER &&
                  win32::kButtonMultiline == BS_MULTILINE,
              "button styles");
static_assert(win32::kButtonClicked == BN_CLICKED && win32::kComboSelChange == CBN_SELCHANGE &&
                  win32::kComboSetFocus == CBN_SETFOCUS && win32::kComboKillFocus == CBN_KILLFOCUS &&
                  win32::kComboSelEndOk == CBN_SELENDOK && win32::kComboDropDown == CBN_DROPDOWN &&
                  win32::kComboCloseUp == CBN_CLOSEUP,
              "notifications");
// The two header sizes are checked as well, because the device-change handling passes the header's
// own size to portable code to judge.
static_assert(win32::kDeviceArrival == DBT_DEVICEARRIVAL && win32::kDeviceRemoveComplete == DBT_DEVICEREMOVECOMPLETE &&
                  win32::kDeviceKindVolume == DBT_DEVTYP_VOLUME &&
                  win32::kDeviceHeaderSize == sizeof(DEV_BROADCAST_HDR) &&
                  win32::kVolumeHeaderSize == sizeof(DEV_BROADCAST_VOLUME),
              "device announcements");
static_assert(win32::kDriveUnknown == DRIVE_UNKNOWN && win32::kDriveNoRootDir == DRIVE_NO_ROOT_DIR &&
                  win32::kDriveRemovable == DRIVE_REMOVABLE && win32::kDriveFixed == DRIVE_FIXED &&
                  win32::kDriveRemote == DRIVE_REMOTE && win32::kDriveCdrom == DRIVE_CDROM &&
                  win32::kDriveRamdisk == DRIVE_RAMDISK,
              "drive kinds");
static_assert(win32::kTextCenter == DT_CENTER && win32::kTextRight == DT_RIGHT && win32::kTextVCenter == DT_VCENTER &&
                  win32::kTextBottom == DT_BOTTOM && win32::kTextWordBreak == DT_WORDBREAK &&
                  win32::kTextSingleLine == DT_SINGLELINE && win32::kTextNoClip == DT_NOCLIP,
              "text formats");
static_assert(win32::kKeyTab == VK_TAB && win32::kKeyReturn == VK_RETURN && win32::kKeyEscape == VK_ESCAPE,
              "keys");
static_assert(win32::kColourButtonFace == COLOR_BTNFACE && win32::kDefaultCharset == DEFAULT_CHARSET &&
                  win32::kOutDefaultPrecision == OUT_DEFAULT_PRECIS &&
                  win32::kClipDefaultPrecision == CLIP_DEFAULT_PRECIS && win32::kProofQuality == PROOF_QUALITY &&
                  win32::kDefaultPitch == DEFAULT_PITCH,
              "colours and fonts");

namespace {

// The three class names registered by RegisterClasses and chosen by MakeWindow for the Main, Label
// and Timer kinds; the timer class also serves the message-only answer window that HaveWorkers
// makes.
const wchar_t kMainClass[] = L"DiskSpaceQuery.Window";
const wchar_t kLabelClass[] = L"DiskSpaceQuery.Label";
const wchar_t kTimerClass[] = L"DiskSpaceQuery.Timer";
// The resource id of the icon group that LoadProgramIcon searches.
constexpr int kProgramIconId = 1;
// Posted by PostWake; the window's owner hears it as OnWake.
constexpr UINT kWakeMessage = WM_APP + 1;
// Posted by a drive worker to the answer window, with its letter.
constexpr UINT kVolumeAnswerMessage = WM_APP + 2;

// Portable and system handles are converted only by these casts, so each portable handle is the
// system's handle under another type.
HWND Hwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }
WindowHandle Handle(HWND window) { return reinterpret_cast<WindowHandle>(window); }
HGDIOBJ GdiObject(GdiHandle object) { return reinterpret_cast<HGDIOBJ>(object); }
GdiHandle Gdi(HGDIOBJ object) { return reinterpret_cast<GdiHandle>(object); }

// A root such as "C:\\" in UTF-16, in fixed storage.
struct WideRoot {
  // Copies at most three bytes and widens each one through unsigned char, so a byte above 0x7F
  // keeps its value instead of turning negative. A longer root is cut to its first three
  // characters, and the terminator always fits in the fourth slot. Example: "D:\\" gives L"D:\\"
  // with i ending at 3.
  explicit WideRoot(const char* root) {
    int i = 0;
    for (; i < 3 && root[i] != '\0'; ++i) text[i] = static_cast<wchar_t>(static_cast<unsigned char>(root[i]));
    text[i] = L'\0';
  }
  wchar_t text[4] = {};
};

// The calls that touch a volume. They take nothing from the heap and touch no
// window, so that the drive workers may make them.
DiskQueryOutcome ExtendedDiskQuery(const wchar_t* root, DiskBytes& figures) {
  // Looked up at every call, as systems without it answer through the older query.
  using ExtendedQuery = BOOL(WINAPI*)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  // A missing export gives Unavailable, which the Space call takes as the cue to fall back to the
  // cluster query; an export that exists but fails gives Failed, and then there is no fallback.
  FARPROC found = kernel != nullptr ? GetProcAddress(kernel, "GetDiskFreeSpaceExW") : nullptr;
  if (found == nullptr) return DiskQueryOutcome::Unavailable;
  ExtendedQuery query = reinterpret_cast<ExtendedQuery>(reinterpret_cast<void (*)()>(found));
  ULARGE_INTEGER freeToCaller{}, total{}, totalFree{};
  // figures is written only after a successful query, so after Failed or Unavailable the caller's
  // old values stay as they were.
  if (!query(root, &freeToCaller, &total, &totalFree)) return DiskQueryOutcome::Failed;
  figures.freeToCaller = freeToCaller.QuadPart;
  figures.total = total.QuadPart;
  figures.totalFree = totalFree.QuadPart;
  return DiskQueryOutcome::Answered;
}

// The older query reports clusters instead of bytes. Example: 8 sectors per cluster and 512 bytes
// per sector make a 4096-byte cluster. figures is left untouched when the call fails.
bool ClusterDiskQuery(const wchar_t* root, DiskClusters& figures) {
  DWORD sectors = 0, bytes = 0, freeClusters = 0, totalClusters = 0;
  if (!GetDiskFreeSpaceW(root, &sectors, &bytes, &freeClusters, &totalClusters)) return false;
  figures.sectorsPerCluster = sectors;
  figures.bytesPerSector = bytes;
  figures.freeClusters = freeClusters;
  figures.totalClusters = totalClusters;
  return true;
}

using VolumeName = wchar_t[MAX_PATH + 1];

// The buffer length passed is the full MAX_PATH + 1 of VolumeName; the serial number, the file
// system name and the flags are not asked for.
bool ReadVolumeLabel(const wchar_t* root, VolumeName& name) {
  return GetVolumeInformationW(root, name, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0) != 0;
}

// Keeps an object selected into a device context for one scope.
class ScopedSelectObject {
 public:
  // SelectObject returns the object it replaced, and the destructor selects that object back, so
  // the caller's font is no longer selected once the scope ends.
  ScopedSelectObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ScopedSelectObject(const ScopedSelectObject&) = delete;
  ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;
  ~ScopedSelectObject() { SelectObject(dc_, previous_); }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// The screen's device context for one scope.
class ScopedScreenDc {
 public:
  // GetDC(nullptr) can fail, so Get may return null and callers check it; the destructor releases
  // only a DC it actually got.
  ScopedScreenDc() : dc_(GetDC(nullptr)) {}
  ScopedScreenDc(const ScopedScreenDc&) = delete;
  ScopedScreenDc& operator=(const ScopedScreenDc&) = delete;
  ~ScopedScreenDc() {
    if (dc_ != nullptr) ReleaseDC(nullptr, dc_);
  }
  HDC Get() const { return dc_; }

 private:
  HDC dc_;
};

// One WM_PAINT: BeginPaint on entry, EndPaint on every way out.
class PaintCanvas : public Canvas {
 public:
  // BeginPaint validates the update region, so exactly one canvas is made for each WM_PAINT; the
  // client rectangle is read in client coordinates.
  explicit PaintCanvas(HWND window) : window_(window) {
    dc_ = BeginPaint(window_, &paint_);
    GetClientRect(window_, &client_);
  }
  PaintCanvas(const PaintCanvas&) = delete;
  PaintCanvas& operator=(const PaintCanvas&) = delete;
  ~PaintCanvas() override { EndPaint(window_, &paint_); }

  // False when BeginPaint gave no DC or the update rectangle is empty, which lets the owner skip
  // drawing.
  bool HasAreaToPaint() const override { return dc_ != nullptr && !IsRectEmpty(&paint_.rcPaint); }
  Rect ClientRect() const override { return Rect{client_.left, client_.top, client_.right, client_.bottom}; }

  void FillArea(Colour colour) override {
    // The DC brush is a solid brush that needs no creating or freeing.
    SetDCBrushColor(dc_, colour);
    // Only the update rectangle is filled, because drawing in a BeginPaint DC is clipped to the
    // update region anyway.
    FillRect(dc_, &paint_.rcPaint, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  }

  void DrawTextIn(const std::string& text, const Rect& bounds, unsigned format, GdiHandle font,
                  Colour colour) override {
    // The font is selected only for this call. TRANSPARENT leaves whatever was filled beneath the
    // glyphs.
    ScopedSelectObject selected(dc_, GdiObject(font));
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, colour);
    RECT area{bounds.left, bounds.top, bounds.right, bounds.bottom};
    // The GBK bytes become UTF-16, and the explicit length means DrawTextW does not depend on a
    // terminator.
    std::wstring wide = WideFromGbk(text);
    DrawTextW(dc_, wide.c_str(), static_cast<int>(wide.size()), &area, format);
  }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
  RECT client_{};
  HDC dc_ = nullptr;
};

// An icon of the program's main icon resource in the given size and colour depth.
HICON LoadProgramIcon(HINSTANCE module, int size, int bitCount) {
  // Reads the group's icon directory, has IconResourceId pick the entry that matches size and bit
  // count, then loads that single image. Any step that finds nothing returns null instead of an
  // icon of another size.
  HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(kProgramIconId), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  HGLOBAL groupData = group != nullptr ? LoadResource(module, group) : nullptr;
  const void* directory = groupData != nullptr ? LockResource(groupData) : nullptr;
  if (directory == nullptr) return nullptr;
  int id = IconResourceId(static_cast<const unsigned char*>(directory), SizeofResource(module, group), size, size,
                          bitCount);
  // A negative id means no directory entry matched, and the image lookup is skipped.
  HRSRC image = id >= 0 ? FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3)) : nullptr;  // RT_ICON
  HGLOBAL imageData = image != nullptr ? LoadResource(module, image) : nullptr;
  void* bits = imageData != nullptr ? LockResource(imageData) : nullptr;
  if (bits == nullptr) return nullptr;
  // The icon is newly made, and SetProgramIcons hands it to an OwnedIcon.
  return CreateIconFromResourceEx(static_cast<PBYTE>(bits), SizeofResource(module, image), TRUE, 0x00030000, size,
                                  size, LR_DEFAULTCOLOR);
}

// Maps the four window lifetime messages to portable values for BelievesLifetimeMessage; for any
// other message it returns false and does not write lifetime.
bool AsLifetimeMessage(UINT message, LifetimeMessage& lifetime) {
  switch (message) {
    case WM_NCCREATE:
      lifetime = LifetimeMessage::NonClientCreate;
      return true;
    case WM_CREATE:
      lifetime = LifetimeMessage::Create;
      return true;
    case WM_DESTROY:
      lifetime = LifetimeMessage::Destroy;
      return true;
    case WM_NCDESTROY:
      lifetime = LifetimeMessage::NonClientDestroy;
      return true;
    default:
      return false;
  }
}

// The drive workers' host: the volume calls and their announcement on top of
// the system's locks and threads. What a call found is plain data, copied whole.
struct DriveHost : Win32Sync {
  // Copied whole from a worker to the taker. The label is a fixed array so that a worker allocates
  // nothing; it becomes a string only in TakeVolumeAnswer.
  struct Found {
    DiskQueryOutcome outcome = DiskQueryOutcome::Failed;
    DiskBytes bytes;
    bool clustersAnswered = false;
    DiskClusters clusters;
    UINT kind = 0;
    bool labelRead = false;
    VolumeName label = {};
  };

  // Runs on a worker thread. Example: letter 'E' builds "E:\\". For Space, the cluster query runs
  // only when the extended query is Unavailable, not when it failed, so clustersAnswered stays
  // false after a plain failure.
  static void Call(char letter, VolumeCall call, Found& found) {
    const char root[] = {letter, ':', '\\', '\0'};
    const WideRoot wide(root);
    switch (call) {
      case VolumeCall::Space:
        found.outcome = ExtendedDiskQuery(wide.text, found.bytes);
        found.clustersAnswered =
            found.outcome == DiskQueryOutcome::Unavailable && ClusterDiskQuery(wide.text, found.clusters);
        break;
      case VolumeCall::Kind:
        found.kind = GetDriveTypeW(wide.text);
        break;
      case VolumeCall::Label:
        found.labelRead = ReadVolumeLabel(wide.text, found.label);
        break;
    }
  }

  // An answer nobody waited for: the letter goes to the answer window.
  void Announce(char letter) const {
    // The letter travels in wParam as an unsigned byte from 0 to 255, which OwnWindowProcedure
    // checks before treating it as a letter.
    PostMessageW(answerWindow, kVolumeAnswerMessage, static_cast<unsigned char>(letter), 0);
  }

  // Set by HaveWorkers before the workers are made, and read by Announce from worker threads.
  HWND answerWindow = nullptr;
};

}  // namespace

// One of the platform's window procedures at work on a message, for as long
// as it handles it. A message sent from another thread or process shows as
// such (InSendMessageEx) to everything handled inside it too, the messages the
// program sends itself meanwhile included: only the outermost one came from
// elsewhere.
class Win32Platform::Handling {
 public:
  // fromOtherThread_ reads InSendMessageEx on entry. posted is true only for the outermost
  // handling, and only when the loop is dispatching this very window and message; a message sent
  // while a posted one is handled finds outer_ set and so counts as not posted.
  Handling(Win32Platform& platform, HWND window, UINT message)
      : platform_(platform),
        outer_(platform.handling_),
        fromOtherThread_((InSendMessageEx(nullptr) & (ISMEX_SEND | ISMEX_NOTIFY | ISMEX_CALLBACK)) != 0) {
    // The loop hands a posted message to the window procedure itself.
    origin_.posted =
        outer_ == nullptr && platform.dispatching_.window == window && platform.dispatching_.message == message;
    // Example: a message sent from another thread sets fromElsewhere. A message the handler then
    // sends to itself still reports ISMEX_SEND, but outer_->fromOtherThread_ is already true, so
    // it is not counted as from elsewhere.
    origin_.fromElsewhere = fromOtherThread_ && (outer_ == nullptr || !outer_->fromOtherThread_);
    platform.handling_ = this;
  }
  Handling(const Handling&) = delete;
  Handling& operator=(const Handling&) = delete;
  // Puts the outer handling back, so handlings end in the reverse order they began, which
  // scope-bound objects guarantee.
  ~Handling() { platform_.handling_ = outer_; }

  const MessageOrigin& origin() const { return origin_; }

 private:
  Win32Platform& platform_;
  Handling* outer_;
  bool fromOtherThread_;
  MessageOrigin origin_;
};

// Counts the window creations or destructions the platform itself has in progress.
// BelievesLifetime can then take the lifetime messages they cause as genuine. The count rises on
// construction and falls on every exit, including nested calls.
class Win32Platform::OwnLifetimeCall {
 public:
  explicit OwnLifetimeCall(int& depth) : depth_(depth) { ++depth_; }
  OwnLifetimeCall(const OwnLifetimeCall&) = delete;
  OwnLifetimeCall& operator=(const OwnLifetimeCall&) = delete;
  ~OwnLifetimeCall() { --depth_; }

 private:
  int& depth_;
};

// The single platform that the static window procedures reach. The constructor sets it and the
// destructor clears it, and the procedures use it without a null check.
Win32Platform* Win32Platform::instance_ = nullptr;

// The message is registered, so its number is the same in every process that registers the same
// name; MainWindowMessage answers it with the live GDI object count.
Win32Platform::Win32Platform(HINSTANCE module)
    : module_(module), liveGdiObjectsMessage_(RegisterWindowMessageW(kLiveGdiObjectsMessage)) {
  instance_ = this;
  RegisterClasses();
}

Win32Platform::~Win32Platform() {
  // The workers stay: one may be stuck in a call that still writes to its answer.
  if (answerWindow_ != nullptr) ::DestroyWindow(answerWindow_);
  instance_ = nullptr;
}

void Win32Platform::RegisterClasses() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  // All three classes share OwnWindowProcedure and differ only in style, name and background.
  windowClass.lpfnWndProc = &Win32Platform::OwnWindowProcedure;
  windowClass.hInstance = module_;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  // No background brushes: the windows paint every pixel themselves, so
  // nothing is erased to another colour first.
  windowClass.style = CS_DBLCLKS;
  windowClass.lpszClassName = kMainClass;
  RegisterClassExW(&windowClass);
  // With CS_HREDRAW and CS_VREDRAW a label is invalidated whole whenever its width or height
  // changes, so text laid out against the old size is drawn again completely.
  windowClass.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  windowClass.lpszClassName = kLabelClass;
  RegisterClassExW(&windowClass);
  windowClass.style = CS_DBLCLKS;
  // The null brush means WM_ERASEBKGND, when it reaches DefWindowProcW, paints nothing for
  // timer-class windows.
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  windowClass.lpszClassName = kTimerClass;
  RegisterClassExW(&windowClass);
}

// Uses the process heap with no flags, so a failed allocation returns null instead of raising an
// exception.
void* Win32Platform::AllocateBytes(std::size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }

void Win32Platform::FreeBytes(void* block) { HeapFree(GetProcessHeap(), 0, block); }

void Win32Platform::SetQuietErrorMode() {
  // SetErrorMode returns the previous mode, so the inner call with 0 reads it, and the outer call
  // adds the two flags without dropping any that were already set. Queries on an empty removable
  // drive then fail quietly instead of the system showing its own dialog.
  SetErrorMode(SetErrorMode(0) | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

std::wstring Win32Platform::ModuleFileName() {
  // Starts at MAX_PATH and doubles while the name fills the buffer, since a truncated result
  // returns the buffer size itself. Sizes tried are 260, 520, and so on up to 33280, and it gives
  // up if even that is filled.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    if (path.size() >= 32768) return std::wstring();  // longer than any path can be
    path.resize(path.size() * 2);
  }
}

bool Win32Platform::ChangeDirectory(const std::wstring& folder) { return SetCurrentDirectoryW(folder.c_str()) != 0; }

std::wstring Win32Platform::WorkingDirectory() {
  // The first call returns the size including the terminator and the second the length without it.
  // A length equal to or above needed means the directory grew between the calls, and the result
  // is then empty.
  DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return std::wstring();
  std::wstring directory(needed, L'\0');
  DWORD length = GetCurrentDirectoryW(needed, &directory[0]);
  if (length == 0 || length >= needed) return std::wstring();
  directory.resize(length);
  return directory;
}

void Win32Platform::ResetFloatingPoint() {
  _fpreset();  // round to nearest, every exception masked
#if defined(_M_IX86) || defined(__i386__)
  _controlfp(_PC_64, _MCW_PC);  // extended precision for the x87 unit
#endif
}

void Win32Platform::ShowErrorBox(const char* text, const char* caption) {
  // Converted in fixed buffers: a GBK byte never makes more than one UTF-16 unit.
  wchar_t wideText[kErrorBoxTextSize];
  wchar_t wideCaption[64];
  WideFromGbkInto(text, wideText);
  WideFromGbkInto(caption, wideCaption);
  MessageBoxW(nullptr, wideText, wideCaption, MB_OK | MB_ICONERROR);
}

// ExitProcess does not return.
void Win32Platform::EndProcess(std::uint32_t exitCode) { ExitProcess(exitCode); }

DiskQueryOutcome Win32Platform::QueryDiskBytes(const char* root, DiskBytes& figures) {
  // WideRoot keeps at most three characters, so a root such as "C:\\" passes whole.
  return ExtendedDiskQuery(WideRoot(root).text, figures);
}

bool Win32Platform::QueryDiskClusters(const char* root, DiskClusters& figures) {
  return ClusterDiskQuery(WideRoot(root).text, figures);
}

std::string Win32Platform::LogicalDriveStrings() {
  wchar_t buffer[260];
  buffer[0] = L'\0';
  DWORD length = GetLogicalDriveStringsW(260, buffer);
  if (length == 0 || length >= 260) return std::string();
  std::string roots;
  for (DWORD i = 0; i < length; ++i) roots += buffer[i] < 0x80 ? static_cast<char>(buffer[i]) : '?';
  return roots;
}

// Bit 0 stands for A:, bit 2 for C:, and so on.
std::uint32_t Win32Platform::LogicalDriveMask() { return GetLogicalDrives(); }

// Returns the system's DRIVE_ values, which the kDrive constants above are asserted to match.
unsigned Win32Platform::DriveType(const char* root) { return GetDriveTypeW(WideRoot(root).text); }

std::string Win32Platform::VolumeLabel(const char* root) {
  VolumeName name;
  // A failed read gives the same empty string as a volume without a label.
  return ReadVolumeLabel(WideRoot(root).text, name) ? GbkFromWide(name) : std::string();
}

// A named type for DriveWorkers over DriveHost that inherits its constructors.
struct Win32Platform::Workers : DriveWorkers<DriveHost> {
  using DriveWorkers<DriveHost>::DriveWorkers;
};

// Made on first use: first the answer window, as a message-only window of the timer class, then
// the workers, with a host that posts to that window. If the window cannot be made, no workers
// start and the call fails, and a later call tries again. Once made, workers_ is not replaced.
bool Win32Platform::HaveWorkers() {
  if (workers_ != nullptr) return true;
  if (answerWindow_ == nullptr) {
    answerWindow_ = CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module_, nullptr);
    if (answerWindow_ == nullptr) return false;
  }
  DriveHost host;
  host.answerWindow = answerWindow_;
  workers_ = new Workers(host);
  return true;
}

bool Win32Platform::StartVolumeCall(char letter, VolumeCall call) {
  // False when the workers cannot be made or Start declines the call.
  return HaveWorkers() && workers_->Start(letter, call);
}

void Win32Platform::SetVolumeAside(char letter) {
  if (workers_ != nullptr) workers_->SetAside(letter);
}

bool Win32Platform::TakeVolumeAnswer(char letter, VolumeAnswer& answer, unsigned milliseconds) {
  VolumeCall call = VolumeCall::Space;
  DriveHost::Found found;
  if (workers_ == nullptr || !workers_->Take(letter, call, found, milliseconds)) return false;
  answer.letter = letter;
  answer.call = call;
  answer.outcome = found.outcome;
  answer.bytes = found.bytes;
  answer.clustersAnswered = found.clustersAnswered;
  answer.clusters = found.clusters;
  answer.kind = found.kind;
  answer.label = call == VolumeCall::Label && found.labelRead ? GbkFromWide(found.label) : std::string();
  return true;
}

// A 64-bit count of milliseconds, so it does not wrap after about 49.7 days the way the 32-bit
// tick count does.
std::uint64_t Win32Platform::Milliseconds() { return GetTickCount64(); }

WindowHandle Win32Platform::MakeWindow(const WindowRequest& request) {
  const Rect& rect = request.rect;
  std::wstring text = WideFromGbk(request.text);
  HWND parent = Hwnd(request.parent);
  HMENU childId = reinterpret_cast<HMENU>(static_cast<INT_PTR>(request.childId));
  const wchar_t* ownClass = nullptr;
  const wchar_t* systemClass = nullptr;
  switch (request.kind) {
    case WindowKind::Main:
      ownClass = kMainClass;
      // For a top-level window this argument would be a menu handle, so the child id is dropped.
      childId = nullptr;
      break;
    case WindowKind::Label:
      ownClass = kLabelClass;
      break;
    case WindowKind::Timer:
      ownClass = kTimerClass;
      break;
    case WindowKind::PushButton:
      systemClass = L"BUTTON";
      break;
    case WindowKind::ComboBox:
      systemClass = L"COMBOBOX";
      break;
  }
  // creating_ stays raised throughout CreateWindowExW, so the lifetime messages the system sends
  // during creation count as the platform's own.
  OwnLifetimeCall creation(creating_);
  if (ownClass != nullptr) {
    // The owner is known from WM_NCCREATE on and hears of WM_CREATE itself.
    HWND made = CreateWindowExW(request.exStyle, ownClass, text.c_str(), request.style, rect.left, rect.top, rect.Width(),
                                rect.Height(), parent, childId, module_, request.owner);
    return Handle(made);
  }
  HWND made = CreateWindowExW(request.exStyle, systemClass, text.c_str(), request.style, rect.left, rect.top, rect.Width(),
                              rect.Height(), parent, childId, module_, nullptr);
  // A system control that could not be made gets no record, and its owner hears nothing.
  if (made == nullptr) return 0;
  Known& known = windows_[made];
  known.owner = request.owner;
  // SetWindowLongPtrW returns the procedure it replaced, and SystemWindowProcedure passes on to it
  // every message it does not end itself.
  known.systemProcedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(made, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32Platform::SystemWindowProcedure)));
  if (request.kind == WindowKind::ComboBox) {
    COMBOBOXINFO parts{};
    parts.cbSize = sizeof parts;
    if (GetComboBoxInfo(made, &parts)) {
      // The edit and list parts, where they exist and are not the combo itself, are recorded so
      // their colour requests reach the combo's owner, and each one is subclassed with its own
      // original procedure kept.
      for (HWND part : {parts.hwndItem, parts.hwndList}) {
        if (part != nullptr && part != made) {
          known.partsOfCombo.push_back(part);
          comboParts_[part] = request.owner;
          partProcedures_[part] = reinterpret_cast<WNDPROC>(
              SetWindowLongPtrW(part, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32Platform::PartWindowProcedure)));
        }
      }
    }
  }
  // OnCreated comes after subclassing, so anything the owner sends to the control already passes
  // through SystemWindowProcedure.
  if (request.owner != nullptr) request.owner->OnCreated(Handle(made));
  return Handle(made);
}

void Win32Platform::DestroyWindow(WindowHandle window) {
  // destroying_ is raised so the WM_DESTROY and WM_NCDESTROY sent during this call are believed.
  OwnLifetimeCall destruction(destroying_);
  ::DestroyWindow(Hwnd(window));
}

bool Win32Platform::WindowExists(WindowHandle window) { return window != 0 && IsWindow(Hwnd(window)) != 0; }

// For a child, the screen rectangle is mapped into the parent's client coordinates, so the result
// can go straight back into PlaceWindow. Passing two points maps both corners of the RECT.
Rect Win32Platform::WindowRect(WindowHandle window) {
  RECT rect{};
  GetWindowRect(Hwnd(window), &rect);
  HWND parent = GetParent(Hwnd(window));
  if (parent != nullptr && (GetWindowLongPtrW(Hwnd(window), GWL_STYLE) & WS_CHILD) != 0) {
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
  }
  return Rect{rect.left, rect.top, rect.right, rect.bottom};
}

void Win32Platform::PlaceWindow(WindowHandle window, const Rect& rect) {
  SetWindowPos(Hwnd(window), nullptr, rect.left, rect.top, rect.Width(), rect.Height(),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Platform::PlaceOnTop(WindowHandle window) {
  SetWindowPos(Hwnd(window), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Win32Platform::PlaceBelow(WindowHandle window, WindowHandle above) {
  SetWindowPos(Hwnd(window), Hwnd(above), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Win32Platform::ShowWindow(WindowHandle window, ShowMode mode) {
  // ShowMode's value is the index: 0 hides, 1 shows without activating, and 2 shows normally.
  static const int kCommands[] = {SW_HIDE, SW_SHOWNA, SW_SHOW};
  ::ShowWindow(Hwnd(window), kCommands[static_cast<int>(mode)]);
}

void Win32Platform::EnableWindow(WindowHandle window, bool enabled) { ::EnableWindow(Hwnd(window), enabled); }

void Win32Platform::SetText(WindowHandle window, const std::string& text) {
  SetWindowTextW(Hwnd(window), WideFromGbk(text).c_str());
}

void Win32Platform::AnnounceNameChange(WindowHandle window) {
  // Tells accessibility clients that the window's name changed, for example after SetText.
  NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, Hwnd(window), OBJID_CLIENT, CHILDID_SELF);
}

// erase decides whether the background is erased before the next paint.
void Win32Platform::Invalidate(WindowHandle window, bool erase) { InvalidateRect(Hwnd(window), nullptr, erase); }

std::uint32_t Win32Platform::WindowStyle(WindowHandle window) {
  return static_cast<std::uint32_t>(GetWindowLongPtrW(Hwnd(window), GWL_STYLE));
}

// SWP_FRAMECHANGED makes the system recompute the frame from the new style; without it, a change
// to the caption or border would not show until the next resize.
void Win32Platform::ChangeStyle(WindowHandle window, std::uint32_t style) {
  SetWindowLongPtrW(Hwnd(window), GWL_STYLE, static_cast<LONG_PTR>(style));
  SetWindowPos(Hwnd(window), nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Platform::SetWindowFont(WindowHandle window, GdiHandle font, bool redraw) {
  // The font handle goes in wParam, and TRUE in lParam redraws the control at once.
  SendMessageW(Hwnd(window), WM_SETFONT, static_cast<WPARAM>(font), redraw ? TRUE : FALSE);
}

// Only a window with a record can hold icons. The icons are owned by the record and so last as
// long as it does. A null icon from LoadProgramIcon is sent as well, which clears that icon.
void Win32Platform::SetProgramIcons(WindowHandle window) {
  auto known = windows_.find(Hwnd(window));
  if (known == windows_.end()) return;
  // The 16-colour images, as the classic look wants them.
  known->second.bigIcon.reset(new OwnedIcon(LoadProgramIcon(module_, 32, 4)));
  known->second.smallIcon.reset(new OwnedIcon(LoadProgramIcon(module_, 16, 4)));
  SendMessageW(Hwnd(window), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(known->second.bigIcon->Get()));
  SendMessageW(Hwnd(window), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(known->second.smallIcon->Get()));
}

WindowHandle Win32Platform::FocusedWindow() { return Handle(GetFocus()); }

void Win32Platform::FocusWindow(WindowHandle window) { SetFocus(Hwnd(window)); }

bool Win32Platform::IsChildOf(WindowHandle window, WindowHandle parent) {
  // IsChild takes the parent first and also counts grandchildren and deeper descendants.
  return IsChild(Hwnd(parent), Hwnd(window)) != 0;
}

void Win32Platform::SendClose(WindowHandle window) { SendMessageW(Hwnd(window), WM_CLOSE, 0, 0); }

// BM_CLICK makes the button act as if clicked, which sends BN_CLICKED to its parent.
void Win32Platform::ClickButton(WindowHandle button) { SendMessageW(Hwnd(button), BM_CLICK, 0, 0); }

ScreenSize Win32Platform::PrimaryScreenSize() {
  return ScreenSize{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// Posted, so it arrives after the current message, and it reaches the owner as OnWake through
// either window procedure.
void Win32Platform::PostWake(WindowHandle window) { PostMessageW(Hwnd(window), kWakeMessage, 0, 0); }

void Win32Platform::ComboReset(WindowHandle combo) { SendMessageW(Hwnd(combo), CB_RESETCONTENT, 0, 0); }

// The returned index is where the item landed, which in a sorted combo need not be the end; it is
// negative on failure.
int Win32Platform::ComboAdd(WindowHandle combo, const std::string& text) {
  std::wstring wide = WideFromGbk(text);
  return static_cast<int>(SendMessageW(Hwnd(combo), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str())));
}

void Win32Platform::ComboSetItemData(WindowHandle combo, int index, std::uintptr_t data) {
  SendMessageW(Hwnd(combo), CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
}

std::uintptr_t Win32Platform::ComboItemData(WindowHandle combo, int index) {
  return static_cast<std::uintptr_t>(SendMessageW(Hwnd(combo), CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

int Win32Platform::ComboCount(WindowHandle combo) {
  return static_cast<int>(SendMessageW(Hwnd(combo), CB_GETCOUNT, 0, 0));
}

int Win32Platform::ComboSelection(WindowHandle combo) {
  return static_cast<int>(SendMessageW(Hwnd(combo), CB_GETCURSEL, 0, 0));
}

void Win32Platform::ComboSelect(WindowHandle combo, int index) {
  SendMessageW(Hwnd(combo), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void Win32Platform::ComboSetDroppedWidth(WindowHandle combo, int width) {
  SendMessageW(Hwnd(combo), CB_SETDROPPEDWIDTH, static_cast<WPARAM>(width), 0);
}

// Setting a timer again with the same window and id replaces it; each tick reaches the owner's
// OnTimer.
bool Win32Platform::StartTimer(WindowHandle window, unsigned id, unsigned milliseconds) {
  return SetTimer(Hwnd(window), id, milliseconds, nullptr) != 0;
}

void Win32Platform::StopTimer(WindowHandle window, unsigned id) { KillTimer(Hwnd(window), id); }

// Each successful creation raises liveGdiObjects_ and each successful DeleteGdiObject lowers it,
// so the count covers only objects the platform made; stock objects from StockGuiFont are not
// counted.
GdiHandle Win32Platform::Counted(HGDIOBJ object) {
  if (object != nullptr) ++liveGdiObjects_;
  return Gdi(object);
}

GdiHandle Win32Platform::CreateSolidBrush(Colour colour) { return Counted(::CreateSolidBrush(colour)); }

GdiHandle Win32Platform::MakeFont(const FontRequest& request) {
  LOGFONTW font{};
  font.lfHeight = request.height;
  font.lfWidth = request.width;
  font.lfEscapement = request.escapement;
  font.lfOrientation = request.orientation;
  font.lfWeight = request.weight;
  font.lfItalic = request.italic;
  font.lfUnderline = request.underline;
  font.lfStrikeOut = request.strikeOut;
  font.lfCharSet = request.charSet;
  font.lfOutPrecision = request.outPrecision;
  font.lfClipPrecision = request.clipPrecision;
  font.lfQuality = request.quality;
  font.lfPitchAndFamily = request.pitchAndFamily;
  // The face name is cut to LF_FACESIZE - 1 units, and since LOGFONTW was zeroed, the terminator
  // is already in place after the copy. Example: a 40-unit name keeps its first 31.
  std::wstring face = WideFromGbk(request.faceName).substr(0, LF_FACESIZE - 1);
  face.copy(font.lfFaceName, face.size());
  return Counted(CreateFontIndirectW(&font));
}

void Win32Platform::DeleteGdiObject(GdiHandle object) {
  // The count drops only if the deletion succeeded, for example not for an object still selected
  // into a DC.
  if (DeleteObject(GdiObject(object))) --liveGdiObjects_;
}

GdiHandle Win32Platform::StockGuiFont() { return Gdi(GetStockObject(DEFAULT_GUI_FONT)); }

Colour Win32Platform::SystemColour(int index) { return GetSysColor(index); }

// Widths are measured in pixels on the screen DC with the font selected. A text whose measurement
// fails reports 0, and every text reports 0 when the screen DC cannot be had.
std::vector<int> Win32Platform::TextWidths(GdiHandle font, const std::vector<std::string>& texts) {
  std::vector<int> widths(texts.size(), 0);
  ScopedScreenDc screen;
  if (screen.Get() == nullptr) return widths;
  ScopedSelectObject selected(screen.Get(), GdiObject(font));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::wstring wide = WideFromGbk(texts[i]);
    SIZE extent{};
    if (GetTextExtentPoint32W(screen.Get(), wide.c_str(), static_cast<int>(wide.size()), &extent)) {
      widths[i] = extent.cx;
    }
  }
  return widths;
}

int Win32Platform::VerticalScrollBarWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

int Win32Platform::RunMessageLoop() {
  MSG message;
  for (;;) {
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    // GetMessageW returns -1 only on an error; the loop then returns 0.
    if (got == -1) return 0;  // only an invalid window filter fails, and there is none
    if (got == 0) {
      if (quitPosted_) return quitCode_;
      continue;  // posted from elsewhere: the program ends when its window has gone
    }
    // Keys are offered before TranslateMessage, so a key the owner takes produces no WM_CHAR.
    if (PreTranslateKey(message)) continue;
    TranslateMessage(&message);
    // dispatching_ is saved and restored around the dispatch, so a nested run of this loop inside
    // it leaves the outer value in place when it returns.
    Dispatching outer = dispatching_;
    dispatching_ = Dispatching{message.hwnd, message.message};
    DispatchMessageW(&message);
    dispatching_ = outer;
  }
}

void Win32Platform::PostQuit(int exitCode) {
  quitPosted_ = true;
  quitCode_ = exitCode;
  PostQuitMessage(exitCode);
}

bool Win32Platform::PreTranslateKey(const MSG& message) {
  // GetKeyState gives the modifier state as of this queued message, and a negative value means the
  // key was down.
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  KeyPress key;
  key.key = static_cast<unsigned>(message.wParam);
  key.shift = GetKeyState(VK_SHIFT) < 0;
  key.control = GetKeyState(VK_CONTROL) < 0;
  key.alt = GetKeyState(VK_MENU) < 0;
  // Offered to the target window, then to each window it sits in.
  for (HWND window = message.hwnd; window != nullptr;) {
    WindowOwner* owner = OwnerOf(window);
    if (owner != nullptr && owner->OnKeyDown(key)) return true;
    // A top-level window ends the walk, so a key is never passed on to the window's owner.
    if ((GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) == 0) break;
    window = GetParent(window);
  }
  return false;
}

WindowOwner* Win32Platform::OwnerOf(HWND window) const {
  auto known = windows_.find(window);
  return known != windows_.end() ? known->second.owner : nullptr;
}

MessageOrigin Win32Platform::CurrentOrigin() const {
  // Outside any window procedure, for example when called directly from the loop, the origin is
  // the default MessageOrigin.
  return handling_ != nullptr ? handling_->origin() : MessageOrigin{};
}

// Gathers the origin of the message being handled, whether the platform is itself creating or
// destroying a window, and what is known of the window, and leaves the verdict to
// BelievesLifetimeMessage.
bool Win32Platform::BelievesLifetime(LifetimeMessage message, bool windowKnown, bool subclassed) const {
  LifetimeFacts facts;
  facts.message = message;
  facts.origin = CurrentOrigin();
  facts.creating = creating_ > 0;
  facts.destroying = destroying_ > 0;
  facts.windowKnown = windowKnown;
  facts.subclassed = subclassed;
  return BelievesLifetimeMessage(facts);
}

// Gives null once the platform is gone.
WindowOwner* Win32Platform::OwnerOfWindow(HWND window) {
  return instance_ != nullptr ? instance_->OwnerOf(window) : nullptr;
}

// Combo parts have no record in windows_, so comboParts_ maps each part to its combo's owner for
// colour requests.
WindowOwner* Win32Platform::ColourOwnerOf(HWND window) const {
  if (WindowOwner* owner = OwnerOf(window)) return owner;
  auto part = comboParts_.find(window);
  return part != comboParts_.end() ? part->second : nullptr;
}

// Drops the combo-part mappings along with the record. partProcedures_ entries are erased
// separately, when each part gets its own WM_NCDESTROY.
void Win32Platform::Forget(HWND window) {
  auto known = windows_.find(window);
  if (known == windows_.end()) return;
  for (HWND part : known->second.partsOfCombo) comboParts_.erase(part);
  windows_.erase(known);
}

// The canvas spans BeginPaint to EndPaint around OnPaint, even if the owner draws nothing.
void Win32Platform::Paint(HWND window, WindowOwner* owner) {
  PaintCanvas canvas(window);
  owner->OnPaint(canvas);
}

LRESULT CALLBACK Win32Platform::OwnWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Win32Platform* platform = instance_;
  Handling handling(*platform, window, message);
  // The answer message is tested first, and only for the answer window, so a message with the same
  // number aimed at any other window goes the usual way.
  if (message == kVolumeAnswerMessage && window == platform->answerWindow_) {
    // A worker posts its letter's byte; a wider number is no worker's.
    if (wParam <= 0xFF) VolumeAnswerArrived(static_cast<char>(wParam));
    return 0;
  }
  LifetimeMessage lifetime;
  if (AsLifetimeMessage(message, lifetime)) {
    // A window is known if it has a record, which it does from WM_NCCREATE on.
    bool known = platform->windows_.count(window) != 0;
    // Forged: no record changes, and the system's own handling does not run
    // either. A window the platform keeps no record of is the system's.
    if (!platform->BelievesLifetime(lifetime, known, false)) {
      return known ? 0 : DefWindowProcW(window, message, wParam, lParam);
    }
  }
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    // The answer window is made with no creation parameter, so its record has no owner and its
    // messages fall through to DefWindowProcW below.
    platform->windows_[window].owner = static_cast<WindowOwner*>(create->lpCreateParams);
    return DefWindowProcW(window, message, wParam, lParam);
  }
  WindowOwner* owner = platform->OwnerOf(window);
  // The style decides whether this own-class window is a control, such as a label or timer, or the
  // main window.
  bool control = (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) != 0;
  // Only the main window closes on request: the controls go with it, the
  // answer window with the platform.
  if (message == WM_CLOSE && (owner == nullptr || control)) return 0;
  if (owner == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    // DefWindowProcW returns -1 to abort creation; OnCreated is called only when it did not.
    case WM_CREATE: {
      LRESULT result = DefWindowProcW(window, message, wParam, lParam);
      if (result == -1) return -1;
      owner->OnCreated(Handle(window));
      return 0;
    }
    case WM_DESTROY:
      // The system's handling is skipped; WM_DESTROY needs none.
      owner->OnDestroying();
      return 0;
    case WM_NCDESTROY: {
      // The system's handling runs first. Then the accessibility state and the window's record are
      // dropped before the owner hears, so if the owner frees itself nothing here still points at
      // it.
      LRESULT result = DefWindowProcW(window, message, wParam, lParam);
      platform->accessibility_.WindowGoing(window);
      platform->Forget(window);
      owner->OnGone();  // may free the owner: nothing follows
      return result;
    }
    case WM_GETOBJECT: {
      LRESULT answer = 0;
      // Controls and the main window are answered by different accessibility calls; when neither
      // answers, the system's default applies.
      if (control ? platform->accessibility_.AnswerForControl(window, wParam, lParam, answer)
                  : platform->accessibility_.AnswerForWindow(window, wParam, lParam, answer)) {
        return answer;
      }
      return DefWindowProcW(window, message, wParam, lParam);
    }
    case WM_TIMER: {
      // DefWindowProcW runs before the owner hears of the tick.
      LRESULT result = DefWindowProcW(window, message, wParam, lParam);
      owner->OnTimer(static_cast<std::uintptr_t>(wParam));
      return result;
    }
    case WM_PAINT:
      Paint(window, owner);
      return 0;
    case kWakeMessage:
      owner->OnWake();
      return 0;
    default:
      break;
  }
  // Everything further applies only to the main window; other own-class windows get the default.
  if (!control) return MainWindowMessage(window, owner, message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Win32Platform::MainWindowMessage(HWND window, WindowOwner* owner, UINT message, WPARAM wParam,
                                         LPARAM lParam) {
  Win32Platform* platform = instance_;
  // A registered message has no fixed number, so it is compared before the switch; the answer is
  // the count of live GDI objects the platform made.
  if (message == platform->liveGdiObjectsMessage_) return platform->liveGdiObjects_;
  switch (message) {
    case WM_COMMAND:
      // A notification is believed only from the control itself.
      if (lParam != 0 && BelievesNotification(platform->CurrentOrigin())) {
        // lParam is the control's handle, and only a control with a record gets the notification
        // code from HIWORD(wParam).
        if (WindowOwner* control = platform->OwnerOf(reinterpret_cast<HWND>(lParam))) {
          control->OnNotify(HIWORD(wParam));
          return 0;
        }
      }
      break;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC: {
      // Reflected to the control that asks, which answers with its own brush.
      WindowOwner* control = platform->ColourOwnerOf(reinterpret_cast<HWND>(lParam));
      ColourAnswer answer;
      if (control != nullptr && control->OnColourRequest(answer)) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, answer.text);
        SetBkColor(dc, answer.background);
        // The returned brush is what the system paints the control's background with.
        return static_cast<LRESULT>(answer.brush);
      }
      break;
    }
    case WM_CLOSE:
      // OnCloseRequest decides, and destruction goes through DestroyWindow so that destroying_ is
      // raised.
      if (owner->OnCloseRequest()) platform->DestroyWindow(Handle(window));
      return 0;
    case WM_DEVICECHANGE: {
      // Only arrivals and removals carry a device header to read, and no more
      // of it is read than its size says is there.
      auto event = static_cast<unsigned>(wParam);
      const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
      bool hasHeader = header != nullptr && (event == DBT_DEVICEARRIVAL || event == DBT_DEVICEREMOVECOMPLETE);
      std::uint32_t size = hasHeader ? header->dbch_size : 0;
      // A header smaller than the base header leaves kind at 0, so dbch_devicetype is never read
      // beyond what the size covers. Example: a volume arrival has size
      // sizeof(DEV_BROADCAST_VOLUME) and kind DBT_DEVTYP_VOLUME.
      unsigned kind = size >= sizeof(DEV_BROADCAST_HDR) ? header->dbch_devicetype : 0;
      if (AnnouncesVolumeChange(event, size, kind)) {
        owner->OnDrivesAnnounced();
      }
      // TRUE, the answer that grants a query such as a removal request, is given for every event.
      return TRUE;
    }
    case WM_ACTIVATE:
      // The case breaks instead of returning, so DefWindowProcW still does its usual focus
      // handling on activation.
      owner->OnActivated(LOWORD(wParam) != WA_INACTIVE);
      break;
    case WM_SETFOCUS:
      owner->OnGotFocus();
      return 0;
    case WM_KILLFOCUS:
      owner->OnLostFocus();
      return 0;
    case WM_MOVE:
      owner->OnMoved();
      return 0;
    case WM_SIZE:
      owner->OnResized();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK Win32Platform::SystemWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Win32Platform* platform = instance_;
  Handling handling(*platform, window, message);
  auto known = platform->windows_.find(window);
  // A window without a record gets only the default handling; the record exists from MakeWindow
  // until Forget.
  if (known == platform->windows_.end()) return DefWindowProcW(window, message, wParam, lParam);
  LifetimeMessage lifetime;
  if (AsLifetimeMessage(message, lifetime) && !platform->BelievesLifetime(lifetime, true, true)) {
    return 0;  // forged: neither the platform's records nor the control's own data change
  }
  WNDPROC system = known->second.systemProcedure;
  WindowOwner* owner = known->second.owner;
  switch (message) {
    case WM_CLOSE:
      return 0;  // a control goes only with its window
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      // The control's own procedure runs first, so it already holds or has lost focus when the
      // owner hears.
      LRESULT result = CallWindowProcW(system, window, message, wParam, lParam);
      if (owner != nullptr) owner->OnFocusChanged(message == WM_SETFOCUS);
      return result;
    }
    case WM_DESTROY:
      // It breaks instead of returning, so the control's own procedure still sees WM_DESTROY after
      // the owner.
      if (owner != nullptr) owner->OnDestroying();
      break;
    case kWakeMessage:
      if (owner != nullptr) owner->OnWake();
      return 0;
    case WM_GETOBJECT: {
      LRESULT answer = 0;
      // When nothing answers, the control's own procedure handles the request.
      if (platform->accessibility_.AnswerForControl(window, wParam, lParam, answer)) return answer;
      break;
    }
    case WM_NCDESTROY: {
      // The original procedure runs first, then the records are dropped before the owner hears,
      // since OnGone may free it.
      LRESULT result = CallWindowProcW(system, window, message, wParam, lParam);
      platform->accessibility_.WindowGoing(window);
      platform->Forget(window);
      if (owner != nullptr) owner->OnGone();  // may free the owner: nothing follows
      return result;
    }
    default:
      break;
  }
  return CallWindowProcW(system, window, message, wParam, lParam);
}

LRESULT CALLBACK Win32Platform::PartWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Win32Platform* platform = instance_;
  Handling handling(*platform, window, message);
  auto part = platform->partProcedures_.find(window);
  // A part without an entry gets only the default handling.
  if (part == platform->partProcedures_.end()) return DefWindowProcW(window, message, wParam, lParam);
  WNDPROC system = part->second;
  LifetimeMessage lifetime;
  // Lifetime messages that are not believed are ended here, without reaching the part's own
  // procedure.
  if (AsLifetimeMessage(message, lifetime) && !platform->BelievesLifetime(lifetime, true, true)) return 0;
  switch (message) {
    case WM_CLOSE:
      return 0;  // it goes only with its drop-down list
    case WM_NCDESTROY: {
      LRESULT result = CallWindowProcW(system, window, message, wParam, lParam);
      // The entry is erased only after the original procedure has handled its last message.
      platform->partProcedures_.erase(window);
      return result;
    }
    default:
      return CallWindowProcW(system, window, message, wParam, lParam);
  }
}
