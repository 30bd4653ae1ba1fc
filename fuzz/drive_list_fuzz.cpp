// SplitDriveStrings, DriveCatalog and DriveItemsOf over arbitrary drive lists
// and answers, against a model: roots up to the first empty string or the end
// of the buffer, each listed under its upper-cased first byte; a drive whose
// kind has come is listed by that kind, with a fixed disk's label once it has
// come, and one whose kind has not come as a drive of unknown kind; items in
// the roots' order.
//
// Input: one byte giving the length of the drive-strings buffer, the buffer
// (zero bytes end the roots), one byte per root whose low 3 bits are the kind
// its answer gives (0 to 7, 7 being a kind the program does not know) and
// whose bit 3 says its kind has not come yet, then the volume labels,
// separated by zero bytes, answered to the fixed disks in turn.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "controls/drive_list.h"
#include "fuzz_support.h"

namespace {

// The drives and answers of one input.
struct FuzzDrives {
  std::string driveStrings;
  std::vector<unsigned> answers;    // by root: the kind, and kNotYet when it has not come
  std::vector<std::string> labels;  // answered to the fixed disks in turn
};
constexpr unsigned kNotYet = 8;

std::vector<std::string> ModelRoots(const std::string& buffer) {
  std::vector<std::string> roots;
  std::string current;
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    if (buffer[i] != '\0') {
      current += buffer[i];
    } else if (current.empty()) {
      return roots;  // an empty string ends the list
    } else {
      roots.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) roots.push_back(current);  // the buffer ended inside a root
  return roots;
}

std::string Listed(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) out += "\"" + Escaped(text) + "\" ";
  return out;
}

char ModelUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool ModelAccepts(std::int32_t driveType, unsigned kind) {
  // driveType 1..5 -> removable, fixed, optical, network, RAM disk.
  static const unsigned kOnlyKind[] = {0, 2, 3, 5, 4, 6};
  if (driveType == 0) return true;
  if (driveType < 0 || driveType > 5) return false;
  return kind == kOnlyKind[driveType];
}

std::string ModelSuffix(unsigned kind) {
  const std::string open = " \xA3\xA8";  // blank and full-width "("
  const std::string close = "\xA3\xA9";  // full-width ")"
  switch (kind) {
    case 3: return open + "\xD3\xB2\xC5\xCC" + close;                              // hard disk
    case 4: return open + "\xCD\xF8\xC2\xE7\xC7\xFD\xB6\xAF\xC6\xF7" + close;      // network drive
    case 5: return open + "\xB9\xE2\xC7\xFD" + close;                              // optical drive
    case 6: return open + "\xC4\xDA\xB4\xE6\xD0\xE9\xC4\xE2\xC7\xFD\xB6\xAF\xC6\xF7" + close;  // RAM disk
    default: return std::string();
  }
}

void CheckList(const FuzzDrives& input, const std::vector<std::string>& roots, std::int32_t driveType) {
  DriveCatalog catalog;
  catalog.List(input.driveStrings);
  std::vector<char> letters = catalog.Letters();
  // The answers, as the workers give them, in the roots' order.
  std::size_t nextLabel = 0;
  for (std::size_t i = 0; i < letters.size() && i < input.answers.size(); ++i) {
    if (input.answers[i] == kNotYet) continue;
    catalog.LearnKind(letters[i], input.answers[i]);
    if (input.answers[i] == win32::kDriveFixed && nextLabel < input.labels.size()) {
      catalog.LearnLabel(letters[i], input.labels[nextLabel++]);
    }
  }
  std::vector<DriveItem> items = DriveItemsOf(catalog.Scan(), driveType);

  // The model: what is known of each letter after the answers, then the roots in order.
  struct Known {
    bool kindKnown = false;
    unsigned kind = 0;
    std::string label;
  };
  std::vector<std::pair<char, Known>> known;
  auto of = [&known](char letter) -> Known& {
    for (auto& entry : known) {
      if (entry.first == letter) return entry.second;
    }
    known.emplace_back(letter, Known());
    return known.back().second;
  };
  std::size_t label = 0;
  for (std::size_t i = 0; i < roots.size() && i < input.answers.size(); ++i) {
    if (input.answers[i] == kNotYet) continue;
    Known& drive = of(ModelUpper(roots[i][0]));
    if (!drive.kindKnown || drive.kind != input.answers[i]) drive.label.clear();
    drive.kindKnown = true;
    drive.kind = input.answers[i];
    if (drive.kind == win32::kDriveFixed && label < input.labels.size()) drive.label = input.labels[label++];
  }
  std::vector<DriveItem> expected;
  for (const std::string& root : roots) {
    char letter = ModelUpper(root[0]);
    const Known& drive = of(letter);
    unsigned kind = drive.kindKnown ? drive.kind : win32::kDriveUnknown;
    if (!ModelAccepts(driveType, kind)) continue;
    std::string text = std::string{letter, ':'} + ModelSuffix(kind);
    if (kind == win32::kDriveFixed && !drive.label.empty()) text += " " + drive.label;
    expected.push_back(DriveItem{text, letter});
  }

  FUZZ_CHECK(letters.size() == roots.size(), "driveType %d: %zu drives listed, expected %zu", driveType, letters.size(),
             roots.size());
  FUZZ_CHECK(items.size() == expected.size(), "driveType %d: %zu items, expected %zu", driveType, items.size(),
             expected.size());
  for (std::size_t i = 0; i < items.size() && i < expected.size(); ++i) {
    const DriveItem& item = items[i];
    FUZZ_CHECK(item.text.size() >= 2 && item.text[0] == item.letter && item.text[1] == ':',
               "driveType %d: item %zu \"%s\" does not start with its letter", driveType, i,
               Escaped(item.text).c_str());
    FUZZ_CHECK(item.letter == expected[i].letter && item.text == expected[i].text,
               "driveType %d: item %zu is '%s' \"%s\", expected '%s' \"%s\"", driveType, i,
               Escaped(std::string(1, item.letter)).c_str(), Escaped(item.text).c_str(),
               Escaped(std::string(1, expected[i].letter)).c_str(), Escaped(expected[i].text).c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  FuzzDrives input;
  std::size_t at = 0;
  std::size_t length = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[at++]);
  if (length > bytes.size() - at) length = bytes.size() - at;
  input.driveStrings = bytes.substr(at, length);
  at += length;

  const std::vector<std::string> roots = ModelRoots(input.driveStrings);
  for (std::size_t i = 0; i < roots.size(); ++i) {
    unsigned answer = at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : win32::kDriveNoRootDir;
    input.answers.push_back((answer & 8u) != 0 ? kNotYet : answer & 7u);
  }
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\0', at);
    if (end == std::string::npos) end = bytes.size();
    input.labels.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }

  std::vector<std::string> split = SplitDriveStrings(input.driveStrings);
  FUZZ_CHECK(split == roots, "SplitDriveStrings(\"%s\") gave %s, expected %s", Escaped(input.driveStrings).c_str(),
             Listed(split).c_str(), Listed(roots).c_str());
  for (std::int32_t driveType = -1; driveType <= 6; ++driveType) CheckList(input, roots, driveType);
  CheckList(input, roots, std::numeric_limits<std::int32_t>::min());
  CheckList(input, roots, std::numeric_limits<std::int32_t>::max());
  return 0;
}
