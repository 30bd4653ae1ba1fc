// The drive lists follow the machine's drives while the program runs: what
// triggers a rebuild, what it keeps, what a tick asks of the system, and the
// width of the opened list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controls/drive_list.h"
#include "controls/driver_box.h"
#include "monitor/handlers.h"
#include "shell/property_access.h"
#include "test_support.h"

namespace {

constexpr std::int32_t kCurrentDrive = 8;
constexpr std::int32_t kFont = 12;

FakeDrive DriveOf(unsigned kind, bool hasMedium = true, const std::string& label = "") {
  FakeDrive drive;
  drive.kind = kind;
  drive.hasMedium = hasMedium;
  drive.label = label;
  drive.bytes.total = 4096;
  drive.bytes.freeToCaller = 2048;
  return drive;
}

std::string LettersOf(const FakeWindow& combo) {
  std::string letters;
  for (const FakeComboItem& item : combo.items) letters += static_cast<char>(item.data);
  return letters;
}

class DriveFollowTest : public ShellTest {
 protected:
  void SetUp() override {
    fake_.AddDrive('C', DriveOf(win32::kDriveFixed, true, "SYSTEM"));
    fake_.AddDrive('D', DriveOf(win32::kDriveFixed, true, "DATA"));
    fake_.AddDrive('E', DriveOf(win32::kDriveRemovable));
  }

  FakeWindow& AllDrives() { return fake_.Window(ControlWindow(kAllDrivesBoxNumber)); }
  FakeWindow& Removable() { return fake_.Window(ControlWindow(kUsbDriveBoxNumber)); }
  DriverBox& Box(ControlNumber box) {
    return static_cast<DriverBox&>(
        *shell_.FindControlRecord(*shell_.FindWindowRecord(kMainWindowNumber), box)->component);
  }
  void Choose(char letter) {
    std::string letters = LettersOf(AllDrives());
    fake_.ComboSelect(ControlWindow(kAllDrivesBoxNumber), static_cast<int>(letters.find(letter)));
    Box(kAllDrivesBoxNumber).OnNotify(win32::kComboSelEndOk);
  }
  std::string CurrentDrive(ControlNumber box) {
    Text text = TextFromSlot(ReadProperty(kMainWindowNumber, box, kCurrentDrive, kWholeValue));
    std::string read = text != nullptr ? text : "";
    ReleaseText(text);
    return read;
  }
  // The letter of the selected item, or '-' for none.
  static char Selected(const FakeWindow& combo) {
    return combo.selection < 0 ? '-' : static_cast<char>(combo.items[static_cast<std::size_t>(combo.selection)].data);
  }
  // The drive and disk calls that `action` makes.
  template <typename Action>
  std::vector<std::string> DriveCallsOf(Action action) {
    fake_.driveCalls.clear();
    action();
    return fake_.driveCalls;
  }
};

TEST_F(DriveFollowTest, ADriveThatComesOrGoesJoinsOrLeavesBothListsAtTheNextTick) {
  LoadMainWindow();
  EXPECT_EQ(LettersOf(AllDrives()), "CDE");
  EXPECT_EQ(LettersOf(Removable()), "E");

  fake_.AddDrive('G', DriveOf(win32::kDriveRemovable));
  fake_.AddDrive('N', DriveOf(win32::kDriveRemote));
  fake_.FireTimers();
  EXPECT_EQ(LettersOf(AllDrives()), "CDEGN");
  EXPECT_EQ(LettersOf(Removable()), "EG");

  fake_.drives.erase('E');
  fake_.drives.erase('N');
  fake_.FireTimers();
  EXPECT_EQ(LettersOf(AllDrives()), "CDG");
  EXPECT_EQ(LettersOf(Removable()), "G");
}

TEST_F(DriveFollowTest, AnAnnouncementRebuildsAtOnceEvenWhileMonitoringIsStoppedAndWritesNoReadOut) {
  LoadMainWindow();
  fake_.ClickButton(ControlWindow(kMonitorButtonNumber));  // monitoring off: no ticks
  fake_.drives['D'].label = "BACKUP";                      // same letters, new label
  fake_.AddDrive('F', DriveOf(win32::kDriveFixed));
  std::size_t textsBefore = fake_.windowTexts.size();

  fake_.AnnounceDrives();
  EXPECT_EQ(LettersOf(AllDrives()), "CDEF");
  EXPECT_NE(AllDrives().items[1].text.find("BACKUP"), std::string::npos);
  EXPECT_EQ(fake_.windowTexts.size(), textsBefore);  // no read-out, no caption written
  EXPECT_TRUE(fake_.errorBoxes.empty());

  // An announcement with nothing changed still builds the lists afresh.
  fake_.drives['D'].label = "DATA";
  fake_.AnnounceDrives();
  EXPECT_NE(AllDrives().items[1].text.find("DATA"), std::string::npos);
}

TEST_F(DriveFollowTest, ATickAsksTheSystemOnlyWhatItMust) {
  fake_.AddDrive('G', DriveOf(win32::kDriveRemovable, false));
  fake_.AddDrive('H', DriveOf(win32::kDriveRemovable));
  fake_.AddDrive('J', DriveOf(win32::kDriveRemovable));
  fake_.drives['E'].hasMedium = false;
  LoadMainWindow();

  // Removable drives in the system's order until one answers, then the chosen
  // drive, once for its total and free space.
  const std::vector<std::string> steady = {"DriveLetters", "DiskBytes E:\\", "DiskBytes G:\\", "DiskBytes H:\\",
                                           "DiskBytes C:\\"};
  EXPECT_EQ(DriveCallsOf([&] { fake_.FireTimers(); }), steady);
  EXPECT_EQ(DriveCallsOf([&] { fake_.FireTimers(); }), steady);

  // No removable drive holds a medium: each is asked once.
  fake_.drives['H'].hasMedium = false;
  fake_.drives['J'].hasMedium = false;
  EXPECT_EQ(DriveCallsOf([&] { fake_.FireTimers(); }),
            (std::vector<std::string>{"DriveLetters", "DiskBytes E:\\", "DiskBytes G:\\", "DiskBytes H:\\",
                                      "DiskBytes J:\\", "DiskBytes C:\\"}));

  // A changed set of letters: one scan (every drive's kind at once, then the
  // fixed disks' labels as their kinds come), then as before.
  fake_.drives.erase('G');
  fake_.drives.erase('H');
  fake_.drives.erase('J');
  fake_.drives['E'].hasMedium = true;
  EXPECT_EQ(
      DriveCallsOf([&] { fake_.FireTimers(); }),
      (std::vector<std::string>{"DriveLetters", "DriveStrings", "DriveType C:\\", "DriveType D:\\", "DriveType E:\\",
                                "VolumeLabel C:\\", "VolumeLabel D:\\", "DiskBytes E:\\", "DiskBytes C:\\"}));
  EXPECT_EQ(Box(kUsbDriveBoxNumber).storedLetter(), 0);
}

TEST_F(DriveFollowTest, AFailedDriveLetterCallLeavesTheListsAsTheyAre) {
  LoadMainWindow();
  fake_.failKind = FakeCall::DriveLetters;
  fake_.failNumber = fake_.CallCount(FakeCall::DriveLetters) + 1;
  fake_.AddDrive('G', DriveOf(win32::kDriveRemovable));
  EXPECT_EQ(DriveCallsOf([&] { fake_.FireTimers(); }),
            (std::vector<std::string>{"DriveLetters", "DiskBytes E:\\", "DiskBytes C:\\"}));
  EXPECT_EQ(LettersOf(AllDrives()), "CDE");
  fake_.FireTimers();  // the next call answers
  EXPECT_EQ(LettersOf(AllDrives()), "CDEG");
}

struct ChoiceCase {
  const char* name;
  char chosen;             // the user's choice before the change; 0 for none
  const char* remove;      // the drives that go
  const char* add;         // fixed disks that arrive
  const wchar_t* program;  // the program's path
  const char* listed;
  char selected;  // '-' for none
  const char* reads;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class ChoiceAfterRebuildTest : public DriveFollowTest, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(ChoiceAfterRebuildTest, KeepsTheChosenDriveOrFallsBackToTheProgramsOwn) {
  const ChoiceCase& c = GetParam();
  fake_.modulePath = c.program;
  LoadMainWindow();
  if (c.chosen != 0) Choose(c.chosen);
  for (const char* letter = c.remove; *letter != '\0'; ++letter) fake_.drives.erase(*letter);
  for (const char* letter = c.add; *letter != '\0'; ++letter) fake_.AddDrive(*letter, DriveOf(win32::kDriveFixed));
  fake_.AnnounceDrives();
  EXPECT_EQ(LettersOf(AllDrives()), c.listed);
  EXPECT_EQ(Selected(AllDrives()), c.selected);
  EXPECT_EQ(CurrentDrive(kAllDrivesBoxNumber), c.reads);
}

INSTANTIATE_TEST_SUITE_P(DriveFollow, ChoiceAfterRebuildTest,
                         testing::Values(ChoiceCase{"ChosenDriveStays", 'D', "E", "F", L"C:\\Disk\\DiskSpaceQuery.exe",
                                                    "CDF", 'D', "D"},
                                         ChoiceCase{"GoneChoiceFallsBackToTheProgramsDrive", 'E', "E", "",
                                                    L"C:\\Disk\\DiskSpaceQuery.exe", "CD", 'C', "C"},
                                         ChoiceCase{"ProgramsDriveUnlistedChoosesNone", 'E', "E", "",
                                                    L"\\\\server\\share\\DiskSpaceQuery.exe", "CD", '-', "@"},
                                         ChoiceCase{"ProgramsOwnDriveGoneChoosesNone", 0, "D", "",
                                                    L"D:\\DiskSpaceQuery.exe", "CE", '-', "D"},
                                         ChoiceCase{"NothingChosenPicksTheProgramsDriveWhenItArrives", 0, "", "K",
                                                    L"K:\\DiskSpaceQuery.exe", "CDEK", 'K', "K"}),
                         [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST_F(DriveFollowTest, ADriveThatReturnsIsListedAgainButTheChoiceStaysWhereItFellBack) {
  LoadMainWindow();
  Choose('D');
  FakeDrive d = fake_.drives['D'];
  fake_.drives.erase('D');
  fake_.FireTimers();
  EXPECT_EQ(CurrentDrive(kAllDrivesBoxNumber), "C");
  fake_.AddDrive('D', d);
  fake_.FireTimers();
  EXPECT_EQ(LettersOf(AllDrives()), "CDE");
  EXPECT_EQ(Selected(AllDrives()), 'C');
}

TEST_F(DriveFollowTest, TheHiddenRemovableSelectorFollowsTheSameRule) {
  fake_.modulePath = L"E:\\DiskSpaceQuery.exe";
  LoadMainWindow();
  EXPECT_EQ(Selected(Removable()), 'E');
  fake_.AddDrive('G', DriveOf(win32::kDriveRemovable));
  fake_.FireTimers();
  EXPECT_EQ(LettersOf(Removable()), "EG");
  EXPECT_EQ(Selected(Removable()), 'E');
  fake_.drives.erase('E');  // the program's own drive goes: nothing is left to choose
  fake_.FireTimers();
  EXPECT_EQ(LettersOf(Removable()), "G");
  EXPECT_EQ(Selected(Removable()), '-');
  EXPECT_EQ(Box(kUsbDriveBoxNumber).storedLetter(), 0);
}

TEST_F(DriveFollowTest, OnlyTheOpenListWaitsForItToCloseAndTheIndicatorFollowsAtOnce) {
  LoadMainWindow();
  WindowHandle combo = ControlWindow(kAllDrivesBoxNumber);
  WindowHandle indicator = ControlWindow(kUsbIndicatorLabelNumber);
  fake_.drives['E'].hasMedium = false;
  fake_.FireTimers();
  ASSERT_EQ(fake_.Window(indicator).text, gbk::kNoUsbInserted);

  // A stick is plugged in while the user has the list open.
  fake_.DropDown(combo);
  fake_.AddDrive('G', DriveOf(win32::kDriveRemovable));
  fake_.FireTimers();
  EXPECT_EQ(LettersOf(AllDrives()), "CDE") << "the open list changed under the user";
  EXPECT_EQ(LettersOf(Removable()), "EG");
  EXPECT_EQ(fake_.Window(indicator).text, gbk::kUsbInserted);
  fake_.AnnounceDrives();
  EXPECT_EQ(LettersOf(AllDrives()), "CDE");

  // The user picks D as the list closes; the held scan comes after that and keeps it.
  fake_.CloseUp(combo);
  EXPECT_EQ(LettersOf(AllDrives()), "CDE");
  Choose('D');
  fake_.RunPosted();
  EXPECT_EQ(LettersOf(AllDrives()), "CDEG");
  EXPECT_EQ(Selected(AllDrives()), 'D');

  // Opened and closed with nothing held: no scan.
  fake_.DropDown(combo);
  fake_.CloseUp(combo);
  EXPECT_TRUE(DriveCallsOf([&] { fake_.RunPosted(); }).empty());
}

// The field and the read-outs always name the same drive: a list closed
// without a confirmed choice shows the chosen drive again.
TEST_F(DriveFollowTest, AListClosedWithoutAChoiceShowsTheChosenDriveAgain) {
  LoadMainWindow();
  WindowHandle combo = ControlWindow(kAllDrivesBoxNumber);
  WindowHandle total = ControlWindow(kTotalSpaceLabelNumber);
  fake_.drives['D'].bytes.total = 8192;
  fake_.FireTimers();
  const std::string totalOfC = fake_.Window(total).text;

  struct Way {
    const char* name;
    bool confirmed;      // the user confirmed the highlighted item
    bool confirmedLate;  // ... after the close-up (Windows does not fix the order)
  } ways[] = {{"left with Tab, a click elsewhere or another window", false, false},
              {"confirmed, then closed", true, false},
              {"closed, then confirmed", true, true}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Choose('C');
    fake_.DropDown(combo);
    fake_.MoveHighlight(combo, 1);  // D
    if (way.confirmed && !way.confirmedLate) fake_.ConfirmChoice(combo);
    fake_.CloseUp(combo);
    if (way.confirmedLate) fake_.ConfirmChoice(combo);
    fake_.RunPosted();
    fake_.FireTimers();
    char shown = way.confirmed ? 'D' : 'C';
    EXPECT_EQ(Selected(AllDrives()), shown);
    EXPECT_EQ(AllDrives().text, AllDrives().items[shown == 'C' ? 0 : 1].text);
    EXPECT_EQ(CurrentDrive(kAllDrivesBoxNumber), std::string(1, shown));
    EXPECT_EQ(fake_.Window(total).text == totalOfC, shown == 'C');
  }

  // On the closed list the wheel and the arrows choose at once.
  fake_.MoveHighlight(combo, 0);
  fake_.ConfirmChoice(combo);
  fake_.RunPosted();
  EXPECT_EQ(CurrentDrive(kAllDrivesBoxNumber), "C");
}

TEST_F(DriveFollowTest, TheOpenedListIsAsWideAsItsWidestItemAndNeverNarrowerThanTheSelector) {
  // The fake measures a fixed number of pixels a byte; items keep 2 × 3 pixels
  // of margin, the list 2 × 1 of border, and the scroll bar is counted.
  auto listWidth = [](std::size_t bytes, int byteWidth) {
    return static_cast<int>(bytes) * byteWidth + 8 + FakePlatform::kScrollBarWidth;
  };
  const std::string fixedDisk = "C: \xA3\xA8\xD3\xB2\xC5\xCC\xA3\xA9 ";  // "C: （硬盘） "
  LoadMainWindow();
  EXPECT_EQ(Removable().droppedWidth, 104);  // "E:" is narrower than the hidden selector
  EXPECT_EQ(AllDrives().droppedWidth, listWidth(fixedDisk.size() + std::strlen("SYSTEM"), 6));

  const std::string label = "A-VERY-LONG-VOLUME-LABEL";
  fake_.drives['D'].label = label;
  fake_.AnnounceDrives();
  EXPECT_EQ(AllDrives().droppedWidth, listWidth(fixedDisk.size() + label.size(), 6));
  EXPECT_EQ(AllDrives().rect.Width(), 88);  // the selector itself keeps its size

  // Another font: measured in it.
  char description[60] = {};
  std::memcpy(description + 28, "SimSun", 6);
  DataBlock font = DataBlock::FromBytes(description, sizeof description);
  WriteProperty(kMainWindowNumber, kAllDrivesBoxNumber, kFont, kWholeValue, SlotFromPointer(font.Pointer()));
  EXPECT_EQ(AllDrives().droppedWidth, listWidth(fixedDisk.size() + label.size(), 7));
}

TEST(DroppedListWidthTest, WidestItemWithMarginsAndScrollBarOrTheSelectorsWidth) {
  struct Case {
    std::vector<int> widths;
    int selector;
    int expected;
  } cases[] = {
      {{}, 88, 88},              // an empty list
      {{40, 60}, 88, 88},        // 60 + 8 + 17 = 85 fits
      {{40, 63}, 88, 88},        // exactly the selector
      {{64, 10}, 88, 89},        // one pixel more
      {{10, 200, 30}, 88, 225},  // the widest, wherever it is
  };
  for (const Case& c : cases) EXPECT_EQ(DroppedListWidth(c.widths, c.selector, 17), c.expected);
}

TEST_F(DriveFollowTest, ThousandsOfRebuildsLeaveNoTextGdiObjectOrListItemBehind) {
  LoadMainWindow();
  fake_.FireTimers();
  long texts = fake_.liveAllocations;
  std::size_t gdiObjects = fake_.liveGdiObjects.size();
  FakeDrive stick = DriveOf(win32::kDriveRemovable);
  for (int round = 0; round < 2000; ++round) {
    if (round % 2 == 0) {
      fake_.AddDrive('G', stick);
    } else {
      fake_.drives.erase('G');
    }
    if (round % 3 == 0) {
      fake_.AnnounceDrives();
    } else {
      fake_.FireTimers();
    }
  }
  EXPECT_EQ(fake_.liveAllocations, texts);
  EXPECT_EQ(fake_.liveGdiObjects.size(), gdiObjects);
  EXPECT_TRUE(fake_.gdiMistakes.empty());
  EXPECT_EQ(LettersOf(AllDrives()), "CDE");
  EXPECT_EQ(LettersOf(Removable()), "E");
}

}  // namespace
