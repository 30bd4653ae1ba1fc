// Which drives a drive selector lists, and the text of each item.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DriveItem {
  std::string text;  // GBK, such as "C: （硬盘） SYSTEM"
  char letter = 0;   // upper case
};

// One drive as a scan found it.
struct ScannedDrive {
  char letter = 0;  // upper case
  unsigned kind = 0;
  std::string label;  // GBK; asked of fixed disks only, empty for the others
};

// The drives the system listed at one moment, in its order, and the set of
// their letters (bit 0 for A), to tell later whether the set has changed.
struct DriveScan {
  std::vector<ScannedDrive> drives;
  std::uint32_t letters = 0;
};

// The root strings of a drive-strings buffer (each ended by a zero byte, the
// list by an empty string or the end of the buffer).
std::vector<std::string> SplitDriveStrings(const std::string& buffer);

// Whether a selector with this `driveType` lists a drive of kind `driveKind`.
bool DriveTypeAccepts(std::int32_t driveType, unsigned driveKind);

// "L:", the kind in full-width parentheses, and a fixed disk's volume label.
std::string DriveItemText(char letter, unsigned driveKind, const std::string& volumeLabel);

// Asks the system for its drives now: the drive strings, each drive's kind and
// each fixed disk's volume label.
DriveScan ScanDrives();

// The items a selector with this `driveType` lists for a scan, in its order.
std::vector<DriveItem> DriveItemsOf(const DriveScan& scan, std::int32_t driveType);

// The bit of a drive letter in a set of letters; 0 for a byte that is no letter.
std::uint32_t DriveLetterBit(char letter);

// Outer width of an opened list: its widest item with the list's margins and
// scroll bar, never narrower than the selector itself.
int DroppedListWidth(const std::vector<int>& itemTextWidths, int selectorWidth, int scrollBarWidth);

// Upper-cases an ASCII letter; every other byte stays as it is.
inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
