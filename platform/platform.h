// The thin layer over the operating system. Everything the program asks of
// Windows goes through one Platform: the Win32 implementation for the real
// program, a fake one for tests. Texts cross this boundary as GBK bytes
// (code page 936); the Win32 side converts them to and from UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32_values.h"

using WindowHandle = std::uintptr_t;  // 0 is no window
using GdiHandle = std::uintptr_t;     // 0 is no object
using Colour = std::uint32_t;         // 0x00BBGGRR

struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  std::int32_t Width() const { return right - left; }
  std::int32_t Height() const { return bottom - top; }
  bool operator==(const Rect& other) const {
    return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
  }
};

// Room for the text of an error box, in GBK bytes with the terminator.
constexpr std::size_t kErrorBoxTextSize = 512;

struct ScreenSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// A font request in the layout of LOGFONT, with the face name in GBK.
struct FontRequest {
  std::int32_t height = 0;
  std::int32_t width = 0;
  std::int32_t escapement = 0;
  std::int32_t orientation = 0;
  std::int32_t weight = 0;
  std::uint8_t italic = 0;
  std::uint8_t underline = 0;
  std::uint8_t strikeOut = 0;
  std::uint8_t charSet = 0;
  std::uint8_t outPrecision = 0;
  std::uint8_t clipPrecision = 0;
  std::uint8_t quality = 0;
  std::uint8_t pitchAndFamily = 0;
  std::string faceName;
};

// Figures of the extended disk query, in bytes.
struct DiskBytes {
  std::uint64_t freeToCaller = 0;
  std::uint64_t total = 0;
  std::uint64_t totalFree = 0;
};

// Figures of the older cluster-based disk query.
struct DiskClusters {
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t bytesPerSector = 0;
  std::uint32_t freeClusters = 0;
  std::uint32_t totalClusters = 0;
};

enum class DiskQueryOutcome { Answered, Failed, Unavailable };

// The calls that touch a volume. They run on worker threads, one for each
// drive, never on the UI thread, which a slow drive would otherwise hold up.
enum class VolumeCall : std::uint8_t { Space, Kind, Label };
constexpr int kVolumeCallKinds = 3;

// What one volume call found.
struct VolumeAnswer {
  char letter = 0;  // 'A' to 'Z', or another byte for a root that names no drive
  VolumeCall call = VolumeCall::Space;
  // Space: the extended query's outcome and figures; where it is unavailable,
  // whether the older cluster query answered, and its figures.
  DiskQueryOutcome outcome = DiskQueryOutcome::Failed;
  DiskBytes bytes;
  bool clustersAnswered = false;
  DiskClusters clusters;
  unsigned kind = 0;  // Kind: the drive's kind
  std::string label;  // Label: GBK, empty when there is none or the call failed
};

enum class WindowKind { Main, Label, Timer, PushButton, ComboBox };

enum class ShowMode { Hide, ShowWithoutActivating, Show };

struct KeyPress {
  unsigned key = 0;  // virtual-key code
  bool shift = false;
  bool control = false;
  bool alt = false;
};

// What a control answers when the system asks for its colours.
struct ColourAnswer {
  Colour text = 0;
  Colour background = 0;
  GdiHandle brush = 0;
};

// What a screen reader is told of a control where the program tells more than
// the system's own object does. Texts GBK.
struct AccessibleFacts {
  bool hasRole = false;  // role and state of its own
  unsigned role = 0;
  unsigned state = 0;
  bool hasName = false;
  std::string name;
  bool hasValue = false;  // told where the system's own object tells no value
  std::string value;
};

// Drawing surface handed to a window while it paints.
class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual bool HasAreaToPaint() const = 0;
  virtual Rect ClientRect() const = 0;
  virtual void FillArea(Colour colour) = 0;
  // Draws GBK text into `bounds` with DrawText `format` flags, transparent background.
  virtual void DrawTextIn(const std::string& text, const Rect& bounds, unsigned format, GdiHandle font,
                          Colour colour) = 0;
};

// Receives what happens to a system window. The platform calls these on the
// UI thread from inside its window procedures. OnGone is the last call an
// owner receives for its window; the owner may be freed inside it.
class WindowOwner {
 public:
  virtual ~WindowOwner() = default;
  virtual void OnCreated(WindowHandle /*window*/) {}
  virtual void OnDestroying() {}
  virtual void OnGone() {}
  // WM_TIMER with the timer id it carries, whoever sent it.
  virtual void OnTimer(std::uintptr_t /*id*/) {}
  virtual void OnNotify(unsigned /*code*/) {}
  virtual void OnFocusChanged(bool /*gained*/) {}
  virtual bool OnColourRequest(ColourAnswer& /*answer*/) { return false; }
  virtual bool OnKeyDown(const KeyPress& /*key*/) { return false; }
  virtual void OnPaint(Canvas& /*canvas*/) {}
  // What the window asked for with Platform::PostWake, once the messages
  // before it have been handled.
  virtual void OnWake() {}
  // Top-level windows only.
  virtual bool OnCloseRequest() { return true; }
  virtual void OnActivated(bool /*active*/) {}
  virtual void OnGotFocus() {}
  virtual void OnLostFocus() {}
  virtual void OnMoved() {}
  virtual void OnResized() {}
  // The system announced that a volume arrived or went.
  virtual void OnDrivesAnnounced() {}
  // For screen readers. What the object of `control`, a child of this
  // window, tells; false: the system's own object as it is.
  virtual bool OnAccessibleFacts(WindowHandle /*control*/, AccessibleFacts& /*facts*/) { return false; }
  // The window's controls a screen reader walks, in reading order.
  virtual std::vector<WindowHandle> OnAccessibleChildren() { return {}; }
};

struct WindowRequest {
  WindowKind kind = WindowKind::Label;
  WindowHandle parent = 0;
  int childId = 0;
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
  Rect rect;
  std::string text;  // GBK
  WindowOwner* owner = nullptr;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Storage for owned texts. Null when it cannot be obtained.
  virtual void* AllocateBytes(std::size_t size) = 0;
  virtual void FreeBytes(void* block) = 0;

  // Process.
  virtual void SetQuietErrorMode() = 0;
  virtual std::wstring ModuleFileName() = 0;  // empty when it cannot be read
  virtual bool ChangeDirectory(const std::wstring& folder) = 0;
  virtual std::wstring WorkingDirectory() = 0;  // empty when the call fails
  virtual void ResetFloatingPoint() = 0;
  // Both texts GBK, the text at most kErrorBoxTextSize bytes with its
  // terminator. Takes nothing from the heap: it reports running out of it.
  virtual void ShowErrorBox(const char* text, const char* caption) = 0;
  [[noreturn]] virtual void EndProcess(std::uint32_t exitCode) = 0;

  // Volume calls on workers. Starts `call` for the drive `letter` on that
  // drive's own worker thread, which must have no call under way, and comes
  // back at once. False when no worker can be had now (none can be made, or
  // the letter's set-aside calls still hang): the drive is not asked now. A
  // worker's answer is taken with TakeVolumeAnswer; if it is not waited for,
  // the platform tells VolumeAnswerArrived from the message loop.
  virtual bool StartVolumeCall(char letter, VolumeCall call) = 0;
  // The volume that `letter` named has left the drive set. Its worker is set
  // aside with any call it has under way: that call's answer is never handed
  // out, and the letter's next call goes to a worker of its own.
  virtual void SetVolumeAside(char letter) = 0;
  // The answer of `letter`'s call under way, waiting for it up to
  // `milliseconds`; false when it has not come by then. Once taken, the
  // drive's worker is free for its next call.
  virtual bool TakeVolumeAnswer(char letter, VolumeAnswer& answer, unsigned milliseconds) = 0;
  // A clock that only goes forward, in milliseconds, for bounding waits.
  virtual std::uint64_t Milliseconds() = 0;

  // Disks and drives, asked on the calling thread. Roots are three ASCII
  // characters such as "C:\".
  virtual DiskQueryOutcome QueryDiskBytes(const char* root, DiskBytes& figures) = 0;
  virtual bool QueryDiskClusters(const char* root, DiskClusters& figures) = 0;
  // The root strings, each ended by a zero byte, as the system lists them.
  virtual std::string LogicalDriveStrings() = 0;
  // The drive letters in use, bit 0 for A; 0 on failure.
  virtual std::uint32_t LogicalDriveMask() = 0;
  virtual unsigned DriveType(const char* root) = 0;
  virtual std::string VolumeLabel(const char* root) = 0;  // GBK; empty when none or on failure

  // Windows.
  virtual WindowHandle MakeWindow(const WindowRequest& request) = 0;  // 0 on failure
  virtual void DestroyWindow(WindowHandle window) = 0;
  virtual bool WindowExists(WindowHandle window) = 0;
  // Outer rectangle: screen coordinates for a top-level window, parent client
  // coordinates for a child.
  virtual Rect WindowRect(WindowHandle window) = 0;
  virtual void PlaceWindow(WindowHandle window, const Rect& rect) = 0;
  virtual void PlaceOnTop(WindowHandle window) = 0;
  virtual void PlaceBelow(WindowHandle window, WindowHandle above) = 0;
  virtual void ShowWindow(WindowHandle window, ShowMode mode) = 0;
  virtual void EnableWindow(WindowHandle window, bool enabled) = 0;
  virtual void SetText(WindowHandle window, const std::string& text) = 0;
  // Tells screen readers that the name of the window's object has changed.
  virtual void AnnounceNameChange(WindowHandle window) = 0;
  virtual void Invalidate(WindowHandle window, bool erase) = 0;
  virtual std::uint32_t WindowStyle(WindowHandle window) = 0;              // as the window has it now
  virtual void ChangeStyle(WindowHandle window, std::uint32_t style) = 0;  // refreshes the frame
  virtual void SetWindowFont(WindowHandle window, GdiHandle font, bool redraw) = 0;
  virtual void SetProgramIcons(WindowHandle window) = 0;
  virtual WindowHandle FocusedWindow() = 0;
  virtual void FocusWindow(WindowHandle window) = 0;
  virtual bool IsChildOf(WindowHandle window, WindowHandle parent) = 0;
  virtual void SendClose(WindowHandle window) = 0;
  virtual void ClickButton(WindowHandle button) = 0;
  virtual ScreenSize PrimaryScreenSize() = 0;
  // Calls the window owner's OnWake from the message loop, after what is queued now.
  virtual void PostWake(WindowHandle window) = 0;

  // Drop-down lists.
  virtual void ComboReset(WindowHandle combo) = 0;
  virtual int ComboAdd(WindowHandle combo, const std::string& text) = 0;  // index of the new item
  virtual void ComboSetItemData(WindowHandle combo, int index, std::uintptr_t data) = 0;
  virtual std::uintptr_t ComboItemData(WindowHandle combo, int index) = 0;
  virtual int ComboCount(WindowHandle combo) = 0;
  virtual int ComboSelection(WindowHandle combo) = 0;  // -1 when none
  virtual void ComboSelect(WindowHandle combo, int index) = 0;
  // Outer width of the opened list, in pixels.
  virtual void ComboSetDroppedWidth(WindowHandle combo, int width) = 0;

  // Timers on a window.
  virtual bool StartTimer(WindowHandle window, unsigned id, unsigned milliseconds) = 0;
  virtual void StopTimer(WindowHandle window, unsigned id) = 0;

  // GDI objects.
  virtual GdiHandle CreateSolidBrush(Colour colour) = 0;
  virtual GdiHandle MakeFont(const FontRequest& request) = 0;  // 0 when it cannot be made
  virtual void DeleteGdiObject(GdiHandle object) = 0;
  virtual GdiHandle StockGuiFont() = 0;
  virtual Colour SystemColour(int index) = 0;
  // Widths in pixels of one-line GBK texts drawn in `font`, measured together.
  virtual std::vector<int> TextWidths(GdiHandle font, const std::vector<std::string>& texts) = 0;
  virtual int VerticalScrollBarWidth() = 0;

  // The message loop of the UI thread; returns the exit code of the quit message.
  virtual int RunMessageLoop() = 0;
  virtual void PostQuit(int exitCode) = 0;
};

// The platform the program runs on. Installed once at start-up (and by tests).
Platform& ThePlatform();
void InstallPlatform(Platform* platform);
