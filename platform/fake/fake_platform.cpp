#include "platform/fake/fake_platform.h"

#include <algorithm>
#include <cstdlib>

#include "platform/volume_calls.h"

namespace {

// Characters at or above 0x80 become '?', so a folder such as "D:\é" is recorded as "D:\?".
std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return narrow;
}

}  // namespace

FakePlatform::FakePlatform() = default;

FakePlatform::~FakePlatform() = default;

// Throws std::logic_error for a handle never made. A destroyed window stays in the map with alive
// false, so this still returns it.
FakeWindow& FakePlatform::Window(WindowHandle window) {
  auto found = windows_.find(window);
  if (found == windows_.end()) throw std::logic_error("no such fake window");
  return found->second;
}

// Returns the first live parentless window the map yields, or 0 when none is left.
WindowHandle FakePlatform::TopLevelWindow() {
  for (auto& entry : windows_) {
    if (entry.second.alive && entry.second.request.parent == 0) return entry.first;
  }
  return 0;
}

void FakePlatform::FireTimers() {
  // Timers are gathered before any fires, because an OnTimer handler may destroy windows or start
  // and stop timers; each window is checked again before its timer fires.
  std::vector<std::pair<WindowHandle, unsigned>> ticking;
  for (auto& entry : windows_) {
    if (!entry.second.alive) continue;
    for (const auto& timer : entry.second.timers) ticking.emplace_back(entry.first, timer.first);
  }
  for (const auto& timer : ticking) {
    if (WindowExists(timer.first)) Window(timer.first).request.owner->OnTimer(timer.second);
  }
}

void FakePlatform::AddDrive(char letter, const FakeDrive& drive) { drives[letter] = drive; }

// Counts every call of each kind from 1. Only the call whose kind is failKind and whose count is
// failNumber fails. Example: failKind DiskBytes with failNumber 2 fails the second disk-bytes
// query only.
bool FakePlatform::Injected(FakeCall kind) {
  long number = ++callCounts[static_cast<std::size_t>(kind)];
  return kind == failKind && number == failNumber;
}

void* FakePlatform::AllocateBytes(std::size_t size) {
  ++allocationCount;
  lastAllocationSize = size;
  // An allocation fails either by injection or when the overall count reaches
  // failAllocationNumber. A zero size asks malloc for one byte so that a block still comes back,
  // and liveAllocations lets a test see unreleased blocks.
  if (Injected(FakeCall::Allocation) || allocationCount == failAllocationNumber) return nullptr;
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) ++liveAllocations;
  return block;
}

void FakePlatform::FreeBytes(void* block) {
  // Null is ignored and does not change liveAllocations.
  if (block == nullptr) return;
  --liveAllocations;
  std::free(block);
}

void FakePlatform::SetQuietErrorMode() { calls.push_back("SetQuietErrorMode"); }

std::wstring FakePlatform::ModuleFileName() {
  calls.push_back("ModuleFileName");
  // An injected failure gives the empty path.
  return Injected(FakeCall::ModuleFileName) ? std::wstring() : modulePath;
}

bool FakePlatform::ChangeDirectory(const std::wstring& folder) {
  calls.push_back("ChangeDirectory " + Narrow(folder));
  // An empty folder fails like an injected failure and leaves workingDirectory unchanged.
  if (Injected(FakeCall::ChangeDirectory) || folder.empty()) return false;
  workingDirectory = folder;
  return true;
}

std::wstring FakePlatform::WorkingDirectory() {
  // Not recorded in calls; fails when injected or when workingDirectoryFails is set.
  return Injected(FakeCall::WorkingDirectory) || workingDirectoryFails ? std::wstring() : workingDirectory;
}

void FakePlatform::ResetFloatingPoint() { calls.push_back("ResetFloatingPoint"); }

void FakePlatform::ShowErrorBox(const char* text, const char* caption) {
  calls.push_back("ShowErrorBox");
  errorBoxes.push_back(FakeErrorBox{text, caption});
}

void FakePlatform::EndProcess(std::uint32_t exitCode) {
  calls.push_back("EndProcess " + std::to_string(exitCode));
  // Throws ProcessExited instead of ending, so a test can catch it; code after the call never
  // runs.
  throw ProcessExited{exitCode};
}

FakeDrive* FakePlatform::DriveAt(const char* root) {
  // Needs at least "X:". The first byte is looked up exactly as given, so "c:" does not find drive
  // 'C'.
  if (root == nullptr || root[0] == '\0' || root[1] != ':') return nullptr;
  auto found = drives.find(root[0]);
  return found == drives.end() ? nullptr : &found->second;
}

DiskQueryOutcome FakePlatform::QueryDiskBytes(const char* root, DiskBytes& figures) {
  // Every query is recorded, even one that then fails or reports Unavailable.
  driveCalls.push_back(std::string("DiskBytes ") + root);
  // An injected failure is the extended query found and failing.
  bool injected = Injected(FakeCall::DiskBytes);
  // Without the extended query the answer is Unavailable and diskQueries does not advance.
  // Otherwise diskQueries, shared with QueryDiskClusters, counts this query, so
  // failDiskQueryNumber 3 fails whichever of the two runs third.
  if (!extendedQueryAvailable && !injected) return DiskQueryOutcome::Unavailable;
  FakeDrive* drive = DriveAt(root);
  if (++diskQueries == failDiskQueryNumber || injected || drive == nullptr || !drive->hasMedium) {
    return DiskQueryOutcome::Failed;
  }
  figures = drive->bytes;
  return DiskQueryOutcome::Answered;
}

bool FakePlatform::QueryDiskClusters(const char* root, DiskClusters& figures) {
  driveCalls.push_back(std::string("DiskClusters ") + root);
  FakeDrive* drive = DriveAt(root);
  bool injected = Injected(FakeCall::DiskClusters);
  // Same counter as QueryDiskBytes, but a failure is only false, with no separate Unavailable
  // case.
  if (++diskQueries == failDiskQueryNumber || injected || drive == nullptr || !drive->hasMedium) return false;
  figures = drive->clusters;
  return true;
}

std::string FakePlatform::LogicalDriveStrings() {
  driveCalls.push_back("DriveStrings");
  // An empty string stands for failure.
  if (Injected(FakeCall::DriveStrings) || driveStringsFail) return std::string();
  return LogicalDriveStringsOf();
}

std::string FakePlatform::LogicalDriveStringsOf() const {
  std::string strings;
  // The override wins outright. Otherwise each drive adds "X:\" and a zero byte in map order; for
  // drives C and D that is "C:\", zero, "D:\", zero.
  if (!driveStringsOverride.empty()) return driveStringsOverride;
  for (const auto& drive : drives) {
    strings += drive.first;
    strings += ":\\";
    strings += '\0';
  }
  return strings;
}

std::uint32_t FakePlatform::LogicalDriveMask() {
  driveCalls.push_back("DriveLetters");
  if (Injected(FakeCall::DriveLetters) || driveStringsFail) return 0;
  // The letters of the roots the drive strings would list.
  std::string roots = LogicalDriveStringsOf();
  std::uint32_t letters = 0;
  std::string::size_type at = 0;
  // Walks the zero-separated roots and stops at the string's end or at an empty entry. Lowercase
  // letters are folded to uppercase, and roots not starting with a letter add no bit. Example:
  // "C:\" followed by a zero sets bit 2, giving 0x4.
  while (at < roots.size() && roots[at] != '\0') {
    char letter = roots[at] >= 'a' && roots[at] <= 'z' ? static_cast<char>(roots[at] - 'a' + 'A') : roots[at];
    if (letter >= 'A' && letter <= 'Z') letters |= std::uint32_t{1} << (letter - 'A');
    at = roots.find('\0', at);
    if (at == std::string::npos) break;
    ++at;
  }
  return letters;
}

bool FakePlatform::StartVolumeCall(char letter, VolumeCall call) {
  auto mode = answering.find(letter);
  FakeAnswering how = mode != answering.end() ? mode->second : FakeAnswering::AtOnce;
  // NoWorker, or too many set-aside calls for this letter, refuses the call as the real workers
  // do.
  if (how == FakeAnswering::NoWorker || SetAsideCallsHeld(letter) >= kMostHangingSetAside) return false;
  // A second call before the first was answered and taken is a test error, which enforces that
  // precondition on callers.
  if (held_.count(letter) != 0 || answered_.count(letter) != 0) {
    throw std::logic_error(std::string("a second volume call for ") + letter + ", which has not answered");
  }
  static const char* const kNames[] = {"Space", "Kind", "Label"};
  workerCalls.push_back(std::string(1, letter) + " " + kNames[static_cast<int>(call)]);
  held_[letter] = call;
  // In AtOnce mode the answer is ready before Start returns; other modes wait for
  // ReleaseVolumeCall.
  if (how == FakeAnswering::AtOnce) ReleaseVolumeCall(letter);
  return true;
}

void FakePlatform::ReleaseVolumeCall(char letter) {
  auto call = held_.find(letter);
  if (call == held_.end()) throw std::logic_error(std::string("no volume call held for ") + letter);
  // The answer is computed now, at release, so drive changes a test makes between start and
  // release show in it.
  answered_[letter] = MakeVolumeCall(*this, letter, call->second);
  held_.erase(call);
  // The worker posts its letter; the answer may have been taken by then.
  Post([letter] { VolumeAnswerArrived(letter); });
}

void FakePlatform::SetVolumeAside(char letter) {
  auto call = held_.find(letter);
  if (call != held_.end()) {
    setAside_.emplace(letter, call->second);
    held_.erase(call);
  }
  // The held call is set aside so that ReleaseSetAsideCall can finish it later.
  answered_.erase(letter);  // an answer not yet taken goes with its worker
}

void FakePlatform::ReleaseSetAsideCall(char letter) {
  auto call = setAside_.find(letter);
  if (call == setAside_.end()) throw std::logic_error(std::string("no set-aside call held for ") + letter);
  // The answer is computed and then discarded. The arrival is still posted, so the handler must
  // cope with finding nothing to take.
  MakeVolumeCall(*this, letter, call->second);
  setAside_.erase(call);
  Post([letter] { VolumeAnswerArrived(letter); });
}

bool FakePlatform::TakeVolumeAnswer(char letter, VolumeAnswer& answer, unsigned milliseconds) {
  // The wait is recorded with its length, but nothing waits: only an answer already released can
  // be taken.
  answerWaits.emplace_back(letter, milliseconds);
  auto found = answered_.find(letter);
  if (found == answered_.end()) return false;
  answer = found->second;
  answered_.erase(found);
  return true;
}

unsigned FakePlatform::DriveType(const char* root) {
  driveCalls.push_back(std::string("DriveType ") + root);
  FakeDrive* drive = DriveAt(root);
  // A root naming no added drive reports kDriveNoRootDir.
  return drive == nullptr ? win32::kDriveNoRootDir : drive->kind;
}

std::string FakePlatform::VolumeLabel(const char* root) {
  driveCalls.push_back(std::string("VolumeLabel ") + root);
  calls.push_back(std::string("VolumeLabel ") + root);
  FakeDrive* drive = DriveAt(root);
  // A missing drive, a missing medium or an injected failure all give the empty label.
  return Injected(FakeCall::VolumeLabel) || drive == nullptr || !drive->hasMedium ? std::string() : drive->label;
}

WindowHandle FakePlatform::MakeWindow(const WindowRequest& request) {
  // failWindowNumber counts creations from 1, and a failed creation returns 0.
  if (++windowCreations == failWindowNumber) return 0;
  WindowHandle window = nextWindow_++;
  FakeWindow& made = windows_[window];
  made.request = request;
  made.text = request.text;
  made.style = request.style;
  made.rect = request.rect;
  if (request.parent != 0) Window(request.parent).children.push_back(window);
  // The owner learns its handle before MakeWindow returns, so handlers run during creation can
  // already use it.
  if (request.owner != nullptr) request.owner->OnCreated(window);
  return window;
}

// Destroying an already destroyed window does nothing. The owner hears OnDestroying before any
// child goes and OnGone after; timers and focus go with the window.
void FakePlatform::DestroyWindow(WindowHandle window) {
  if (!WindowExists(window)) return;
  WindowOwner* owner = Window(window).request.owner;
  if (owner != nullptr) owner->OnDestroying();
  // The list is copied so the loop does not depend on what child owners do to it.
  std::vector<WindowHandle> children = Window(window).children;
  for (WindowHandle child : children) DestroyWindow(child);
  FakeWindow& destroyed = Window(window);
  destroyed.alive = false;
  destroyed.style &= ~win32::kVisible;
  destroyed.timers.clear();
  if (focus_ == window) focus_ = 0;
  if (owner != nullptr) owner->OnGone();
}

bool FakePlatform::WindowExists(WindowHandle window) {
  auto found = windows_.find(window);
  return found != windows_.end() && found->second.alive;
}

Rect FakePlatform::WindowRect(WindowHandle window) {
  Rect rect = Window(window).rect;
  // A combo box reports only its selection field's height, kComboFieldHeight, not its list's.
  if (Window(window).request.kind == WindowKind::ComboBox) rect.bottom = rect.top + kComboFieldHeight;
  return rect;
}

void FakePlatform::PlaceWindow(WindowHandle window, const Rect& rect) { Window(window).rect = rect; }

void FakePlatform::PlaceOnTop(WindowHandle window) {
  // The front of the parent's children list is the topmost sibling.
  std::vector<WindowHandle>& siblings = Window(Window(window).request.parent).children;
  siblings.erase(std::find(siblings.begin(), siblings.end(), window));
  siblings.insert(siblings.begin(), window);
}

void FakePlatform::PlaceBelow(WindowHandle window, WindowHandle above) {
  std::vector<WindowHandle>& siblings = Window(Window(window).request.parent).children;
  siblings.erase(std::find(siblings.begin(), siblings.end(), window));
  // The window is reinserted immediately after `above`, one place lower.
  siblings.insert(std::find(siblings.begin(), siblings.end(), above) + 1, window);
}

void FakePlatform::ShowWindow(WindowHandle window, ShowMode mode) {
  std::uint32_t& style = Window(window).style;
  // Every mode except Hide sets the visible flag; only Show on a top-level window also activates
  // and focuses it.
  style = mode != ShowMode::Hide ? style | win32::kVisible : style & ~win32::kVisible;
  if (mode == ShowMode::Show && Window(window).request.parent == 0) {
    Window(window).request.owner->OnActivated(true);
    FocusWindow(window);
  }
}

void FakePlatform::EnableWindow(WindowHandle window, bool enabled) {
  std::uint32_t& style = Window(window).style;
  style = enabled ? style & ~win32::kDisabled : style | win32::kDisabled;
}

void FakePlatform::SetText(WindowHandle window, const std::string& text) {
  calls.push_back("SetText " + text);
  Window(window).text = text;
  windowTexts.emplace_back(window, text);
}

void FakePlatform::AnnounceNameChange(WindowHandle window) { nameChanges.push_back(window); }

void FakePlatform::Invalidate(WindowHandle window, bool erase) {
  FakeWindow& invalidated = Window(window);
  ++invalidated.invalidations;
  if (erase) ++invalidated.erasingInvalidations;
}

std::uint32_t FakePlatform::WindowStyle(WindowHandle window) { return Window(window).style; }

void FakePlatform::ChangeStyle(WindowHandle window, std::uint32_t style) { Window(window).style = style; }

void FakePlatform::SetWindowFont(WindowHandle window, GdiHandle font, bool) { Window(window).font = font; }

void FakePlatform::SetProgramIcons(WindowHandle window) { Window(window).iconsSet = true; }

WindowHandle FakePlatform::FocusedWindow() { return focus_; }

void FakePlatform::FocusWindow(WindowHandle window) {
  // focus_ changes before either notification, so both owners already see the new focus.
  if (window == focus_) return;
  WindowHandle previous = focus_;
  focus_ = window;
  if (previous != 0 && WindowExists(previous)) NotifyFocus(previous, false);
  // The window that lost the focus may have passed it on already.
  if (window != 0 && focus_ == window) NotifyFocus(window, true);
}

void FakePlatform::NotifyFocus(WindowHandle window, bool gained) {
  WindowOwner* owner = Window(window).request.owner;
  if (owner == nullptr) return;
  switch (Window(window).request.kind) {
    case WindowKind::Main:
      if (gained) {
        owner->OnGotFocus();
      } else {
        owner->OnLostFocus();
      }
      break;
    case WindowKind::PushButton:
      owner->OnFocusChanged(gained);
      break;
    case WindowKind::ComboBox:
      // The subclassed control hears it, and tells its parent as a notification.
      owner->OnFocusChanged(gained);
      owner->OnNotify(gained ? win32::kComboSetFocus : win32::kComboKillFocus);
      break;
    case WindowKind::Label:
    case WindowKind::Timer:
      break;
  }
}

// Walks up the whole parent chain, so any ancestor counts, and stops at the first handle that is
// not a live window.
bool FakePlatform::IsChildOf(WindowHandle window, WindowHandle parent) {
  for (WindowHandle at = window; WindowExists(at);) {
    at = Window(at).request.parent;
    if (at == parent) return true;
  }
  return false;
}

void FakePlatform::SendClose(WindowHandle window) {
  // The window is destroyed only when its owner accepts the close.
  if (Window(window).request.owner->OnCloseRequest()) DestroyWindow(window);
}

void FakePlatform::ClickButton(WindowHandle button) { Window(button).request.owner->OnNotify(win32::kButtonClicked); }

ScreenSize FakePlatform::PrimaryScreenSize() { return screen; }

void FakePlatform::PostWake(WindowHandle window) {
  // Whether the window still exists is checked when the action runs, not when it was posted.
  Post([this, window] {
    if (WindowExists(window) && Window(window).request.owner != nullptr) Window(window).request.owner->OnWake();
  });
}

void FakePlatform::RunPosted() {
  // Each action is moved out and popped before it runs, so actions it posts run in the same pass.
  while (!queue_.empty()) {
    std::function<void()> action = std::move(queue_.front());
    queue_.pop_front();
    action();
  }
}

void FakePlatform::DropDown(WindowHandle combo) { Window(combo).request.owner->OnNotify(win32::kComboDropDown); }

void FakePlatform::CloseUp(WindowHandle combo) { Window(combo).request.owner->OnNotify(win32::kComboCloseUp); }

void FakePlatform::MoveHighlight(WindowHandle combo, int index) {
  // Selection changes first, so the owner reads the new selection when notified; the sel-end-ok
  // notification comes only from ConfirmChoice.
  ComboSelect(combo, index);
  Window(combo).request.owner->OnNotify(win32::kComboSelChange);
}

void FakePlatform::ConfirmChoice(WindowHandle combo) { Window(combo).request.owner->OnNotify(win32::kComboSelEndOk); }

void FakePlatform::AnnounceDrives() {
  WindowHandle top = TopLevelWindow();
  if (top != 0) Window(top).request.owner->OnDrivesAnnounced();
}

void FakePlatform::ComboSetDroppedWidth(WindowHandle combo, int width) { Window(combo).droppedWidth = width; }

void FakePlatform::ComboReset(WindowHandle combo) {
  Window(combo).items.clear();
  Window(combo).selection = -1;
  Window(combo).text.clear();
}

int FakePlatform::ComboAdd(WindowHandle combo, const std::string& text) {
  Window(combo).items.push_back(FakeComboItem{text, 0});
  return static_cast<int>(Window(combo).items.size()) - 1;
}

void FakePlatform::ComboSetItemData(WindowHandle combo, int index, std::uintptr_t data) {
  // at() throws std::out_of_range for a bad index.
  Window(combo).items.at(static_cast<std::size_t>(index)).data = data;
}

std::uintptr_t FakePlatform::ComboItemData(WindowHandle combo, int index) {
  return Window(combo).items.at(static_cast<std::size_t>(index)).data;
}

int FakePlatform::ComboCount(WindowHandle combo) { return static_cast<int>(Window(combo).items.size()); }

int FakePlatform::ComboSelection(WindowHandle combo) { return Window(combo).selection; }

void FakePlatform::ComboSelect(WindowHandle combo, int index) {
  FakeWindow& list = Window(combo);
  // Any index outside the list clears the selection to -1 and empties the field.
  list.selection = index >= 0 && index < static_cast<int>(list.items.size()) ? index : -1;
  // The selection field shows the selected item.
  list.text = list.selection >= 0 ? list.items[static_cast<std::size_t>(list.selection)].text : std::string();
}

bool FakePlatform::StartTimer(WindowHandle window, unsigned id, unsigned milliseconds) {
  calls.push_back("StartTimer " + std::to_string(milliseconds));
  if (Injected(FakeCall::StartTimer) || timersFail) return false;
  // Starting the same id again replaces its period.
  Window(window).timers[id] = milliseconds;
  return true;
}

void FakePlatform::StopTimer(WindowHandle window, unsigned id) {
  calls.push_back("StopTimer");
  Window(window).timers.erase(id);
}

GdiHandle FakePlatform::CreateSolidBrush(Colour) {
  GdiHandle brush = nextGdiObject_++;
  liveGdiObjects.insert(brush);
  return brush;
}

GdiHandle FakePlatform::MakeFont(const FontRequest&) {
  if (Injected(FakeCall::MakeFont) || fontsFail) return 0;
  GdiHandle font = nextGdiObject_++;
  liveGdiObjects.insert(font);
  return font;
}

void FakePlatform::DeleteGdiObject(GdiHandle object) {
  // Deleting an unknown or already deleted object is recorded in gdiMistakes instead of failing.
  if (liveGdiObjects.erase(object) == 0) gdiMistakes.push_back("deleted " + std::to_string(object));
}

GdiHandle FakePlatform::StockGuiFont() { return kStockGuiFont; }

Colour FakePlatform::SystemColour(int) { return kButtonFace; }

std::vector<int> FakePlatform::TextWidths(GdiHandle font, const std::vector<std::string>& texts) {
  // Width is the byte count times a per-byte width, one wider for any font but the stock one.
  // Example: "C:" in the stock font is 2 × kGuiFontByteWidth.
  int byteWidth = font == kStockGuiFont ? kGuiFontByteWidth : kGuiFontByteWidth + 1;
  std::vector<int> widths;
  widths.reserve(texts.size());
  for (const std::string& text : texts) widths.push_back(static_cast<int>(text.size()) * byteWidth);
  return widths;
}

int FakePlatform::VerticalScrollBarWidth() { return kScrollBarWidth; }

int FakePlatform::RunMessageLoop() {
  calls.push_back("RunMessageLoop");
  while (!quitPosted_) {
    // A real loop would block here, so an empty queue without a quit throws instead of hanging the
    // test.
    if (queue_.empty()) throw std::logic_error("the message loop would wait for ever");
    std::function<void()> action = std::move(queue_.front());
    queue_.pop_front();
    action();
  }
  return quitCode_;
}

void FakePlatform::PostQuit(int exitCode) {
  // The loop notices the quit only after the current action returns.
  quitPosted_ = true;
  quitCode_ = exitCode;
}
