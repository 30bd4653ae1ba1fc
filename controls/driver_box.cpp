/*
 * Runs the drive selector, a drop-down list filled from a DriveScan and filtered by driveType_.
 * storedLetter_ holds the chosen drive, or 0 for none. A read of currentDrive then falls back to
 * the current drive. listed_ mirrors the list's items for text lookups and width fitting. A scan
 * that arrives while the list is open is held until the close-up, and OnWake then lists it. A
 * choice that a new list changed is announced from OnWake rather than at once.
 */
#include "controls/driver_box.h"

#include <algorithm>

#include "controls/drive_list.h"
#include "controls/font_rule.h"
#include "platform/current_drive.h"

DriverBox::DriverBox(const DriverBoxSettings& settings)
    : storedLetter_(settings.storedLetter),
      driveType_(settings.driveType),
      textColour_(settings.textColour),
      backColour_(settings.backColour) {}

bool DriverBox::Create(const ControlPlacement& placement) {
  Platform& platform = ThePlatform();
  // OnColourRequest hands out this brush for the background.
  brush_ = OwnedGdiObject(platform.CreateSolidBrush(ResolveColour(backColour_)));
  ControlPlacement listPlacement = placement;
  // The window's height includes its open list. A 24-pixel-high placement therefore gets bottom =
  // top + 80.
  listPlacement.rect.bottom = placement.rect.top + std::max(placement.rect.Height(), kDriverBoxMinimumHeight);
  if (!MakeSystemWindow(WindowKind::ComboBox, listPlacement, placement.commonStyle | kDriverBoxStyle, "")) {
    return false;
  }
  ApplyFont(window_, font_, fontObject_, true);
  // Without a scan the list starts empty.
  FillDriveList(DriveItemsOf(placement.drives != nullptr ? *placement.drives : DriveScan(), driveType_));
  return true;
}

void DriverBox::FillDriveList(const std::vector<DriveItem>& items) {
  Platform& platform = ThePlatform();
  platform.ComboReset(window_);
  char target = storedLetter_ != 0 ? storedLetter_ : CurrentDriveLetter();
  int chosen = -1;
  for (const DriveItem& item : items) {
    int index = platform.ComboAdd(window_, item.text);
    // The letter goes in as an unsigned char, and both readers mask the item data with 0xFF to get
    // it back.
    platform.ComboSetItemData(window_, index, static_cast<unsigned char>(item.letter));
    if (item.letter == target) chosen = index;
  }
  // If the target drive is not listed, nothing is chosen and the field is cleared by selecting -1.
  storedLetter_ = chosen >= 0 ? target : '\0';
  platform.ComboSelect(window_, chosen);
  listed_ = items;
  FitDroppedWidth();
}

void DriverBox::FitDroppedWidth() {
  Platform& platform = ThePlatform();
  // Without a font object, the stock GUI font is used to measure.
  GdiHandle font = fontObject_.Get() != 0 ? fontObject_.Get() : platform.StockGuiFont();
  std::vector<std::string> texts;
  texts.reserve(listed_.size());
  for (const DriveItem& item : listed_) texts.push_back(item.text);
  platform.ComboSetDroppedWidth(window_,
                                DroppedListWidth(platform.TextWidths(font, texts), platform.WindowRect(window_).Width(),
                                                 platform.VerticalScrollBarWidth()));
}

void DriverBox::FollowDrives(const DriveScan& drives) {
  if (droppedDown_) {
    // Only the newest scan is held. An earlier held one is replaced.
    heldScan_ = drives;
    scanHeld_ = true;
    return;
  }
  ListDrives(drives);
}

void DriverBox::ListDrives(const DriveScan& drives) {
  std::vector<DriveItem> items = DriveItemsOf(drives, driveType_);
  bool chosenStillListed =
      std::any_of(items.begin(), items.end(), [this](const DriveItem& item) { return item.letter == storedLetter_; });
  char chosenBefore = storedLetter_;
  // For example, if D was chosen and is gone while current drive C is listed, storedLetter_
  // becomes C. It then differs from D, so the selection event is posted.
  if (!chosenStillListed) storedLetter_ = 0;  // the current drive becomes the choice, if listed
  FillDriveList(items);
  if (storedLetter_ != chosenBefore) {
    // Told from the message loop, never inside the handler whose tick
    // brought the drives: handlers do not nest.
    choiceChangedByList_ = true;
    ThePlatform().PostWake(window_);
  }
}

void DriverBox::ShowChosenDrive() {
  int chosen = -1;
  // With nothing chosen the loop does not run, so the field is cleared.
  for (std::size_t i = 0; i < listed_.size() && storedLetter_ != 0; ++i) {
    if (listed_[i].letter == storedLetter_) chosen = static_cast<int>(i);
  }
  Platform& platform = ThePlatform();
  // Selects only when the shown item differs.
  if (platform.ComboSelection(window_) != chosen) platform.ComboSelect(window_, chosen);
}

std::string DriverBox::SelectedItemText() const {
  int selection = ThePlatform().ComboSelection(window_);
  // An index outside listed_ gives the empty text.
  return selection >= 0 && selection < static_cast<int>(listed_.size())
             ? listed_[static_cast<std::size_t>(selection)].text
             : std::string();
}

void DriverBox::SelectDrive(char letter) {
  Platform& platform = ThePlatform();
  // Letter 0 means the current drive. A letter with no item clears both the selection and
  // storedLetter_.
  char target = letter != 0 ? letter : CurrentDriveLetter();
  int count = platform.ComboCount(window_);
  for (int index = 0; index < count; ++index) {
    if (static_cast<char>(platform.ComboItemData(window_, index) & 0xFF) == target) {
      platform.ComboSelect(window_, index);
      storedLetter_ = target;
      return;
    }
  }
  platform.ComboSelect(window_, -1);
  storedLetter_ = 0;
}

PropertyType DriverBox::TypeOf(int ownIndex) const {
  switch (ownIndex) {
    case kDriverBoxCurrentDrive:
      return PropertyType::Text;
    case kDriverBoxDriveType:
    case kDriverBoxTextColour:
    case kDriverBoxBackColour:
      return PropertyType::Integer;
    case kDriverBoxFont:
      return PropertyType::Data;
    default:
      return PropertyType::None;
  }
}

PropertySlot DriverBox::Read(int ownIndex) {
  switch (ownIndex) {
    case kDriverBoxCurrentDrive:
      // The pointer stays valid until the next read of this property.
      currentDriveText_.assign(1, storedLetter_ != 0 ? storedLetter_ : CurrentDriveLetter());
      return SlotFromPointer(currentDriveText_.c_str());
    case kDriverBoxDriveType:
      return SlotFromInteger(driveType_);
    case kDriverBoxTextColour:
      return SlotFromInteger(static_cast<std::int32_t>(textColour_));
    case kDriverBoxBackColour:
      return SlotFromInteger(static_cast<std::int32_t>(backColour_));
    case kDriverBoxFont:
      return SlotFromPointer(font_.Pointer());
    default:
      return 0;
  }
}

void DriverBox::Write(int ownIndex, PropertySlot value) {
  Platform& platform = ThePlatform();
  switch (ownIndex) {
    case kDriverBoxCurrentDrive:
      // Only the first byte counts, so the empty text gives 0, which means the current drive.
      SelectDrive(UpperAscii(*PointerFromSlot(value)));
      break;
    case kDriverBoxDriveType:
      // Listed afresh from a new scan of the drives, which every selector follows.
      driveType_ = std::clamp(IntegerFromSlot(value), 0, 5);
      ReportDrivesWanted();
      break;
    case kDriverBoxTextColour:
      textColour_ = static_cast<Colour>(IntegerFromSlot(value));
      platform.Invalidate(window_, true);
      break;
    case kDriverBoxBackColour:
      backColour_ = static_cast<Colour>(IntegerFromSlot(value));
      // A new back colour needs a new brush for later colour requests.
      brush_ = OwnedGdiObject(platform.CreateSolidBrush(ResolveColour(backColour_)));
      platform.Invalidate(window_, true);
      break;
    case kDriverBoxFont:
      font_ = DataBlock::FromPointer(PointerFromSlot(value));
      ApplyFont(window_, font_, fontObject_, true);
      // Item widths depend on the font, so the list is refitted.
      FitDroppedWidth();
      break;
    default:
      break;
  }
}

void DriverBox::OnNotify(unsigned code) {
  Platform& platform = ThePlatform();
  switch (code) {
    case win32::kComboSelEndOk: {
      int selection = platform.ComboSelection(window_);
      // The letter comes from the item data, not from the item text.
      storedLetter_ = selection < 0 ? '\0' : static_cast<char>(platform.ComboItemData(window_, selection) & 0xFF);
      Raise(kSelectionEvent);
      break;
    }
    case win32::kComboDropDown:
      droppedDown_ = true;
      break;
    case win32::kComboCloseUp:
      // The rest waits until the notifications of this close-up, the user's
      // choice among them (before or after it), have been handled.
      droppedDown_ = false;
      platform.PostWake(window_);
      break;
    case win32::kComboSetFocus:
      ReportFocus(true);
      break;
    case win32::kComboKillFocus:
      ReportFocus(false);
      break;
    default:
      break;
  }
}

void DriverBox::OnWake() {
  if (droppedDown_) return;  // opened again meanwhile: its own close-up comes back here
  if (scanHeld_) {
    scanHeld_ = false;
    ListDrives(heldScan_);
  } else {
    // Closed without a confirmed choice, the field may still show the item the
    // user last moved to: it shows the chosen drive again, the one the read-outs show.
    ShowChosenDrive();
  }
  // The event is raised only after any held scan has been listed, so handlers see the final
  // choice.
  if (choiceChangedByList_) {
    choiceChangedByList_ = false;
    Raise(kSelectionEvent);
  }
}

bool DriverBox::OnColourRequest(ColourAnswer& answer) {
  answer.text = textColour_;
  // The background resolves the button-face sentinel, like the brush does.
  answer.background = ResolveColour(backColour_);
  answer.brush = brush_.Get();
  return true;
}
