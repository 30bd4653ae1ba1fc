// The program's top-level window: builds itself and its controls from the
// window description, paints its background, moves the focus and closes.
#pragma once

#include <string>
#include <vector>

#include "controls/drive_list.h"
#include "platform/platform.h"
#include "shell/program.h"

// The window's own events.
enum WindowEvent : std::int32_t {
  kBuiltEvent = 0,
  kCloseRequestEvent = 1,
  kDestroyingEvent = 2,
  kMovedEvent = 3,
  kResizedEvent = 4,
  kActivatedEvent = 5,
  kDeactivatedEvent = 6,
  kFirstActivationEvent = 8,
};

constexpr int kFirstChildId = 100;
constexpr int kChildIdStep = 10;

// The window style a window entry asks for.
std::uint32_t MainWindowStyle(const WindowEntry& entry);

class MainWindow : public WindowOwner {
 public:
  MainWindow(Shell& shell, WindowRecord& record) : shell_(shell), record_(record) {}

  // Creates, stacks and shows the window and its controls; false on failure,
  // with whatever was made destroyed again.
  bool Build();
  WindowHandle handle() const { return handle_; }

  void OnCreated(WindowHandle window) override { handle_ = window; }
  void OnDestroying() override;
  void OnGone() override;
  void OnPaint(Canvas& canvas) override;
  bool OnKeyDown(const KeyPress& key) override;
  bool OnCloseRequest() override;
  void OnActivated(bool active) override;
  void OnGotFocus() override;
  void OnLostFocus() override;
  void OnMoved() override;
  void OnResized() override;
  void OnDrivesAnnounced() override;
  bool OnAccessibleFacts(WindowHandle control, AccessibleFacts& facts) override;
  std::vector<WindowHandle> OnAccessibleChildren() override;

  // Builds the drive lists again when the set of drive letters has changed.
  void FollowDriveChanges(std::uint64_t deadline);
  // Scans the drives once and lists them in every drive selector (an open
  // list takes them once it has closed).
  void RebuildDriveLists(std::uint64_t deadline);
  // A drive's kind or label has come: one that comes after its scan stopped
  // waiting goes into the lists at once.
  void LearnDrive(const VolumeAnswer& answer);
  RemovableDrives Removable() const;
  // The control that gets the focus back when the window gets it again.
  void RememberFocus(ControlNumber control);

 private:
  bool CreateControls();
  // Asks every drive the system lists for its kind, and each fixed disk for
  // its label, and waits for the answers until `deadline`.
  void ScanDrives(std::uint64_t deadline);
  // Every drive selector lists the drives as far as they are known.
  void ListDrives();
  void Raise(std::int32_t eventIndex);
  std::vector<int> CurrentFocusOrder() const;
  // Index of the control that is or holds `window`; -1 when none.
  int ControlHolding(WindowHandle window) const;
  void MoveFocus(bool forward);
  void FocusControl(int index);
  WindowHandle DefaultButton() const;
  // Indices of the controls a screen reader walks (shown ones), in reading order.
  std::vector<int> ReadingOrderOfControls() const;

  Shell& shell_;
  WindowRecord& record_;
  WindowHandle handle_ = 0;
  WindowHandle lastFocus_ = 0;
  DriveCatalog catalog_;   // what is known of the drives the system lists
  DriveScan drives_;       // what the drive lists were last built from
  bool scanning_ = false;  // a scan waits for its answers
  bool activatedBefore_ = false;
};
