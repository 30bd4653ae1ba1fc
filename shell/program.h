// The program shell: start-up, the event loop, event dispatch, fatal errors
// and shutdown, around one window table built from a window description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/control.h"
#include "monitor/text.h"
#include "platform/platform.h"
#include "platform/volume_calls.h"
#include "shell/window_description.h"

using Handler = void (*)();

struct NamedHandler {
  const char* name;
  Handler handler;
};

// Everything that makes one program out of the shell.
struct Program {
  const WindowDescription* description = nullptr;
  ControlNumber startWindow = 0;
  std::vector<NamedHandler> handlers;
  const void* constantTexts = nullptr;
  std::size_t constantTextsSize = 0;
  Handler startHook = nullptr;
  Handler exitHook = nullptr;
};

class MainWindow;

// Stored values of the properties every control has (0 to 7).
struct CommonProperties {
  Rect rect;
  std::string tag;
  bool visible = true;
  bool disabled = false;
  std::int32_t mousePointer = 0;
};

struct ControlRecord {
  const ControlEntry* entry = nullptr;
  CommonProperties common;
  std::vector<std::pair<std::int32_t, Handler>> bindings;
  std::unique_ptr<Control> component;  // null before building and once gone
};

struct WindowRecord {
  const WindowEntry* entry = nullptr;
  std::vector<std::pair<std::int32_t, Handler>> bindings;
  std::vector<ControlRecord> controls;  // in description order
  std::unique_ptr<MainWindow> window;   // the live window, once built
  bool loaded = false;
};

// The one shell state of a running program. Constructing it installs the
// platform and makes it the shell the global operations below act on.
class Shell {
 public:
  Shell(Platform& platform, const Program& program);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  Platform& platform() { return platform_; }
  const Program& program() const { return program_; }
  VolumeCalls& volumeCalls() { return volumeCalls_; }

  // Start-up steps, in the order RunProgram takes them.
  void PrepareProcess();       // error mode, program folder as current directory
  void LoadDescription();      // window table and handler bindings
  void RegisterExitHook(Handler hook) { exitHook_ = hook; }

  WindowRecord* FindWindowRecord(ControlNumber window);
  ControlRecord* FindControlRecord(WindowRecord& window, ControlNumber control);
  std::vector<WindowRecord>& windows() { return windows_; }

  bool AnyWindowLive();
  // While events are held (for good, once shutting down or reporting a
  // fatal error), no handler runs and no volume answer is delivered.
  std::int32_t eventHold() const { return eventHold_; }
  void HoldEvents() {
    ++eventHold_;
    volumeCalls_.Close();
  }
  void ForgetExitHook() { exitHook_ = nullptr; }

  // The orderly shutdown: no handler runs any more, the windows go, the exit
  // hook (if still registered) runs once, and the process ends.
  [[noreturn]] void Shutdown(std::int32_t exitCode);

  bool loopRunning = false;
  bool errorBoxOpen = false;  // a fatal error's box is on screen

 private:
  void DestroyWindows(std::vector<WindowRecord>& windows);

  Platform& platform_;
  const Program& program_;
  VolumeCalls volumeCalls_;
  std::vector<WindowRecord> windows_;
  std::int32_t eventHold_ = 0;
  Handler exitHook_ = nullptr;
  Shell* previousShell_ = nullptr;
};

Shell& TheShell();

// Runs the whole program and ends the process; never returns.
[[noreturn]] void RunProgram(Platform& platform, const Program& program);

void LoadWindow(ControlNumber window);
// Runs the message loop; returns the exit code of the quit message.
int RunEventLoop();
// Calls the handler bound to the event; true when one was called.
bool RaiseEvent(ControlNumber window, ControlNumber control, std::int32_t eventIndex);
// A control (or, with control number 0, the window) whose system window is gone.
void ControlGone(ControlNumber window, ControlNumber control);
// The drive lists of a window follow the system's drives: they are built again
// from one new scan when the set of drive letters differs from the one they
// were built from (one system call). The scan's answers are waited for until
// `deadline`; those that come later complete the lists then.
void FollowDriveChanges(ControlNumber window, std::uint64_t deadline);
// The drives of the window's lists that are removable, in the system's
// order; `complete` once every listed drive has told its kind (until then a
// drive not told yet may be one more).
struct RemovableDrives {
  std::string letters;
  bool complete = false;
};
RemovableDrives RemovableDrivesOf(ControlNumber window);
// A control of the window got the keyboard focus.
void ControlFocused(ControlNumber window, ControlNumber control);
// A drive selector of the window wants the drives scanned afresh.
void DrivesWanted(ControlNumber window);

[[noreturn]] void FatalError(Text message, std::int32_t code);
// The fatal errors of text operations: storage of `size` bytes not had, a division by zero.
[[noreturn]] void AllocationFailed(std::size_t size);
[[noreturn]] void DivisionByZero();
[[noreturn]] void EndProgram(std::int32_t exitCode);

// Fatal errors are reported without taking anything from the heap, which may
// be what has run out: their texts are built in fixed buffers of this size.
using FatalText = char[kErrorBoxTextSize];

// The text of the fatal-error box, cut short (on a character boundary) only
// for a message longer than any of the program's.
void FatalBoxText(Text message, std::int32_t code, FatalText& box);
// "分配 <size> 字节内存失败!"
void AllocationFailureMessage(std::size_t size, FatalText& message);
// The folder part of the program's path: everything before the last backslash.
std::wstring ProgramFolderOf(const std::wstring& path);
