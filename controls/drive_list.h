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
  bool operator==(const ScannedDrive& other) const {
    return letter == other.letter && kind == other.kind && label == other.label;
  }
};

// The drives the system listed at one moment, in its order, and the set of
// their letters (bit 0 for A), to tell later whether the set has changed.
struct DriveScan {
  std::vector<ScannedDrive> drives;
  std::uint32_t letters = 0;
  bool operator==(const DriveScan& other) const { return letters == other.letters && drives == other.drives; }
};

// What is known of the drives the system lists: their letters in its order,
// and each one's kind and a fixed disk's label once a volume call has told
// them. A drive not told of yet is listed as far as it is known.
class DriveCatalog {
 public:
  // The drives the system lists now, from its root strings. A drive still
  // listed keeps what is known of it; a new one is not known yet.
  void List(const std::string& driveStrings);
  // The kind a drive answered; a changed kind forgets the label.
  void LearnKind(char letter, unsigned kind);
  void LearnLabel(char letter, const std::string& label);
  // The listed drives' letters, in the system's order.
  std::vector<char> Letters() const;
  // Whether every listed drive has told its kind.
  bool KindsKnown() const;
  // The drives as far as they are known: one whose kind has not come yet is
  // of unknown kind, listed only where every kind is.
  DriveScan Scan() const;

 private:
  struct Entry {
    char letter = 0;
    bool kindKnown = false;
    unsigned kind = 0;
    std::string label;
  };
  std::vector<Entry> entries_;
};

// The root strings of a drive-strings buffer (each ended by a zero byte, the
// list by an empty string or the end of the buffer).
std::vector<std::string> SplitDriveStrings(const std::string& buffer);

// Whether a selector with this `driveType` lists a drive of kind `driveKind`.
bool DriveTypeAccepts(std::int32_t driveType, unsigned driveKind);

// "L:", the kind in full-width parentheses, and a fixed disk's volume label.
std::string DriveItemText(char letter, unsigned driveKind, const std::string& volumeLabel);

// The items a selector with this `driveType` lists for a scan, in its order.
std::vector<DriveItem> DriveItemsOf(const DriveScan& scan, std::int32_t driveType);

// The bit of a drive letter in a set of letters; 0 for a byte that is no letter.
std::uint32_t DriveLetterBit(char letter);

// Outer width of an opened list: its widest item with the list's margins and
// scroll bar, never narrower than the selector itself.
int DroppedListWidth(const std::vector<int>& itemTextWidths, int selectorWidth, int scrollBarWidth);

// Upper-cases an ASCII letter; every other byte stays as it is.
inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
