// Drives that answer late, or never: the window never waits for them beyond
// a short bound, the read-outs never show one drive's figures beside another's
// name, every answer is written when it comes if it still matters, for the
// volume that was asked, and nothing is written that no drive answered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/driver_box.h"
#include "monitor/handlers.h"
#include "platform/volume_calls.h"
#include "shell/property_access.h"
#include "test_support.h"

namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr char kQueryFailed[] = "0KB(0GB)";
const std::string kFixed = " \xA3\xA8\xD3\xB2\xC5\xCC\xA3\xA9";  //  （硬盘）

std::string TotalReadOut(std::uint64_t kibibytes) {
  return std::to_string(kibibytes) + "KB\xA3\xA8" + std::to_string(kibibytes >> 20) + "GB \xA3\xA9";
}
std::string FreeReadOut(std::uint64_t kibibytes) {
  return std::to_string(kibibytes) + "KB\xA3\xA8" + std::to_string(kibibytes >> 20) + "GB\xA3\xA9";
}

FakeDrive Disk(unsigned kind, std::uint64_t totalKiB, std::uint64_t freeKiB, const std::string& label = "") {
  FakeDrive drive;
  drive.kind = kind;
  drive.label = label;
  drive.bytes.total = totalKiB * kKiB;
  drive.bytes.freeToCaller = freeKiB * kKiB;
  return drive;
}

class SlowDriveTest : public ShellTest {
 protected:
  void SetUp() override {
    fake_.AddDrive('C', Disk(win32::kDriveFixed, 488281250, 16777216, "SYSTEM"));
    fake_.AddDrive('D', Disk(win32::kDriveFixed, 1048576, 1048575, "DATA"));
    fake_.AddDrive('E', Disk(win32::kDriveRemovable, 2048, 1024));
  }
  void Load() {
    LoadMainWindow();
    total_ = ControlWindow(kTotalSpaceLabelNumber);
    free_ = ControlWindow(kFreeSpaceLabelNumber);
    indicator_ = ControlWindow(kUsbIndicatorLabelNumber);
    selector_ = ControlWindow(kAllDrivesBoxNumber);
  }
  void Tick() { fake_.FireTimers(); }
  // The user confirms a drive in the visible list; what follows from the message loop runs too.
  void Choose(char letter) {
    const FakeWindow& list = fake_.Window(selector_);
    for (std::size_t i = 0; i < list.items.size(); ++i) {
      if (static_cast<char>(list.items[i].data) == letter) fake_.MoveHighlight(selector_, static_cast<int>(i));
    }
    fake_.ConfirmChoice(selector_);
    fake_.RunPosted();
  }
  void Hold(char letter) { fake_.answering[letter] = FakeAnswering::Held; }
  void AnswerAtOnce(char letter) { fake_.answering[letter] = FakeAnswering::AtOnce; }
  // The held call of `letter` answers, and the answer arrives through the message loop.
  void Release(char letter) {
    fake_.ReleaseVolumeCall(letter);
    fake_.RunPosted();
  }
  long CallsStarted(char letter) const {
    return static_cast<long>(std::count_if(fake_.workerCalls.begin(), fake_.workerCalls.end(),
                                           [letter](const std::string& call) { return call[0] == letter; }));
  }
  std::string RemovableLetters() {
    std::string letters;
    for (const FakeComboItem& item : fake_.Window(ControlWindow(kUsbDriveBoxNumber)).items) {
      letters += static_cast<char>(item.data);
    }
    return letters;
  }
  std::string Total() { return fake_.Window(total_).text; }
  std::string Free() { return fake_.Window(free_).text; }
  std::string Indicator() { return fake_.Window(indicator_).text; }
  std::vector<std::string> ItemTexts() {
    std::vector<std::string> texts;
    for (const FakeComboItem& item : fake_.Window(selector_).items) texts.push_back(item.text);
    return texts;
  }
  bool WaitsBounded() const {
    return std::all_of(fake_.answerWaits.begin(), fake_.answerWaits.end(),
                       [](const std::pair<char, unsigned>& wait) { return wait.second <= kVolumeWaitMs; });
  }

  WindowHandle total_ = 0, free_ = 0, indicator_ = 0, selector_ = 0;
};

TEST_F(SlowDriveTest, HealthyDrivesAnswerWithinTheTickAndNoWaitIsLongerThanTheBound) {
  Load();
  fake_.windowTexts.clear();
  Tick();
  using Write = std::pair<WindowHandle, std::string>;
  EXPECT_EQ(fake_.windowTexts,
            (std::vector<Write>{
                {indicator_, gbk::kUsbInserted}, {total_, TotalReadOut(488281250)}, {free_, FreeReadOut(16777216)}}));
  EXPECT_FALSE(fake_.answerWaits.empty());
  EXPECT_TRUE(WaitsBounded());
}

TEST_F(SlowDriveTest, ALateAnswerIsWrittenWhenItComesAndTheDriveIsAskedOnceMeanwhile) {
  Load();
  Hold('C');
  for (int tick = 0; tick < 5; ++tick) Tick();
  EXPECT_EQ(Indicator(), gbk::kUsbInserted) << "the indicator waited for the slow drive";
  EXPECT_EQ(Total(), gbk::kDetecting);
  EXPECT_EQ(Free(), gbk::kDetecting);
  EXPECT_EQ(CallsStarted('C'), 3) << "its kind and label at start-up, then one disk-space call for five ticks";
  EXPECT_TRUE(WaitsBounded());

  Release('C');
  EXPECT_EQ(Total(), TotalReadOut(488281250));
  EXPECT_EQ(Free(), FreeReadOut(16777216));

  // Slow again: its own last figures stay until the next answer.
  fake_.drives['C'].bytes.freeToCaller = 1048576 * kKiB;
  Tick();
  Tick();
  EXPECT_EQ(Free(), FreeReadOut(16777216));
  Release('C');
  EXPECT_EQ(Free(), FreeReadOut(1048576));

  // The medium goes while a call hangs: the late answer is a failure, and it shows as one.
  Tick();
  fake_.drives['C'].hasMedium = false;
  Release('C');
  EXPECT_EQ(Total(), kQueryFailed);
  EXPECT_EQ(Free(), kQueryFailed);
}

// A drive whose last answer took longer than the wait is asked without
// waiting until one comes in time again: a slow share costs no tick a wait.
TEST_F(SlowDriveTest, ADriveThatWasSlowIsAskedWithoutWaitingUntilItIsQuickAgain) {
  Load();
  Tick();
  Hold('C');
  Tick();  // waited for once, in vain
  fake_.clock += 20000;
  Release('C');
  ASSERT_EQ(Total(), TotalReadOut(488281250));

  auto waitedFor = [this] {
    for (const std::pair<char, unsigned>& wait : fake_.answerWaits) {
      if (wait.first == 'C' && wait.second > 0) return true;
    }
    return false;
  };
  fake_.answerWaits.clear();
  Tick();
  EXPECT_FALSE(waitedFor()) << "a tick waited for a drive that was slow";
  EXPECT_TRUE(fake_.VolumeCallHeld('C'));

  // It answers quickly now: written when it comes, and waited for again afterwards.
  fake_.drives['C'].bytes.total = 1048576 * kKiB;
  Release('C');
  EXPECT_EQ(Total(), TotalReadOut(1048576));
  AnswerAtOnce('C');
  fake_.answerWaits.clear();
  fake_.windowTexts.clear();
  Tick();
  EXPECT_TRUE(waitedFor());
  EXPECT_EQ(fake_.windowTexts.size(), 3u) << "indicator, total and free, in the tick";
}

TEST_F(SlowDriveTest, AChoiceShowsDetectingUntilItsDriveAnswersAndNeverAnotherDrivesFigures) {
  Load();
  Tick();
  ASSERT_EQ(Total(), TotalReadOut(488281250));

  Hold('D');
  Choose('D');
  EXPECT_EQ(fake_.Window(selector_).text, "D:" + kFixed + " DATA");
  EXPECT_EQ(Total(), gbk::kDetecting) << "C's figures beside D's name";
  EXPECT_EQ(Free(), gbk::kDetecting);
  Tick();
  EXPECT_EQ(Total(), gbk::kDetecting);

  // Back to C, which answers at once; D's late answer no longer matters.
  Choose('C');
  EXPECT_EQ(Total(), TotalReadOut(488281250));
  Release('D');
  EXPECT_EQ(Total(), TotalReadOut(488281250));
  EXPECT_EQ(Free(), FreeReadOut(16777216));

  // A drive that answers at once shows as it is chosen, without waiting for a tick.
  AnswerAtOnce('D');
  Choose('D');
  EXPECT_EQ(Total(), TotalReadOut(1048576));
  EXPECT_EQ(Free(), FreeReadOut(1048575));
}

// Stopped, nothing is asked: another drive reads "检测中ing", and the drive
// whose figures the read-outs hold shows them again when it is chosen back.
TEST_F(SlowDriveTest, AChoiceWhileMonitoringIsStoppedAsksNothingAndTheDriveChosenBackShowsItsFigures) {
  Load();
  Tick();
  fake_.ClickButton(ControlWindow(kMonitorButtonNumber));
  long started = static_cast<long>(fake_.workerCalls.size());
  Choose('D');
  EXPECT_EQ(Total(), gbk::kDetecting);
  EXPECT_EQ(Free(), gbk::kDetecting);
  Choose('C');
  EXPECT_EQ(Total(), TotalReadOut(488281250));
  EXPECT_EQ(Free(), FreeReadOut(16777216));
  Choose('D');
  EXPECT_EQ(Total(), gbk::kDetecting);
  EXPECT_EQ(static_cast<long>(fake_.workerCalls.size()), started);
  fake_.ClickButton(ControlWindow(kMonitorButtonNumber));
  Tick();
  EXPECT_EQ(Total(), TotalReadOut(1048576));
}

// A drive that goes away takes the choice with it: the read-outs follow the
// program's own drive at once, not at the next tick.
TEST_F(SlowDriveTest, WhenTheChosenDriveGoesTheReadOutsFollowTheNewChoiceAtOnce) {
  Load();
  Tick();
  Choose('E');
  ASSERT_EQ(Total(), TotalReadOut(2048));
  fake_.drives.erase('E');
  fake_.AnnounceDrives();
  fake_.RunPosted();
  EXPECT_EQ(fake_.Window(selector_).selection, 0);
  EXPECT_EQ(Total(), TotalReadOut(488281250));

  // Stopped, nothing is asked: E reads "检测中ing", and when it goes the
  // read-outs show again the figures they hold, C's own.
  fake_.ClickButton(ControlWindow(kMonitorButtonNumber));
  fake_.AddDrive('E', Disk(win32::kDriveRemovable, 2048, 1024));
  fake_.AnnounceDrives();
  Choose('E');
  EXPECT_EQ(Total(), gbk::kDetecting);
  long started = static_cast<long>(fake_.workerCalls.size());
  fake_.drives.erase('E');
  fake_.AnnounceDrives();
  fake_.RunPosted();
  EXPECT_EQ(fake_.Window(selector_).selection, 0);
  EXPECT_EQ(Total(), TotalReadOut(488281250));
  EXPECT_EQ(Free(), FreeReadOut(16777216));
  for (std::size_t i = static_cast<std::size_t>(started); i < fake_.workerCalls.size(); ++i) {
    EXPECT_EQ(fake_.workerCalls[i].find("Space"), std::string::npos) << "asked while stopped: " << fake_.workerCalls[i];
  }
}

TEST_F(SlowDriveTest, AStuckDriveHoldsUpNoOtherAndTheIndicatorShowsTheLatestFinishedProbe) {
  fake_.AddDrive('G', Disk(win32::kDriveRemovable, 4096, 2048));
  fake_.drives['E'].hasMedium = false;
  Load();
  Tick();
  ASSERT_EQ(Indicator(), gbk::kUsbInserted);  // G

  // E never answers again, G loses its medium: G's probe still comes at once.
  Hold('E');
  fake_.drives['G'].hasMedium = false;
  Tick();
  EXPECT_EQ(Indicator(), gbk::kNoUsbInserted);
  EXPECT_EQ(Total(), TotalReadOut(488281250));

  // A medium goes into E while its probe hangs: the indicator changes when the probe finishes.
  fake_.drives['E'].hasMedium = true;
  Tick();
  EXPECT_EQ(Indicator(), gbk::kNoUsbInserted);
  fake_.windowTexts.clear();
  Release('E');
  EXPECT_EQ(Indicator(), gbk::kUsbInserted);
  EXPECT_EQ(fake_.windowTexts.size(), 1u) << "only the indicator is written";
  EXPECT_TRUE(WaitsBounded());
}

TEST_F(SlowDriveTest, ASlowFixedDiskAtStartIsListedAsFarAsKnownAndCompletedLater) {
  Hold('D');
  Load();
  EXPECT_TRUE(fake_.Window(fake_.TopLevelWindow()).Visible());
  EXPECT_EQ(ItemTexts(), (std::vector<std::string>{"C:" + kFixed + " SYSTEM", "D:", "E:"}));

  Release('D');  // its kind
  EXPECT_EQ(ItemTexts(), (std::vector<std::string>{"C:" + kFixed + " SYSTEM", "D:" + kFixed, "E:"}));
  Release('D');  // its label
  EXPECT_EQ(ItemTexts(), (std::vector<std::string>{"C:" + kFixed + " SYSTEM", "D:" + kFixed + " DATA", "E:"}));

  // A list that is dropped down takes what comes once it has closed, keeping the choice.
  fake_.drives['D'].label = "BACKUP";
  fake_.AnnounceDrives();
  fake_.DropDown(selector_);
  Release('D');
  Release('D');
  EXPECT_EQ(ItemTexts()[1], "D:" + kFixed + " DATA");
  fake_.CloseUp(selector_);
  fake_.RunPosted();
  EXPECT_EQ(ItemTexts()[1], "D:" + kFixed + " BACKUP");
  EXPECT_EQ(fake_.Window(selector_).selection, 0);
}

// Where no worker can be had, a drive is never asked on the UI thread, where
// a slow one would hold the window: it counts as not answered, nothing is
// written from a guess, and it is asked again at a later tick.
TEST_F(SlowDriveTest, WithoutAWorkerNothingIsAskedOnTheWindowsThreadAndItIsAskedAgainLater) {
  for (char letter : {'C', 'D', 'E'}) fake_.answering[letter] = FakeAnswering::NoWorker;
  Load();
  Tick();
  Tick();
  for (const std::string& call : fake_.driveCalls) {
    EXPECT_TRUE(call == "DriveStrings" || call == "DriveLetters") << "made on the window's thread: " << call;
  }
  EXPECT_TRUE(fake_.workerCalls.empty());
  EXPECT_EQ(ItemTexts(), (std::vector<std::string>{"C:", "D:", "E:"}));
  EXPECT_EQ(Indicator(), gbk::kDetecting);
  EXPECT_EQ(Total(), gbk::kDetecting);

  // Workers can be had again: the kinds and labels that could not be asked
  // are asked at the next tick, and the read-outs follow.
  for (char letter : {'C', 'D', 'E'}) AnswerAtOnce(letter);
  Tick();
  fake_.RunPosted();
  Tick();
  EXPECT_EQ(ItemTexts(), (std::vector<std::string>{"C:" + kFixed + " SYSTEM", "D:" + kFixed + " DATA", "E:"}));
  EXPECT_EQ(Indicator(), gbk::kUsbInserted);
  EXPECT_EQ(Total(), TotalReadOut(488281250));
  Choose('D');
  EXPECT_EQ(Total(), TotalReadOut(1048576));
}

// A letter is not a volume: when a letter leaves the drive set while its
// call hangs and comes back as another volume, the new volume is asked at
// once on a worker of its own; the old call's answer is never taken.
class VolumeReuseTest : public SlowDriveTest, public testing::WithParamInterface<bool> {};

TEST_P(VolumeReuseTest, ALetterReusedWhileTheOldVolumesCallHangsIsAskedAfreshAndListedWithItsOwnKind) {
  const bool chosen = GetParam();  // the share's disk-space call hangs; otherwise a rescan's kind call
  fake_.drives['E'].hasMedium = false;
  fake_.AddDrive('N', Disk(win32::kDriveRemote, 8192, 4096));
  Load();
  Tick();
  ASSERT_EQ(Indicator(), gbk::kNoUsbInserted);
  Hold('N');
  if (chosen) {
    Choose('N');
    EXPECT_EQ(Total(), gbk::kDetecting);
  } else {
    fake_.AnnounceDrives();
  }
  ASSERT_TRUE(fake_.VolumeCallHeld('N'));

  // Unmapped: seen at the next tick; the choice falls back to C.
  fake_.drives.erase('N');
  Tick();
  fake_.RunPosted();
  EXPECT_EQ(fake_.SetAsideCallsHeld('N'), 1);
  EXPECT_EQ(Total(), TotalReadOut(488281250));

  // The letter comes back as a healthy stick.
  fake_.AddDrive('N', Disk(win32::kDriveRemovable, 2048, 1024));
  AnswerAtOnce('N');
  fake_.workerCalls.clear();
  Tick();
  EXPECT_EQ(ItemTexts(), (std::vector<std::string>{"C:" + kFixed + " SYSTEM", "D:" + kFixed + " DATA", "E:", "N:"}));
  EXPECT_EQ(RemovableLetters(), "EN");
  EXPECT_EQ(Indicator(), gbk::kUsbInserted);
  EXPECT_EQ(std::count(fake_.workerCalls.begin(), fake_.workerCalls.end(), "N Kind"), 1);

  // The old volume's call returns at last: nothing of it is taken.
  fake_.ReleaseSetAsideCall('N');
  fake_.RunPosted();
  Tick();
  EXPECT_EQ(ItemTexts().back(), "N:");
  EXPECT_EQ(Indicator(), gbk::kUsbInserted);
  Choose('N');
  EXPECT_EQ(Total(), TotalReadOut(2048));
  EXPECT_EQ(Free(), FreeReadOut(1024));
}

INSTANTIATE_TEST_SUITE_P(SlowDrive, VolumeReuseTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "ChosenShareSpaceCall" : "RescanKindCall");
                         });

// What the read-outs hold of a volume goes with it: another volume under the
// same letter shows nothing of the old one until it has answered itself.
TEST_F(SlowDriveTest, NothingOfAVolumeThatLeftIsShownForTheVolumeThatTakesItsLetter) {
  Load();
  Tick();
  Choose('E');
  ASSERT_EQ(Total(), TotalReadOut(2048));
  ASSERT_EQ(Indicator(), gbk::kUsbInserted);

  // Stopped, E leaves and another stick takes its letter: chosen, it has no figures yet.
  fake_.ClickButton(ControlWindow(kMonitorButtonNumber));
  FakeDrive stick = fake_.drives['E'];
  fake_.drives.erase('E');
  fake_.AnnounceDrives();
  fake_.RunPosted();
  stick.bytes.total = 4096 * kKiB;
  fake_.AddDrive('E', stick);
  fake_.AnnounceDrives();
  Choose('E');
  EXPECT_EQ(Total(), gbk::kDetecting);

  // Running again with the new stick's probe hanging: the old stick's medium
  // does not count, and the indicator keeps what it shows.
  Choose('C');
  fake_.ClickButton(ControlWindow(kMonitorButtonNumber));
  Tick();
  ASSERT_EQ(Indicator(), gbk::kUsbInserted);
  fake_.drives.erase('E');
  Tick();
  ASSERT_EQ(Indicator(), gbk::kNoUsbInserted);
  fake_.AddDrive('E', stick);
  fake_.AnnounceDrives();
  Hold('E');
  Tick();
  EXPECT_EQ(Indicator(), gbk::kNoUsbInserted);
  Release('E');
  EXPECT_EQ(Indicator(), gbk::kUsbInserted);
}

// An answer goes to what asked for its kind: the chosen drive's disk space
// to the read-outs, a rescan's kind to the lists, whichever call is under way
// when it comes.
TEST_F(SlowDriveTest, AKindAskedWhileASpaceCallIsUnderWayLeavesTheSpaceAnswerToTheReadOuts) {
  Load();
  Tick();
  Hold('D');
  Choose('D');
  fake_.drives['D'].label = "BACKUP";
  fake_.AnnounceDrives();  // D's kind is asked while its disk-space call is under way
  const std::string item = "D:" + kFixed + " DATA";
  EXPECT_EQ(ItemTexts()[1], item);
  Release('D');  // the disk space; its kind call starts
  EXPECT_EQ(Total(), TotalReadOut(1048576));
  EXPECT_EQ(ItemTexts()[1], item);
  Release('D');  // the kind; its label call starts
  EXPECT_EQ(ItemTexts()[1], item);
  Release('D');
  EXPECT_EQ(ItemTexts()[1], "D:" + kFixed + " BACKUP");
  EXPECT_EQ(Free(), FreeReadOut(1048575));
}

// One gate for every answer: none is written once the window is being
// destroyed, whatever its kind, and nothing reads the window that is going.
TEST_F(SlowDriveTest, ALateAnswerArrivingWhileTheWindowClosesIsDropped) {
  Load();
  Tick();
  Hold('C');
  Hold('E');
  Tick();
  Hold('D');
  fake_.AnnounceDrives();  // D's kind is asked
  ASSERT_TRUE(fake_.VolumeCallHeld('C') && fake_.VolumeCallHeld('D') && fake_.VolumeCallHeld('E'));
  fake_.drives['E'].hasMedium = false;
  fake_.SendClose(fake_.TopLevelWindow());
  fake_.windowTexts.clear();
  Release('C');
  Release('D');
  Release('E');
  EXPECT_TRUE(fake_.windowTexts.empty());
  EXPECT_TRUE(fake_.errorBoxes.empty());
  EXPECT_EQ(fake_.liveGdiObjects.size(), 0u);
}

// The indicator writes only what the removable drives answered: a stick as
// soon as one answers with a medium; none once every drive has told its kind
// and every removable one has answered without a medium; meanwhile it keeps
// what it shows ("检测中ing" at start).
struct IndicatorCase {
  const char* name;
  const char* withMedium;     // removable drives holding a medium
  const char* withoutMedium;  // removable drives without one
  const char* kindHeld;       // drives whose kind has not come
  const char* probeHeld;      // removable drives whose disk-space calls hang from the first tick
  const char* meanwhile;      // what the indicator shows until they answer
  const char* then;           // ... and once they have
};

void PrintTo(const IndicatorCase& c, std::ostream* out) { *out << c.name; }

class IndicatorTest : public SlowDriveTest, public testing::WithParamInterface<IndicatorCase> {};

TEST_P(IndicatorTest, WritesOnlyWhatTheRemovableDrivesAnswered) {
  const IndicatorCase& c = GetParam();
  fake_.drives.erase('E');
  for (const char* letter = c.withMedium; *letter != '\0'; ++letter) {
    fake_.AddDrive(*letter, Disk(win32::kDriveRemovable, 2048, 1024));
  }
  for (const char* letter = c.withoutMedium; *letter != '\0'; ++letter) {
    fake_.AddDrive(*letter, Disk(win32::kDriveRemovable, 2048, 1024));
    fake_.drives[*letter].hasMedium = false;
  }
  for (const char* letter = c.kindHeld; *letter != '\0'; ++letter) Hold(*letter);
  Load();
  for (const char* letter = c.probeHeld; *letter != '\0'; ++letter) Hold(*letter);
  Tick();
  Tick();
  EXPECT_EQ(Indicator(), c.meanwhile);
  for (const auto& write : fake_.windowTexts) {
    if (write.first == indicator_) {
      EXPECT_EQ(write.second, c.meanwhile) << "written before it was measured";
    }
  }

  for (const char* held : {c.kindHeld, c.probeHeld}) {
    for (const char* letter = held; *letter != '\0'; ++letter) {
      AnswerAtOnce(*letter);
      Release(*letter);
    }
  }
  Tick();
  EXPECT_EQ(Indicator(), c.then);
}

INSTANTIATE_TEST_SUITE_P(
    SlowDrive, IndicatorTest,
    testing::Values(
        IndicatorCase{"AStickThatHasNotAnswered", "E", "", "", "E", gbk::kDetecting, gbk::kUsbInserted},
        IndicatorCase{"AStickWhoseKindHasNotCome", "E", "", "E", "", gbk::kDetecting, gbk::kUsbInserted},
        IndicatorCase{"AnEmptyDriveAnsweredAndAStickNot", "G", "E", "", "G", gbk::kDetecting, gbk::kUsbInserted},
        IndicatorCase{"AStickAnsweredAndAnEmptyDriveNot", "G", "E", "", "E", gbk::kUsbInserted, gbk::kUsbInserted},
        IndicatorCase{"AnEmptyDriveThatHasNotAnswered", "", "EG", "", "G", gbk::kDetecting, gbk::kNoUsbInserted},
        IndicatorCase{"EveryRemovableDriveAnsweredEmpty", "", "EG", "", "", gbk::kNoUsbInserted, gbk::kNoUsbInserted},
        IndicatorCase{"NoRemovableDrive", "", "", "", "", gbk::kNoUsbInserted, gbk::kNoUsbInserted},
        IndicatorCase{"NoRemovableDriveButAKindNotCome", "", "", "D", "", gbk::kDetecting, gbk::kNoUsbInserted}),
    [](const testing::TestParamInfo<IndicatorCase>& info) { return std::string(info.param.name); });

TEST_F(SlowDriveTest, LateAnswersChangeNothingWhileMonitoringIsStoppedOrAFatalErrorIsReported) {
  Load();
  Tick();
  Hold('C');
  Hold('E');
  fake_.drives['E'].hasMedium = false;
  fake_.drives['C'].bytes.total = 1048576 * kKiB;
  Tick();
  fake_.ClickButton(ControlWindow(kMonitorButtonNumber));
  fake_.windowTexts.clear();
  Release('C');
  Release('E');
  EXPECT_TRUE(fake_.windowTexts.empty());

  fake_.ClickButton(ControlWindow(kMonitorButtonNumber));
  Tick();
  shell_.HoldEvents();  // as while a fatal error's box is open
  fake_.windowTexts.clear();
  Release('C');
  Release('E');
  EXPECT_TRUE(fake_.windowTexts.empty());
}

TEST_F(SlowDriveTest, ThousandsOfLateAndDroppedAnswersLeaveNothingBehind) {
  Load();
  Tick();
  Hold('C');
  Hold('D');
  long texts = fake_.liveAllocations;
  std::size_t gdiObjects = fake_.liveGdiObjects.size();
  for (int round = 0; round < 2000; ++round) {
    Choose(round % 2 == 0 ? 'D' : 'C');
    Tick();
    if (fake_.VolumeCallHeld('C')) Release('C');
    if (round % 3 == 0 && fake_.VolumeCallHeld('D')) Release('D');
  }
  EXPECT_EQ(fake_.liveAllocations, texts);
  EXPECT_EQ(fake_.liveGdiObjects.size(), gdiObjects);
  EXPECT_TRUE(fake_.errorBoxes.empty());
}

// The whole program with a call that never answers: closing ends it at once,
// as ever, and nothing is left behind.
TEST(SlowDriveShutdownTest, ClosingWithACallStuckEndsTheProgramWithExitCodeZero) {
  FakePlatform fake;
  fake.AddDrive('C', Disk(win32::kDriveFixed, 100, 50));
  fake.answering['C'] = FakeAnswering::Held;
  fake.Post([&fake] { fake.FireTimers(); });
  fake.Post([&fake] { fake.SendClose(fake.TopLevelWindow()); });
  EXPECT_EQ(ExitCodeOf([&fake] { RunProgram(fake, DiskSpaceQueryProgram()); }), 0u);
  EXPECT_TRUE(fake.VolumeCallHeld('C'));
  EXPECT_EQ(fake.liveAllocations, 0);
  EXPECT_TRUE(fake.liveGdiObjects.empty());
  EXPECT_TRUE(fake.errorBoxes.empty());
}

}  // namespace
