/*
 * Turns the system's drive list into selector items. DriveCatalog keeps the listed drives in the
 * system's order and learns each drive's kind, and a fixed disk's label, as they arrive. It then
 * hands out a DriveScan. DriveItemsOf filters that scan by a selector's drive type and formats
 * each item's text. DroppedListWidth sizes the opened list.
 */
#include "controls/drive_list.h"

#include <algorithm>
#include <utility>

#include "platform/platform.h"

// For example, "A:\\" 0 "C:\\" 0 0 gives {"A:\\", "C:\\"}. A last root without its zero byte is
// still kept.
std::vector<std::string> SplitDriveStrings(const std::string& buffer) {
  std::vector<std::string> roots;
  std::string::size_type start = 0;
  while (start < buffer.size() && buffer[start] != '\0') {
    std::string::size_type end = buffer.find('\0', start);
    if (end == std::string::npos) end = buffer.size();
    roots.push_back(buffer.substr(start, end - start));
    start = end + 1;
  }
  return roots;
}

// Type 0 accepts every kind, including unknown. Types 1 to 5 each accept one kind, and any other
// type accepts none.
bool DriveTypeAccepts(std::int32_t driveType, unsigned driveKind) {
  switch (driveType) {
    case 0:
      return true;
    case 1:
      return driveKind == win32::kDriveRemovable;
    case 2:
      return driveKind == win32::kDriveFixed;
    case 3:
      return driveKind == win32::kDriveCdrom;
    case 4:
      return driveKind == win32::kDriveRemote;
    case 5:
      return driveKind == win32::kDriveRamdisk;
    default:
      return false;
  }
}

// Only a fixed disk gets its label, after a space and only when the label is not empty.
std::string DriveItemText(char letter, unsigned driveKind, const std::string& volumeLabel) {
  std::string text(1, UpperAscii(letter));
  text += ':';
  switch (driveKind) {
    case win32::kDriveFixed:
      text += " \xA3\xA8\xD3\xB2\xC5\xCC\xA3\xA9";  //  （硬盘）
      if (!volumeLabel.empty()) text += ' ' + volumeLabel;
      break;
    case win32::kDriveRemote:
      text += " \xA3\xA8\xCD\xF8\xC2\xE7\xC7\xFD\xB6\xAF\xC6\xF7\xA3\xA9";  //  （网络驱动器）
      break;
    case win32::kDriveCdrom:
      text += " \xA3\xA8\xB9\xE2\xC7\xFD\xA3\xA9";  //  （光驱）
      break;
    case win32::kDriveRamdisk:
      text += " \xA3\xA8\xC4\xDA\xB4\xE6\xD0\xE9\xC4\xE2\xC7\xFD\xB6\xAF\xC6\xF7\xA3\xA9";  //  （内存虚拟驱动器）
      break;
    default:
      break;  // removable, unknown and rootless drives have no suffix
  }
  return text;
}

void DriveCatalog::List(const std::string& driveStrings) {
  std::vector<Entry> listed;
  // SplitDriveStrings never yields an empty root, so root[0] is always a real byte.
  for (const std::string& root : SplitDriveStrings(driveStrings)) {
    Entry entry;
    entry.letter = UpperAscii(root[0]);
    for (const Entry& known : entries_) {
      // A drive listed before keeps its kind and label. A new one starts with an unknown kind, and
      // a drive no longer listed is dropped.
      if (known.letter == entry.letter) entry = known;
    }
    listed.push_back(std::move(entry));
  }
  entries_ = std::move(listed);
}

void DriveCatalog::LearnKind(char letter, unsigned kind) {
  for (Entry& entry : entries_) {
    if (entry.letter != letter) continue;
    // Clearing the label here means a label never outlives the kind it was asked for.
    if (!entry.kindKnown || entry.kind != kind) entry.label.clear();
    entry.kindKnown = true;
    entry.kind = kind;
  }
}

void DriveCatalog::LearnLabel(char letter, const std::string& label) {
  for (Entry& entry : entries_) {
    // A label is kept only once the drive is known to be a fixed disk, and is ignored otherwise.
    if (entry.letter == letter && entry.kindKnown && entry.kind == win32::kDriveFixed) entry.label = label;
  }
}

std::vector<char> DriveCatalog::Letters() const {
  std::vector<char> letters;
  for (const Entry& entry : entries_) letters.push_back(entry.letter);
  return letters;
}

bool DriveCatalog::KindsKnown() const {
  return std::all_of(entries_.begin(), entries_.end(), [](const Entry& entry) { return entry.kindKnown; });
}

DriveScan DriveCatalog::Scan() const {
  DriveScan scan;
  for (const Entry& entry : entries_) {
    ScannedDrive drive;
    drive.letter = entry.letter;
    // A drive of unknown kind is listed only by a selector of type 0.
    drive.kind = entry.kindKnown ? entry.kind : win32::kDriveUnknown;
    drive.label = entry.label;
    // For drives C and D, the bits are 1<<2 and 1<<3, giving 0xC.
    scan.letters |= DriveLetterBit(drive.letter);
    scan.drives.push_back(std::move(drive));
  }
  return scan;
}

std::vector<DriveItem> DriveItemsOf(const DriveScan& scan, std::int32_t driveType) {
  std::vector<DriveItem> items;
  for (const ScannedDrive& drive : scan.drives) {
    if (DriveTypeAccepts(driveType, drive.kind)) {
      items.push_back(DriveItem{DriveItemText(drive.letter, drive.kind, drive.label), drive.letter});
    }
  }
  return items;
}

std::uint32_t DriveLetterBit(char letter) {
  char upper = UpperAscii(letter);
  // For example, 'c' becomes 'C', giving 1<<2 = 4.
  return upper >= 'A' && upper <= 'Z' ? std::uint32_t{1} << (upper - 'A') : 0;
}

int DroppedListWidth(const std::vector<int>& itemTextWidths, int selectorWidth, int scrollBarWidth) {
  // A list item keeps a few pixels free on each side, and the list has a
  // one-pixel border; the scroll bar is counted as if always there.
  constexpr int kItemMargins = 2 * 3;
  constexpr int kBorders = 2 * 1;
  int widest = 0;
  for (int width : itemTextWidths) widest = std::max(widest, width);
  // With text widths {50, 120}, selector width 100 and scroll bar 17: 120+6+2+17 = 145, so the
  // result is 145. With selector width 200 the result is 200.
  return std::max(selectorWidth, widest + kItemMargins + kBorders + scrollBarWidth);
}
