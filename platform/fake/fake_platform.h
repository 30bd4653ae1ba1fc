// An in-memory operating system for tests: windows, drives, timers, GDI
// objects and text storage that tests can set up, inspect and make fail.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"

// Thrown where the real process would end.
struct ProcessExited {
  std::uint32_t exitCode;
};

struct FakeDrive {
  unsigned kind = win32::kDriveFixed;
  std::string label;     // GBK
  bool hasMedium = true;  // a drive without one fails every query
  DiskBytes bytes;
  DiskClusters clusters;
};

// Calls that can fail, for tests that fail the N-th call of one kind. A
// failing call answers as the system does when it fails.
enum class FakeCall : std::size_t {
  Allocation,        // null
  ModuleFileName,    // the empty path
  ChangeDirectory,   // false; the working directory stays
  WorkingDirectory,  // the empty path
  DiskBytes,         // Failed
  DiskClusters,      // false
  DriveStrings,      // the empty buffer
  DriveLetters,      // no letters
  VolumeLabel,       // the empty label
  StartTimer,        // false; no timer runs
  MakeFont,          // 0
};
constexpr std::size_t kFakeCallKinds = 11;

// How a drive's worker answers its volume calls.
enum class FakeAnswering {
  AtOnce,    // within any wait, as a healthy drive does
  Held,      // only when the test releases the call (ReleaseVolumeCall), or never
  NoWorker,  // no worker can be had for the drive
};

struct FakeComboItem {
  std::string text;
  std::uintptr_t data = 0;
};

struct FakeWindow {
  WindowRequest request;
  bool alive = true;
  std::string text;
  std::uint32_t style = 0;  // visibility and enablement included, as the system keeps them
  bool Visible() const { return (style & win32::kVisible) != 0; }
  bool Enabled() const { return (style & win32::kDisabled) == 0; }
  Rect rect;  // as created or placed; a drop-down list's includes its open list
  GdiHandle font = 0;
  bool iconsSet = false;
  int invalidations = 0;
  int erasingInvalidations = 0;
  std::vector<FakeComboItem> items;
  int selection = -1;
  int droppedWidth = 0;
  std::map<unsigned, unsigned> timers;  // id -> milliseconds
  std::vector<WindowHandle> children;   // top of the stacking order first
};

struct FakeErrorBox {
  std::string text;
  std::string caption;
};

class FakePlatform : public Platform {
 public:
  FakePlatform();
  ~FakePlatform() override;
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  // --- set-up and inspection ---
  std::vector<std::string> calls;  // the process, loop, timer and window-text calls, in order
  // The drive and disk calls, in order: "DriveLetters", "DriveStrings",
  // "DriveType C:\\", "VolumeLabel C:\\", "DiskBytes C:\\", "DiskClusters C:\\".
  std::vector<std::string> driveCalls;
  std::wstring modulePath = L"C:\\Program Files\\Disk\\DiskSpaceQuery.exe";
  std::wstring workingDirectory = L"C:\\";
  bool workingDirectoryFails = false;
  std::map<char, FakeDrive> drives;  // by upper-case letter, in listing order
  // Volume calls on workers: how each drive answers (at once when not listed),
  // the calls started on workers ("C Space", "D Kind", ...) in order, and how
  // long each take of an answer could wait, by drive.
  std::map<char, FakeAnswering> answering;
  std::vector<std::string> workerCalls;
  std::vector<std::pair<char, unsigned>> answerWaits;
  std::uint64_t clock = 0;  // what Milliseconds answers
  bool extendedQueryAvailable = true;
  bool driveStringsFail = false;
  std::string driveStringsOverride;  // listed verbatim in place of `drives` when not empty
  int diskQueries = 0;
  int failDiskQueryNumber = 0;  // the disk query with this number (from 1) fails
  ScreenSize screen{1920, 1080};
  std::vector<FakeErrorBox> errorBoxes;

  // Text storage: counts live blocks; fails the allocation with this number (from 1).
  long liveAllocations = 0;
  long allocationCount = 0;
  long failAllocationNumber = 0;
  std::size_t lastAllocationSize = 0;

  // Windows and timers.
  int failWindowNumber = 0;  // the window creation with this number (from 1) fails
  int windowCreations = 0;
  bool timersFail = false;
  bool fontsFail = false;
  std::set<GdiHandle> liveGdiObjects;
  std::vector<std::string> gdiMistakes;  // deletes of unknown or stock objects
  std::vector<std::pair<WindowHandle, std::string>> windowTexts;  // every SetWindowText, in order
  std::vector<WindowHandle> nameChanges;                          // every name change announced, in order

  // Calls of each kind so far (all of them, failed or not), and the one call
  // to fail: the `failNumber`-th (from 1) of kind `failKind`; 0 fails none.
  std::array<long, kFakeCallKinds> callCounts{};
  FakeCall failKind = FakeCall::Allocation;
  long failNumber = 0;
  long CallCount(FakeCall kind) const { return callCounts[static_cast<std::size_t>(kind)]; }

  FakeWindow& Window(WindowHandle window);
  WindowHandle TopLevelWindow();
  // Delivers WM_TIMER for every running timer, as the loop would once a period passes.
  void FireTimers();
  // Queues work for the message loop; it runs in order until the quit message.
  void Post(std::function<void()> action) { queue_.push_back(std::move(action)); }
  // Runs what is queued, as the loop would before it waits again.
  void RunPosted();
  // The user opens or closes a drop-down list: the notification it sends.
  void DropDown(WindowHandle combo);
  void CloseUp(WindowHandle combo);
  // The user moves the highlight of an open list (or turns the wheel or
  // presses an arrow on a closed one): the field shows the item at once.
  void MoveHighlight(WindowHandle combo, int index);
  // The user confirms the highlighted item.
  void ConfirmChoice(WindowHandle combo);
  // Makes `letter`'s held volume call now, as the drive is now, and lets its
  // answer arrive through the message loop (RunPosted delivers it).
  void ReleaseVolumeCall(char letter);
  bool VolumeCallHeld(char letter) const { return held_.count(letter) != 0; }
  // Makes the oldest held call of a set-aside worker of `letter` now; its
  // answer is dropped, and only its letter is posted, as a stray wake.
  void ReleaseSetAsideCall(char letter);
  // Set-aside workers of `letter` whose calls are still held.
  int SetAsideCallsHeld(char letter) const { return static_cast<int>(setAside_.count(letter)); }
  // A letter with this many set-aside calls held gets no new worker.
  static constexpr int kMostHangingSetAside = 2;
  // The system announces a volume's arrival or removal to every top-level window.
  void AnnounceDrives();
  void AddDrive(char letter, const FakeDrive& drive);

  // --- Platform ---
  void* AllocateBytes(std::size_t size) override;
  void FreeBytes(void* block) override;
  void SetQuietErrorMode() override;
  std::wstring ModuleFileName() override;
  bool ChangeDirectory(const std::wstring& folder) override;
  std::wstring WorkingDirectory() override;
  void ResetFloatingPoint() override;
  void ShowErrorBox(const char* text, const char* caption) override;
  [[noreturn]] void EndProcess(std::uint32_t exitCode) override;
  DiskQueryOutcome QueryDiskBytes(const char* root, DiskBytes& figures) override;
  bool QueryDiskClusters(const char* root, DiskClusters& figures) override;
  std::string LogicalDriveStrings() override;
  std::uint32_t LogicalDriveMask() override;
  bool StartVolumeCall(char letter, VolumeCall call) override;
  void SetVolumeAside(char letter) override;
  bool TakeVolumeAnswer(char letter, VolumeAnswer& answer, unsigned milliseconds) override;
  std::uint64_t Milliseconds() override { return clock; }
  unsigned DriveType(const char* root) override;
  std::string VolumeLabel(const char* root) override;
  WindowHandle MakeWindow(const WindowRequest& request) override;
  void DestroyWindow(WindowHandle window) override;
  bool WindowExists(WindowHandle window) override;
  Rect WindowRect(WindowHandle window) override;
  void PlaceWindow(WindowHandle window, const Rect& rect) override;
  void PlaceOnTop(WindowHandle window) override;
  void PlaceBelow(WindowHandle window, WindowHandle above) override;
  void ShowWindow(WindowHandle window, ShowMode mode) override;
  void EnableWindow(WindowHandle window, bool enabled) override;
  void SetText(WindowHandle window, const std::string& text) override;
  void AnnounceNameChange(WindowHandle window) override;
  void Invalidate(WindowHandle window, bool erase) override;
  std::uint32_t WindowStyle(WindowHandle window) override;
  void ChangeStyle(WindowHandle window, std::uint32_t style) override;
  void SetWindowFont(WindowHandle window, GdiHandle font, bool redraw) override;
  void SetProgramIcons(WindowHandle window) override;
  WindowHandle FocusedWindow() override;
  void FocusWindow(WindowHandle window) override;
  bool IsChildOf(WindowHandle window, WindowHandle parent) override;
  void SendClose(WindowHandle window) override;
  void ClickButton(WindowHandle button) override;
  ScreenSize PrimaryScreenSize() override;
  void PostWake(WindowHandle window) override;
  void ComboReset(WindowHandle combo) override;
  int ComboAdd(WindowHandle combo, const std::string& text) override;
  void ComboSetItemData(WindowHandle combo, int index, std::uintptr_t data) override;
  std::uintptr_t ComboItemData(WindowHandle combo, int index) override;
  int ComboCount(WindowHandle combo) override;
  int ComboSelection(WindowHandle combo) override;
  void ComboSelect(WindowHandle combo, int index) override;
  void ComboSetDroppedWidth(WindowHandle combo, int width) override;
  bool StartTimer(WindowHandle window, unsigned id, unsigned milliseconds) override;
  void StopTimer(WindowHandle window, unsigned id) override;
  GdiHandle CreateSolidBrush(Colour colour) override;
  GdiHandle MakeFont(const FontRequest& request) override;
  void DeleteGdiObject(GdiHandle object) override;
  GdiHandle StockGuiFont() override;
  Colour SystemColour(int index) override;
  std::vector<int> TextWidths(GdiHandle font, const std::vector<std::string>& texts) override;
  int VerticalScrollBarWidth() override;
  int RunMessageLoop() override;
  void PostQuit(int exitCode) override;

  static constexpr GdiHandle kStockGuiFont = 0x5F0;
  static constexpr Colour kButtonFace = 0xF0F0F0;
  // Text widths: this many pixels a byte in the stock GUI font, and one more in any other font.
  static constexpr int kGuiFontByteWidth = 6;
  static constexpr int kScrollBarWidth = 17;
  // A drop-down list reports only its selection field as its window: this tall
  // in the default GUI font (as under Wine 8), whatever height it was given.
  static constexpr int kComboFieldHeight = 21;

 private:
  FakeDrive* DriveAt(const char* root);
  // WM_SETFOCUS or WM_KILLFOCUS as the window's kind passes them on.
  void NotifyFocus(WindowHandle window, bool gained);
  std::string LogicalDriveStringsOf() const;
  // Counts a call of `kind`; true when it is the one to fail.
  bool Injected(FakeCall kind);

  std::map<WindowHandle, FakeWindow> windows_;
  WindowHandle nextWindow_ = 0x100;
  GdiHandle nextGdiObject_ = 0x1000;
  WindowHandle focus_ = 0;
  std::deque<std::function<void()>> queue_;
  std::map<char, VolumeCall> held_;           // started, not made yet
  std::map<char, VolumeAnswer> answered_;     // made, not taken yet
  std::multimap<char, VolumeCall> setAside_;  // held calls of set-aside workers, oldest first
  bool quitPosted_ = false;
  int quitCode_ = 0;
};
