// The drive selector: a drop-down list of the computer's drives. Its
// currentDrive reads as the chosen drive's letter, or the current drive's
// letter when none is chosen.
#pragma once

#include <string>

#include "controls/control.h"
#include "controls/drive_list.h"
#include "platform/owned_gdi_object.h"
#include "shell/window_description.h"

enum DriverBoxProperty : int {
  kDriverBoxCurrentDrive = 0,
  kDriverBoxDriveType = 1,
  kDriverBoxTextColour = 2,
  kDriverBoxBackColour = 3,
  kDriverBoxFont = 4,
};

constexpr std::uint32_t kDriverBoxStyle = 0x44200043;  // child, clip siblings, scroll bar, drop-down list, auto scroll
constexpr std::int32_t kDriverBoxMinimumHeight = 80;    // the selection field with its open list
constexpr std::int32_t kSelectionEvent = 0;

class DriverBox : public Control {
 public:
  explicit DriverBox(const DriverBoxSettings& settings);

  bool Create(const ControlPlacement& placement) override;
  PropertyType TypeOf(int ownIndex) const override;
  PropertySlot Read(int ownIndex) override;
  void Write(int ownIndex, PropertySlot value) override;

  void OnNotify(unsigned code) override;
  bool OnColourRequest(ColourAnswer& answer) override;
  void OnWake() override;

  // Lists the drives of a new scan. The chosen drive stays chosen while it is
  // listed; otherwise the current drive is chosen, or none, and the selection
  // event follows from the message loop. While the list is dropped down the
  // scan waits until it has closed.
  void FollowDrives(const DriveScan& drives) override;

  char storedLetter() const { return storedLetter_; }
  // The text of the item the selection field shows; empty when none.
  std::string SelectedItemText() const;

 private:
  void FillDriveList(const std::vector<DriveItem>& items);
  void ListDrives(const DriveScan& drives);
  // The selection field shows the chosen drive's item, or nothing.
  void ShowChosenDrive();
  // Makes the opened list wide enough for its widest item in the list's font.
  void FitDroppedWidth();
  void SelectDrive(char letter);

  char storedLetter_;
  std::int32_t driveType_;
  Colour textColour_;
  Colour backColour_;
  DataBlock font_;
  OwnedGdiObject brush_;
  OwnedGdiObject fontObject_;
  std::string currentDriveText_;  // what the last read of currentDrive handed out
  std::vector<DriveItem> listed_;  // the items of the list, in its order
  bool droppedDown_ = false;
  bool scanHeld_ = false;
  bool choiceChangedByList_ = false;  // a new list changed the choice: the selection event is to come
  DriveScan heldScan_;                // the newest scan that came while the list was dropped down
};
