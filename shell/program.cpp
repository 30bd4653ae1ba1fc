/*
 * Runs one program from start to end. A Shell, installed as the global current shell, holds the
 * platform, the volume-call channel and the window table resolved from the description, and the
 * free functions reach it through TheShell. Start-up runs PrepareProcess, the constant texts,
 * LoadDescription, the start hook, the first window and then the message loop, ending in Shutdown.
 * Controls report back through installed hooks: RaiseEvent runs bound handlers, ControlGone frees
 * components and posts quit after the last window, and drive calls go to the loaded MainWindow.
 * Fatal errors hold events, show a box built in fixed buffers, drop the exit hook and end through
 * Shutdown.
 */
#include "shell/program.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "shell/main_window.h"
#include "shell/shell_texts.h"

namespace {

// The shell TheShell returns. Each constructor saves the one it replaces, and each destructor puts
// that one back, so shells can nest.
Shell* g_shell = nullptr;

// A drive's kind or label, answered to a scan of the drive lists.
void DriveDescribed(const VolumeAnswer& answer);

// Linear search by name. A null name never matches, and when two handlers share a name the first
// one listed wins.
Handler FindHandler(const Program& program, const char* name) {
  if (name == nullptr) return nullptr;
  for (const NamedHandler& named : program.handlers) {
    if (named.name != nullptr && std::strcmp(named.name, name) == 0) return named.handler;
  }
  return nullptr;
}

// Resolves bindings to handlers; false when one names no handler of the program.
bool ResolveBindings(const Program& program, const std::vector<EventBinding>& bindings,
                     std::vector<std::pair<std::int32_t, Handler>>& resolved) {
  // On failure the bindings resolved so far stay in `resolved`; LoadDescription throws the whole
  // table away in that case, so they never reach a live record.
  for (const EventBinding& binding : bindings) {
    Handler handler = FindHandler(program, binding.handlerName);
    if (handler == nullptr) return false;
    resolved.emplace_back(binding.eventIndex, handler);
  }
  return true;
}

// The first binding for an event index wins; a later duplicate is never called.
Handler BoundHandler(const std::vector<std::pair<std::int32_t, Handler>>& bindings, std::int32_t eventIndex) {
  for (const auto& binding : bindings) {
    if (binding.first == eventIndex) return binding.second;
  }
  return nullptr;
}

}  // namespace

// The previous shell is captured in the initialiser list before g_shell is overwritten, so the
// destructor can reinstall both it and its platform.
Shell::Shell(Platform& platform, const Program& program)
    : platform_(platform), program_(program), volumeCalls_(platform), previousShell_(g_shell) {
  InstallPlatform(&platform_);
  InstallVolumeCalls(&volumeCalls_);
  g_shell = this;
  // The rooms below report to the shell through hooks of their own.
  ControlReports controlReports;
  controlReports.raiseEvent = &RaiseEvent;
  controlReports.controlGone = &ControlGone;
  controlReports.controlFocused = &ControlFocused;
  controlReports.drivesWanted = &DrivesWanted;
  InstallControlReports(controlReports);
  TextFailureReports textReports;
  textReports.allocationFailed = &AllocationFailed;
  textReports.divisionByZero = &DivisionByZero;
  InstallTextFailureReports(textReports);
  // The drive lists learn the kinds and labels the scans ask for.
  volumeCalls_.SetSink(VolumeCall::Kind, &DriveDescribed);
  volumeCalls_.SetSink(VolumeCall::Label, &DriveDescribed);
}

// Windows are destroyed while this shell is still installed, so the reports they send on the way
// out reach this table, not the previous shell's.
Shell::~Shell() {
  DestroyWindows(windows_);
  g_shell = previousShell_;
  InstallPlatform(previousShell_ != nullptr ? &previousShell_->platform_ : nullptr);
  InstallVolumeCalls(previousShell_ != nullptr ? &previousShell_->volumeCalls_ : nullptr);
}

// Only loaded windows that have a MainWindow get a destroy call; records of windows never built or
// already gone are simply dropped.
void Shell::DestroyWindows(std::vector<WindowRecord>& windows) {
  // Windows still standing go before the records that own their controls.
  for (WindowRecord& window : windows) {
    if (window.window != nullptr && window.loaded) platform_.DestroyWindow(window.window->handle());
  }
  windows.clear();
}

Shell& TheShell() {
  if (g_shell == nullptr) std::abort();  // nothing runs before start-up builds the shell
  return *g_shell;
}

void Shell::PrepareProcess() {
  platform_.SetQuietErrorMode();
  // A module path without a backslash yields an empty folder name.
  platform_.ChangeDirectory(ProgramFolderOf(platform_.ModuleFileName()));
}

// The table is built in a local vector and installed only when every check passed; once `readable`
// turns false, the && short-circuits further resolution but the loops still finish. Window numbers
// must be unique across the description, and control numbers unique within their window and never
// 0, because 0 stands for the window itself in RaiseEvent and ControlGone. Example: two controls
// numbered 5 in one window make the second insert return false, and start-up ends with
// kDescriptionUnreadable.
void Shell::LoadDescription() {
  const WindowDescription* description = program_.description;
  bool readable = description != nullptr && !description->windows.empty();
  std::vector<WindowRecord> windows;
  std::set<ControlNumber> windowNumbers;
  if (readable) {
    for (const WindowEntry& windowEntry : description->windows) {
      WindowRecord window;
      window.entry = &windowEntry;
      readable = readable && windowNumbers.insert(windowEntry.number).second &&
                 ResolveBindings(program_, windowEntry.bindings, window.bindings);
      std::set<ControlNumber> controlNumbers;
      for (const ControlEntry& controlEntry : windowEntry.controls) {
        ControlRecord control;
        control.entry = &controlEntry;
        // Position and size become edges: left 95, top 107, width 88, height 24 give {95, 107,
        // 183, 131}.
        control.common.rect = Rect{controlEntry.left, controlEntry.top, controlEntry.left + controlEntry.width,
                                   controlEntry.top + controlEntry.height};
        // A control with no tag stores an empty string.
        control.common.tag = controlEntry.tag != nullptr ? controlEntry.tag : "";
        control.common.visible = controlEntry.visible;
        control.common.disabled = controlEntry.disabled;
        readable = readable && controlEntry.number != 0 && controlNumbers.insert(controlEntry.number).second &&
                   ResolveBindings(program_, controlEntry.bindings, control.bindings);
        window.controls.push_back(std::move(control));
      }
      windows.push_back(std::move(window));
    }
  }
  if (!readable) FatalError(kDescriptionUnreadable, 0);
  windows_ = std::move(windows);
}

WindowRecord* Shell::FindWindowRecord(ControlNumber number) {
  for (WindowRecord& window : windows_) {
    if (window.entry->number == number) return &window;
  }
  return nullptr;
}

ControlRecord* Shell::FindControlRecord(WindowRecord& window, ControlNumber number) {
  for (ControlRecord& control : window.controls) {
    if (control.entry->number == number) return &control;
  }
  return nullptr;
}

// A record marked loaded still counts only while the platform confirms that its window exists.
bool Shell::AnyWindowLive() {
  for (WindowRecord& window : windows_) {
    if (window.loaded && window.window != nullptr && platform_.WindowExists(window.window->handle())) return true;
  }
  return false;
}

// Holding events first makes RaiseEvent refuse every handler that destruction would trigger, and
// it closes the volume calls so that no answer arrives mid-teardown.
void Shell::Shutdown(std::int32_t exitCode) {
  HoldEvents();
  // Empty the window table first, so that windows destroyed now find no
  // record to report to; then let them and their controls go.
  std::vector<WindowRecord> windows = std::move(windows_);
  windows_.clear();
  DestroyWindows(windows);
  // Taking and clearing the hook before calling it keeps it from running twice if it ends the
  // program itself.
  Handler exitHook = exitHook_;
  exitHook_ = nullptr;
  if (exitHook != nullptr) exitHook();
  platform_.EndProcess(static_cast<std::uint32_t>(exitCode));
  std::abort();  // a platform's EndProcess never comes back
}

// The exit hook is registered only after the start hook returns, so a start hook that ends the
// program does not run it. The description must be loaded before LoadWindow looks up the start
// window.
void RunProgram(Platform& platform, const Program& program) {
  Shell shell(platform, program);
  shell.PrepareProcess();
  RegisterConstantTexts(program.constantTexts, program.constantTextsSize);
  shell.LoadDescription();
  platform.ResetFloatingPoint();
  if (program.startHook != nullptr) program.startHook();
  shell.RegisterExitHook(program.exitHook);
  LoadWindow(program.startWindow);
  int exitCode = RunEventLoop();
  shell.Shutdown(exitCode);
}

// Any earlier MainWindow of the record is replaced; a missing number or a failed Build both end
// the program.
void LoadWindow(ControlNumber number) {
  Shell& shell = TheShell();
  WindowRecord* window = shell.FindWindowRecord(number);
  if (window == nullptr) FatalError(kStartWindowFailed, 0);
  window->window.reset(new MainWindow(shell, *window));
  if (!window->window->Build()) FatalError(kStartWindowFailed, 0);
}

// loopRunning is set even when no window is live, so that from here on the loss of the last window
// posts quit; with none live, the loop is skipped and the exit code is 0.
int RunEventLoop() {
  Shell& shell = TheShell();
  shell.loopRunning = true;
  if (!shell.AnyWindowLive()) return 0;
  return shell.platform().RunMessageLoop();
}

// Returns false while events are held or when no handler is bound. A window or control number
// absent from the table is a fatal error, not a silent miss.
bool RaiseEvent(ControlNumber windowNumber, ControlNumber controlNumber, std::int32_t eventIndex) {
  Shell& shell = TheShell();
  if (shell.eventHold() > 0) return false;
  WindowRecord* window = shell.FindWindowRecord(windowNumber);
  if (window == nullptr) FatalError(kEventWindowMissing, 0);
  Handler handler;
  if (controlNumber == 0) {
    handler = BoundHandler(window->bindings, eventIndex);
  } else {
    ControlRecord* control = shell.FindControlRecord(*window, controlNumber);
    if (control == nullptr) FatalError(kEventControlMissing, 0);
    handler = BoundHandler(control->bindings, eventIndex);
  }
  if (handler == nullptr) return false;
  handler();
  return true;
}

// A control report frees just that component. A window report (control 0) marks the window
// unloaded, frees all its components, and posts quit once no window remains, but only after the
// loop has started, so a window lost during Build posts nothing.
void ControlGone(ControlNumber windowNumber, ControlNumber controlNumber) {
  Shell& shell = TheShell();
  WindowRecord* window = shell.FindWindowRecord(windowNumber);
  if (window == nullptr) return;  // the table is already empty: shutting down
  if (controlNumber != 0) {
    // The control reports this as the last thing it does; freeing it here is safe.
    ControlRecord* control = shell.FindControlRecord(*window, controlNumber);
    if (control != nullptr) control->component.reset();
    return;
  }
  window->loaded = false;
  for (ControlRecord& control : window->controls) control.component.reset();
  if (shell.loopRunning && !shell.AnyWindowLive()) shell.platform().PostQuit(0);
}

namespace {

// The live window a number names; null when it is not loaded.
MainWindow* LoadedWindow(ControlNumber windowNumber) {
  // A record that exists but is not loaded counts as no window.
  WindowRecord* window = TheShell().FindWindowRecord(windowNumber);
  return window != nullptr && window->loaded ? window->window.get() : nullptr;
}

void DriveDescribed(const VolumeAnswer& answer) {
  for (WindowRecord& window : TheShell().windows()) {
    if (window.loaded && window.window != nullptr) window.window->LearnDrive(answer);
  }
}

// The live window a drive-list call names.
MainWindow& DriveListWindow(ControlNumber windowNumber) {
  // Unlike DrivesWanted, which ignores an unloaded window, drive-list calls on one are fatal.
  MainWindow* window = LoadedWindow(windowNumber);
  if (window == nullptr) FatalError(kPropertyWindowMissing, 0);
  return *window;
}

}  // namespace

void FollowDriveChanges(ControlNumber window, std::uint64_t deadline) {
  DriveListWindow(window).FollowDriveChanges(deadline);
}

RemovableDrives RemovableDrivesOf(ControlNumber window) { return DriveListWindow(window).Removable(); }

void DrivesWanted(ControlNumber windowNumber) {
  if (MainWindow* window = LoadedWindow(windowNumber)) {
    // Each request gets a fresh deadline kVolumeWaitMs from now.
    window->RebuildDriveLists(TheVolumeCalls().DeadlineIn(kVolumeWaitMs));
  }
}

void ControlFocused(ControlNumber windowNumber, ControlNumber control) {
  if (MainWindow* window = LoadedWindow(windowNumber)) window->RememberFocus(control);
}

// Events are held first so that no handler runs while the box is up. errorBoxOpen brackets the box
// because messages keep flowing during it and may raise a second failure. The exit hook is
// forgotten, so Shutdown skips it and ends the process with -1, passed as 4294967295.
void FatalError(Text message, std::int32_t code) {
  Shell& shell = TheShell();
  shell.HoldEvents();
  // A failure while the box of another is open (the window's messages still
  // flow meanwhile) ends the program at once: a second box would only stack up.
  if (shell.errorBoxOpen) shell.platform().EndProcess(static_cast<std::uint32_t>(-1));
  FatalText box;
  FatalBoxText(message, code, box);
  shell.errorBoxOpen = true;
  shell.platform().ShowErrorBox(box, kErrorCaption);
  shell.errorBoxOpen = false;
  shell.ForgetExitHook();
  EndProgram(-1);
}

void EndProgram(std::int32_t exitCode) { TheShell().Shutdown(exitCode); }

namespace {

// Appends to a fixed text, keeping room for the terminator and never cutting
// a double-byte character in two.
class FixedTextWriter {
 public:
  // The buffer holds an empty text from construction, so a writer that appends nothing still
  // leaves it terminated.
  explicit FixedTextWriter(FatalText& text) : text_(text) { text_[0] = '\0'; }
  void Append(const char* piece) {
    for (const char* at = piece; *at != '\0';) {
      // A byte of 0x81 or more counts as a lead byte only when a byte follows it; a lone one at
      // the end of a piece is copied on its own.
      bool doubleByte = static_cast<unsigned char>(*at) >= 0x81 && at[1] != '\0';
      std::size_t length = doubleByte ? 2 : 1;
      // The first character that no longer fits stops the rest of the piece too, and one slot
      // always stays free for the terminator. With length_ at kErrorBoxTextSize - 2, a single byte
      // still fits but a double-byte character does not.
      if (length_ + length >= kErrorBoxTextSize) return;
      for (std::size_t i = 0; i < length; ++i) text_[length_++] = *at++;
      text_[length_] = '\0';
    }
  }
  // Digits are written backwards from the end of the buffer. 24 bytes hold the 20 digits of the
  // largest 64-bit value, a sign and the terminator. The do-while turns 0 into "0".
  void AppendDecimal(std::uint64_t value, bool negative) {
    char digits[24];
    char* start = digits + sizeof digits;
    *--start = '\0';
    do {
      *--start = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    if (negative) *--start = '-';
    Append(start);
  }

 private:
  FatalText& text_;
  std::size_t length_ = 0;
};

}  // namespace

// The code section appears only for a nonzero code and the message section only for a non-empty
// message. Widening to 64 bits lets INT32_MIN be negated without overflow: code -7 becomes value 7
// with the sign flag, giving "-7".
void FatalBoxText(Text message, std::int32_t code, FatalText& box) {
  FixedTextWriter text(box);
  text.Append(kRuntimeErrorHeading);
  text.Append("\r\n\r\n");
  if (code != 0) {
    text.Append(kErrorCodeLabel);
    std::int64_t wide = code;
    text.AppendDecimal(static_cast<std::uint64_t>(wide < 0 ? -wide : wide), wide < 0);
    text.Append("\r\n\r\n");
  }
  if (TextLength(message) > 0) {
    text.Append(kErrorMessageLabel);
    text.Append(message);
    text.Append("\r\n");
  }
}

void AllocationFailureMessage(std::size_t size, FatalText& message) {
  FixedTextWriter text(message);
  text.Append(kAllocationFailedBefore);
  text.AppendDecimal(size, false);
  text.Append(kAllocationFailedAfter);
}

// Example: L"a\\b\\c.exe" gives L"a\\b"; a path without a backslash gives an empty string.
std::wstring ProgramFolderOf(const std::wstring& path) {
  std::wstring::size_type separator = path.rfind(L'\\');
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

// The message is built in a stack buffer, so reporting the failure needs nothing from the heap.
void AllocationFailed(std::size_t size) {
  FatalText message;
  AllocationFailureMessage(size, message);
  FatalError(message, 0);
}

void DivisionByZero() { FatalError(kDivideByZero, 0); }
