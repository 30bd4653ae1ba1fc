/*
 * Builds and runs the program's main window from its description. Build makes the window, then
 * CreateControls makes each control; Build then stacks and shows the controls and raises the
 * built, moved and resized events. The platform calls back into the On methods for painting, keys,
 * activation, focus, closing and accessibility, and several of these raise the matching event to
 * the handlers. Drive facts flow from a scan, which asks every drive for its kind and label
 * through the volume calls, into catalog_. From there they reach every control as drives_ through
 * FollowDrives. Focus order, reading order and the default button are worked out from the control
 * records each time they are needed.
 */
#include "shell/main_window.h"

#include <memory>
#include <utility>

#include "controls/button.h"
#include "controls/driver_box.h"
#include "controls/label.h"
#include "controls/timer.h"
#include "shell/window_layout.h"

namespace {

// Picks the control class by which alternative the settings hold; whatever is not a label, button
// or drive box is read as a timer, and std::get throws std::bad_variant_access if it is not one.
std::unique_ptr<Control> MakeControl(const ControlEntry& entry) {
  if (const auto* label = std::get_if<LabelSettings>(&entry.settings)) return std::make_unique<Label>(*label);
  if (const auto* button = std::get_if<ButtonSettings>(&entry.settings)) return std::make_unique<Button>(*button);
  if (const auto* box = std::get_if<DriverBoxSettings>(&entry.settings)) return std::make_unique<DriverBox>(*box);
  return std::make_unique<Timer>(std::get<TimerSettings>(entry.settings));
}

}  // namespace

// A captioned window with a system menu that clips its children, and a minimize box only when the
// entry asks; neither kThickFrame nor kMaximizeBox is ever set.
std::uint32_t MainWindowStyle(const WindowEntry& entry) {
  return win32::kClipChildren | win32::kCaption | win32::kSysMenu | (entry.minimizeBox ? win32::kMinimizeBox : 0);
}

bool MainWindow::Build() {
  Platform& platform = shell_.platform();
  const WindowEntry& entry = *record_.entry;
  Rect rect = CentredWindowRect(platform.PrimaryScreenSize(), entry.width, entry.height);
  WindowRequest request;
  request.kind = WindowKind::Main;
  request.style = MainWindowStyle(entry);
  request.rect = rect;
  request.text = entry.title;
  request.owner = this;
  handle_ = platform.MakeWindow(request);
  // A zero handle means the window could not be made; loaded is not yet set then.
  if (handle_ == 0) return false;
  record_.loaded = true;
  // The window is placed again only when it did not end up at the requested centred rect.
  if (!(platform.WindowRect(handle_) == rect)) platform.PlaceWindow(handle_, rect);
  platform.SetProgramIcons(handle_);
  platform.SetWindowFont(handle_, platform.StockGuiFont(), false);

  // If any control cannot be made, the whole window is destroyed and Build fails; controls made
  // before the failure keep their components in the records.
  if (!CreateControls()) {
    platform.DestroyWindow(handle_);
    return false;
  }

  // Stacking follows the description order: the first control on top.
  WindowHandle above = 0;
  for (ControlRecord& control : record_.controls) {
    WindowHandle window = control.component->Handle();
    // Example: records A, B, C give A on top, B below A, C below B.
    if (above == 0) {
      platform.PlaceOnTop(window);
    } else {
      platform.PlaceBelow(window, above);
    }
    above = window;
  }
  for (ControlRecord& control : record_.controls) {
    // A control is shown only when its description says visible and the component can be shown;
    // every other control is hidden explicitly.
    bool shown = control.common.visible && control.component->CanBeShown();
    platform.ShowWindow(control.component->Handle(), shown ? ShowMode::ShowWithoutActivating : ShowMode::Hide);
  }

  // The events run in this order before the main window is shown; any handler may destroy the
  // window, and the WindowExists check after each one stops Build before it touches a gone handle.
  for (std::int32_t event : {kBuiltEvent, kMovedEvent, kResizedEvent}) {
    Raise(event);
    if (!platform.WindowExists(handle_)) return true;  // a handler closed it: building stops here
  }
  platform.ShowWindow(handle_, ShowMode::Show);
  return true;
}

// Scans the drives once, so that every control gets the same drives_ in its placement. Example:
// with three records, the third gets kFirstChildId, the second kFirstChildId + kChildIdStep, and
// the first kFirstChildId + 2 * kChildIdStep.
bool MainWindow::CreateControls() {
  // One drive scan serves every drive selector.
  ScanDrives(TheVolumeCalls().DeadlineIn(kVolumeWaitMs));
  // Created in reverse description order, so the last control gets the first identifier.
  int childId = kFirstChildId;
  for (auto control = record_.controls.rbegin(); control != record_.controls.rend(); ++control) {
    const ControlEntry& entry = *control->entry;
    ControlPlacement placement;
    placement.parent = handle_;
    placement.childId = childId;
    // Example: a disabled control that takes focus gets 0x08000000 | 0x00010000 = 0x08010000.
    placement.commonStyle = (control->common.disabled ? win32::kDisabled : 0u) |
                            (entry.takesFocus ? win32::kTabStop : 0u);
    placement.rect = control->common.rect;
    placement.windowNumber = record_.entry->number;
    placement.controlNumber = entry.number;
    placement.drives = &drives_;
    std::unique_ptr<Control> component = MakeControl(entry);
    // On failure the new component is dropped and the records before this one get no component.
    if (!component->Create(placement)) return false;
    control->component = std::move(component);
    childId += kChildIdStep;
  }
  return true;
}

void MainWindow::Raise(std::int32_t eventIndex) { RaiseEvent(record_.entry->number, 0, eventIndex); }

void MainWindow::OnDestroying() {
  // Answers that come from now on are for a window that is going.
  shell_.volumeCalls().Close();
  Raise(kDestroyingEvent);
}

void MainWindow::OnGone() { ControlGone(record_.entry->number, 0); }

// Paints only when the canvas reports an area to paint, filling it with the system's button-face
// colour.
void MainWindow::OnPaint(Canvas& canvas) {
  if (canvas.HasAreaToPaint()) canvas.FillArea(shell_.platform().SystemColour(win32::kColourButtonFace));
}

// Maps the key through KeyActionFor with the window's settings; returns true for every action
// taken and false only for PassOn.
bool MainWindow::OnKeyDown(const KeyPress& key) {
  const WindowEntry& entry = *record_.entry;
  WindowHandle defaultButton = DefaultButton();
  KeySettings settings;
  settings.escCloses = entry.escCloses;
  settings.enterMovesFocus = entry.enterMovesFocus;
  settings.hasDefaultButton = defaultButton != 0;
  switch (KeyActionFor(key, settings)) {
    case KeyAction::Close:
      shell_.platform().SendClose(handle_);
      return true;
    case KeyAction::NextControl:
      MoveFocus(true);
      return true;
    case KeyAction::PreviousControl:
      MoveFocus(false);
      return true;
    case KeyAction::ClickDefaultButton:
      shell_.platform().ClickButton(defaultButton);
      return true;
    case KeyAction::PassOn:
      break;
  }
  return false;
}

bool MainWindow::OnCloseRequest() {
  Raise(kCloseRequestEvent);
  return true;  // the handlers return no value, so none can refuse
}

void MainWindow::OnActivated(bool active) {
  if (active) {
    Raise(kActivatedEvent);
    // activatedBefore_ is never reset, so the first-activation event is raised once for the
    // window's life.
    if (!activatedBefore_) {
      activatedBefore_ = true;
      Raise(kFirstActivationEvent);
    }
    return;
  }
  // The control that got the focus last is already remembered. A window that
  // is minimised first has lost the focus before it is deactivated, so only a
  // focus on the window itself forgets it.
  WindowHandle focus = shell_.platform().FocusedWindow();
  // ControlHolding also matches windows inside a control, so focus in part of a drop-down still
  // records the control's own handle. When the focus is neither in a control nor on the window,
  // for example null after minimising, lastFocus_ keeps its value.
  int focused = ControlHolding(focus);
  if (focused >= 0) {
    lastFocus_ = record_.controls[static_cast<std::size_t>(focused)].component->Handle();
  } else if (focus == handle_) {
    lastFocus_ = 0;
  }
  Raise(kDeactivatedEvent);
}

// Ignored when the number names no record or the record has no component yet.
void MainWindow::RememberFocus(ControlNumber control) {
  ControlRecord* record = shell_.FindControlRecord(record_, control);
  if (record != nullptr && record->component != nullptr) lastFocus_ = record->component->Handle();
}

// Restores the remembered control only while it still belongs to a control and its window exists;
// otherwise focuses the first control in focus order, and leaves the focus alone when that order
// is empty.
void MainWindow::OnGotFocus() {
  Raise(kGotFocusEvent);
  Platform& platform = shell_.platform();
  if (lastFocus_ != 0 && ControlHolding(lastFocus_) >= 0 && platform.WindowExists(lastFocus_)) {
    platform.FocusWindow(lastFocus_);
    return;
  }
  std::vector<int> order = CurrentFocusOrder();
  if (!order.empty()) FocusControl(order.front());
}

void MainWindow::OnLostFocus() { Raise(kLostFocusEvent); }

void MainWindow::OnMoved() { Raise(kMovedEvent); }

void MainWindow::OnResized() { Raise(kResizedEvent); }

void MainWindow::OnDrivesAnnounced() {
  // Nothing changes any more once a fatal error is being reported.
  if (shell_.eventHold() == 0) RebuildDriveLists(TheVolumeCalls().DeadlineIn(kVolumeWaitMs));
}

// Example: drives_.letters 0x0C and a mask of 0x1C rebuild the lists; 0x0C again, or 0 from a
// failed call, does nothing.
void MainWindow::FollowDriveChanges(std::uint64_t deadline) {
  // No drive letters at all is a failed call: the lists stay as they are.
  std::uint32_t letters = shell_.platform().LogicalDriveMask();
  if (letters != 0 && letters != drives_.letters) RebuildDriveLists(deadline);
}

// scanning_ stays true across the waits, so LearnDrive only fills catalog_ and does not hand
// partial lists to the controls; drives_ is replaced once, at the end.
void MainWindow::ScanDrives(std::uint64_t deadline) {
  catalog_.List(shell_.platform().LogicalDriveStrings());
  std::vector<char> letters = catalog_.Letters();
  VolumeCalls& calls = TheVolumeCalls();
  // One bit per listed letter, from DriveLetterBit.
  std::uint32_t listed = 0;
  for (char letter : letters) listed |= DriveLetterBit(letter);
  // A letter that left or joined names another volume: it starts afresh.
  calls.Listed(listed);
  scanning_ = true;
  // All drives answer at once, each on its own worker; a fixed disk asks for
  // its label as its kind comes (LearnDrive).
  for (char letter : letters) calls.Ask(letter, VolumeCall::Kind);
  for (char letter : letters) {
    // The label is awaited for every letter, and all the waits share one deadline, so a slow drive
    // leaves less time for the drives after it.
    calls.Await(letter, VolumeCall::Kind, deadline);
    calls.Await(letter, VolumeCall::Label, deadline);
  }
  scanning_ = false;
  drives_ = catalog_.Scan();
}

// Unlike ListDrives, hands drives_ to every control even when nothing changed.
void MainWindow::RebuildDriveLists(std::uint64_t deadline) {
  ScanDrives(deadline);
  for (ControlRecord& control : record_.controls) {
    if (control.component != nullptr) control.component->FollowDrives(drives_);
  }
}

void MainWindow::LearnDrive(const VolumeAnswer& answer) {
  if (answer.call == VolumeCall::Kind) {
    catalog_.LearnKind(answer.letter, answer.kind);
    // Only a fixed disk is asked for its label, as soon as its kind arrives, so the label can
    // still come within the same scan's waits.
    if (answer.kind == win32::kDriveFixed) TheVolumeCalls().Ask(answer.letter, VolumeCall::Label);
  } else {
    catalog_.LearnLabel(answer.letter, answer.label);
  }
  // Outside a scan, each answer updates the lists at once.
  if (!scanning_) ListDrives();
}

// Controls are told only on a real change, so repeated answers with the same facts do nothing.
void MainWindow::ListDrives() {
  DriveScan known = catalog_.Scan();
  if (known == drives_) return;
  drives_ = std::move(known);
  for (ControlRecord& control : record_.controls) {
    if (control.component != nullptr) control.component->FollowDrives(drives_);
  }
}

// Letters of removable drives in drives_ order, for example "AE" when A and E are removable;
// complete is false while catalog_ still lacks some drive's kind.
RemovableDrives MainWindow::Removable() const {
  RemovableDrives removable;
  for (const ScannedDrive& drive : drives_.drives) {
    if (drive.kind == win32::kDriveRemovable) removable.letters += drive.letter;
  }
  removable.complete = catalog_.KindsKnown();
  return removable;
}

// Shown controls are gathered with their rects, ordered by ReadingOrder, and each position is
// mapped back to a record index. Example: with records 0, 2 and 3 shown and ReadingOrder giving
// {2, 0, 1}, the result is {3, 0, 2}.
std::vector<int> MainWindow::ReadingOrderOfControls() const {
  std::vector<int> shown;
  std::vector<Rect> rects;
  for (std::size_t i = 0; i < record_.controls.size(); ++i) {
    const ControlRecord& control = record_.controls[i];
    if (control.component == nullptr || !control.component->CanBeShown() || !control.common.visible) continue;
    shown.push_back(static_cast<int>(i));
    rects.push_back(shell_.platform().WindowRect(control.component->Handle()));
  }
  std::vector<int> order;
  for (int position : ReadingOrder(rects)) order.push_back(shown[static_cast<std::size_t>(position)]);
  return order;
}

// Hidden controls are left out, and the rest come in reading order.
std::vector<WindowHandle> MainWindow::OnAccessibleChildren() {
  std::vector<WindowHandle> children;
  for (int index : ReadingOrderOfControls()) {
    children.push_back(record_.controls[static_cast<std::size_t>(index)].component->Handle());
  }
  return children;
}

// Looks up the window among the shown controls in reading order; only labels and drive boxes get
// facts, while any other control or an unknown window returns false.
bool MainWindow::OnAccessibleFacts(WindowHandle window, AccessibleFacts& facts) {
  std::vector<int> order = ReadingOrderOfControls();
  for (std::size_t position = 0; position < order.size(); ++position) {
    const ControlRecord& control = record_.controls[static_cast<std::size_t>(order[position])];
    if (control.component->Handle() != window) continue;
    if (IsKind<LabelSettings>(*control.entry)) {
      // A label is text to read, not a window of its own kind.
      facts.hasRole = true;
      facts.role = win32::kRoleStaticText;
      facts.state = win32::kStateReadOnly;
      facts.hasName = true;
      facts.name = static_cast<const Label&>(*control.component).Caption();
      return true;
    }
    if (IsKind<DriverBoxSettings>(*control.entry)) {
      // A list is named by the label before it in its row, whatever the stacking
      // order, and its value is the chosen drive's item.
      if (position > 0) {
        const ControlRecord& before = record_.controls[static_cast<std::size_t>(order[position - 1])];
        Platform& platform = shell_.platform();
        if (IsKind<LabelSettings>(*before.entry) &&
            SameRow(platform.WindowRect(before.component->Handle()), platform.WindowRect(window))) {
          facts.hasName = true;
          facts.name = static_cast<const Label&>(*before.component).Caption();
        }
      }
      facts.hasValue = true;
      facts.value = static_cast<const DriverBox&>(*control.component).SelectedItemText();
      return true;
    }
    return false;
  }
  return false;
}

// One candidate per record, in record order, so the indexes FocusOrder returns are record indexes;
// a record without a component counts as not visible.
std::vector<int> MainWindow::CurrentFocusOrder() const {
  std::vector<FocusCandidate> candidates;
  for (const ControlRecord& control : record_.controls) {
    FocusCandidate candidate;
    candidate.visible = control.component != nullptr && control.component->CanBeShown() && control.common.visible;
    candidate.enabled = !control.common.disabled;
    candidate.takesFocus = control.entry->takesFocus;
    candidate.tabOrder = control.entry->tabOrder;
    candidates.push_back(candidate);
  }
  return FocusOrder(candidates);
}

// Returns the first record whose control is the window or contains it, by IsChildOf; -1 for a null
// handle or a window outside every control.
int MainWindow::ControlHolding(WindowHandle window) const {
  if (window == 0) return -1;
  Platform& platform = shell_.platform();
  for (std::size_t i = 0; i < record_.controls.size(); ++i) {
    const Control* component = record_.controls[i].component.get();
    if (component == nullptr) continue;
    if (component->Handle() == window || platform.IsChildOf(window, component->Handle())) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// current is -1 when the focus is outside the controls; a negative next leaves the focus where it
// is.
void MainWindow::MoveFocus(bool forward) {
  int current = ControlHolding(shell_.platform().FocusedWindow());
  int next = NextInFocusOrder(CurrentFocusOrder(), current, forward);
  if (next >= 0) FocusControl(next);
}

void MainWindow::FocusControl(int index) {
  shell_.platform().FocusWindow(record_.controls[static_cast<std::size_t>(index)].component->Handle());
}

// Returns the first control in record order that reports itself as the default button, or 0 when
// none does, which OnKeyDown passes on as hasDefaultButton false.
WindowHandle MainWindow::DefaultButton() const {
  for (const ControlRecord& control : record_.controls) {
    if (control.component != nullptr && control.component->IsDefaultButton()) return control.component->Handle();
  }
  return 0;
}
