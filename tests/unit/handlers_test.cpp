/*
 * Drives the disk monitor's handlers through the shell against a fake platform. Each test loads
 * the main window, fires the timer with Tick, clicks the toggle button with Click, and reads what
 * the handlers wrote into the indicator and the two read-out labels. DiskOf builds each drive from
 * KiB counts, so every expected read-out is the KiB figure plus that count shifted right by 20
 * into whole GiB. The fake counts disk queries, allocations, timer calls and text writes, and can
 * fail one chosen query or allocation. That lets the tests check the order of writes, the queries
 * made per tick, the calls the toggle makes and the fatal-error path.
 */
#include "monitor/handlers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "monitor/constant_texts.h"
#include "shell/property_access.h"
#include "test_support.h"

namespace {

// Property indices used on the main window's controls: 10 is the button's caption, and 8 is the
// current drive on the drives box but the period on the timer.
constexpr std::int32_t kButtonCaption = 10;
constexpr std::int32_t kCurrentDrive = 8;
constexpr std::int32_t kPeriod = 8;
constexpr std::uint64_t kKiB = 1024;
// What both read-outs show after a failed query, with ASCII brackets rather than the two-byte
// pairs the normal read-outs use.
constexpr char kQueryFailed[] = "0KB(0GB)";

// The total keeps a space before its closing pair and the free read-out does not, so a handler
// that swapped the two label texts would fail.
std::string TotalReadOut(std::uint64_t kibibytes, std::uint64_t gibibytes) {
  return std::to_string(kibibytes) + "KB\xA3\xA8" + std::to_string(gibibytes) + "GB \xA3\xA9";  // KB（ GB ）
}
std::string FreeReadOut(std::uint64_t kibibytes, std::uint64_t gibibytes) {
  return std::to_string(kibibytes) + "KB\xA3\xA8" + std::to_string(gibibytes) + "GB\xA3\xA9";  // KB（ GB）
}

// Byte counts are exact multiples of 1024, so the KiB shown equals the argument: DiskOf(16777216,
// 1048576) gives 17179869184 total bytes and 1073741824 free bytes.
FakeDrive DiskOf(std::uint64_t totalKiB, std::uint64_t freeKiB) {
  FakeDrive drive;
  drive.bytes.total = totalKiB * kKiB;
  drive.bytes.freeToCaller = freeKiB * kKiB;
  // Set to the total so that, whenever free is below total, a handler reading this field instead
  // of freeToCaller would show the wrong free figure.
  drive.bytes.totalFree = drive.bytes.total;  // never shown
  return drive;
}

FakeDrive RemovableDrive(bool hasMedium) {
  FakeDrive drive = DiskOf(2048, 1024);
  drive.kind = win32::kDriveRemovable;
  drive.hasMedium = hasMedium;
  return drive;
}

class MonitorTest : public ShellTest {
 protected:
  // Drive C holds 488281250 KiB, which is 500000000000 bytes; floor-divided by 1048576 that is 465
  // GiB (465.66 rounded down). Its free 16777216 KiB is exactly 16 GiB.
  void SetUp() override { fake_.AddDrive('C', DiskOf(488281250, 16777216)); }

  // Builds the window and keeps the read-out labels' windows, which outlive a fatal error.
  void Load() {
    LoadMainWindow();
    indicator_ = ControlWindow(kUsbIndicatorLabelNumber);
    total_ = ControlWindow(kTotalSpaceLabelNumber);
    free_ = ControlWindow(kFreeSpaceLabelNumber);
  }
  // Tick and Click go through the fake as the system would, so only the handlers reached by the
  // timer message or the button click run.
  void Tick() { fake_.FireTimers(); }
  void Click() { fake_.ClickButton(ControlWindow(kMonitorButtonNumber)); }

  std::string Indicator() { return fake_.Window(indicator_).text; }
  std::string Total() { return fake_.Window(total_).text; }
  std::string Free() { return fake_.Window(free_).text; }

  // The caption comes back through property access as a text the caller owns; it is copied, then
  // released, and a null text reads as empty.
  std::string ButtonCaption() {
    Text caption = TextFromSlot(ReadProperty(kMainWindowNumber, kMonitorButtonNumber, kButtonCaption, kWholeValue));
    std::string read = caption != nullptr ? caption : "";
    ReleaseText(caption);
    return read;
  }
  // The timer's period is read as a property: the toggle tests expect 1000 while monitoring and 0
  // once stopped.
  std::int32_t Period() {
    return IntegerFromSlot(ReadProperty(kMainWindowNumber, kTimerNumber, kPeriod, kWholeValue));
  }
  // Counts as running while the fake holds at least one timer on the timer control's window.
  bool TimerRunning() { return !fake_.Window(ControlWindow(kTimerNumber)).timers.empty(); }

  WindowHandle indicator_ = 0;
  WindowHandle total_ = 0;
  WindowHandle free_ = 0;
};

TEST_F(MonitorTest, OneTickWritesIndicatorTotalAndFreeInThatOrder) {
  Load();
  // Drops the texts written while loading, so only this tick's writes are compared.
  fake_.windowTexts.clear();
  Tick();
  using Write = std::pair<WindowHandle, std::string>;
  // The order matters: indicator, then total, then free, each written exactly once.
  EXPECT_EQ(fake_.windowTexts,
            (std::vector<Write>{{indicator_, gbk::kNoUsbInserted},
                                {total_, "488281250KB\xA3\xA8" "465GB \xA3\xA9"},
                                {free_, "16777216KB\xA3\xA8" "16GB\xA3\xA9"}}));
}

// Total and free are set to the same KiB in each case, so both labels show the same pair. GiB is
// the KiB shifted right by 20: 1048575 gives 0 and 1048576 gives 1.
TEST_F(MonitorTest, ReadOutsShowTheTrueKibibytesAndWholeGibibytes) {
  Load();
  struct Case {
    std::uint64_t kibibytes;
    std::uint64_t gibibytes;
  } cases[] = {
      {0, 0},
      {488281250, 465},
      {1048575, 0},
      {1048576, 1},
      {16777216, 16},
      {2147483647, 2047},
      {2147483648, 2048},
      {2929687500, 2793},  // 3 000 000 000 000 bytes
      {4294967295, 4095},
      {4294967296, 4096},
      {5368709120, 5120},
      {7812500000, 7450},  // 8 000 000 000 000 bytes
      // From 2^53 KiB a double holds the count only rounded: 2^53 + 2^20 - 1
      // becomes 2^53 + 2^20, one GiB too many. The figure never rounds up.
      {(std::uint64_t{1} << 53) + (1u << 20) - 1, (std::uint64_t{1} << 33)},
      {(std::uint64_t{1} << 54) - 1, (std::uint64_t{1} << 34) - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kibibytes);
    // Replacing the drive between ticks is enough, because each tick queries it afresh.
    fake_.drives['C'] = DiskOf(c.kibibytes, c.kibibytes);
    Tick();
    EXPECT_EQ(Total(), TotalReadOut(c.kibibytes, c.gibibytes));
    EXPECT_EQ(Free(), FreeReadOut(c.kibibytes, c.gibibytes));
  }
  // The older query can give counts up to 2^63 - 1 KiB.
  OwnedText largest(SizeReadOut(INT64_MAX, kConstantTexts.totalClosing));
  EXPECT_EQ(largest.Get(), TotalReadOut(INT64_MAX, (std::uint64_t{1} << 43) - 1));
}

// One answer gives both read-outs: they fail together and belong together.
TEST_F(MonitorTest, AFailedQueryShowsZeroInBothReadOutsUntilTheNextAnswer) {
  Load();
  Tick();
  fake_.drives['C'] = DiskOf(16777216, 1048576);
  // Fails exactly the next disk query; the queries after it answer again, which the third tick
  // relies on.
  fake_.failDiskQueryNumber = fake_.diskQueries + 1;
  Tick();
  EXPECT_EQ(Total(), kQueryFailed);
  EXPECT_EQ(Free(), kQueryFailed);
  Tick();
  EXPECT_EQ(Total(), TotalReadOut(16777216, 16));
  EXPECT_EQ(Free(), FreeReadOut(1048576, 1));
}

TEST_F(MonitorTest, ADriveThatFailsBetweenTicksShowsZeroUntilItAnswersAgain) {
  Load();
  Tick();
  // A drive with no medium makes its query fail, and the read-outs fall back the same way.
  fake_.drives['C'].hasMedium = false;
  Tick();
  EXPECT_EQ(Total(), kQueryFailed);
  EXPECT_EQ(Free(), kQueryFailed);
  // 1048575 KiB free is one KiB short of a GiB, so the free read-out shows 0 GiB.
  fake_.drives['C'] = DiskOf(1048576, 1048575);
  Tick();
  EXPECT_EQ(Total(), TotalReadOut(1048576, 1));
  EXPECT_EQ(Free(), FreeReadOut(1048575, 0));
}

TEST_F(MonitorTest, AnotherChosenDriveShowsAtTheNextTick) {
  fake_.AddDrive('D', DiskOf(4294967296, 2929687500));
  Load();
  Tick();
  // The lower-case letter still selects drive D. Writing the box does not refresh the read-outs,
  // so they stay on C until the next tick.
  WriteProperty(kMainWindowNumber, kAllDrivesBoxNumber, kCurrentDrive, kWholeValue, SlotFromText("d"));
  EXPECT_EQ(Total(), TotalReadOut(488281250, 465));
  Tick();
  EXPECT_EQ(Total(), TotalReadOut(4294967296, 4096));
  EXPECT_EQ(Free(), FreeReadOut(2929687500, 2793));
}

TEST_F(MonitorTest, IndicatorFollowsRemovableMediaAtEachTick) {
  // Optical and fixed drives never change the indicator; the steps below expect the inserted text
  // only while a removable drive holds a medium.
  FakeDrive optical = DiskOf(700, 0);
  optical.kind = win32::kDriveCdrom;
  fake_.AddDrive('D', DiskOf(100, 50));
  fake_.AddDrive('F', optical);
  Load();
  struct Step {
    const char* what;
    void (*change)(FakePlatform&);
    const char* indicator;
  } steps[] = {
      {"fixed and optical drives only", [](FakePlatform&) {}, gbk::kNoUsbInserted},
      {"a removable drive without a medium",
       [](FakePlatform& fake) { fake.AddDrive('E', RemovableDrive(false)); }, gbk::kNoUsbInserted},
      {"a medium in it", [](FakePlatform& fake) { fake.drives['E'].hasMedium = true; }, gbk::kUsbInserted},
      {"a second removable drive, the first emptied",
       [](FakePlatform& fake) {
         fake.AddDrive('G', RemovableDrive(true));
         fake.drives['E'].hasMedium = false;
       },
       gbk::kUsbInserted},
      {"both empty", [](FakePlatform& fake) { fake.drives['G'].hasMedium = false; }, gbk::kNoUsbInserted},
      {"both removed",
       [](FakePlatform& fake) {
         fake.drives.erase('E');
         fake.drives.erase('G');
       },
       gbk::kNoUsbInserted},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(fake_);
    // Clearing the text first means each step must be written by its own tick, so a stale text
    // from the previous step cannot pass.
    fake_.Window(indicator_).text.clear();
    Tick();
    EXPECT_EQ(Indicator(), step.indicator);
  }
  // The hidden removable selector follows the drives too.
  EXPECT_TRUE(fake_.Window(ControlWindow(kUsbDriveBoxNumber)).items.empty());
}

TEST_F(MonitorTest, ATickQueriesTheChosenDriveOnceAndRemovableDrivesUntilOneHoldsAMedium) {
  FakeDrive optical = DiskOf(700, 0);
  optical.kind = win32::kDriveCdrom;
  fake_.AddDrive('D', DiskOf(100, 50));
  fake_.AddDrive('E', RemovableDrive(false));
  fake_.AddDrive('F', optical);
  fake_.AddDrive('G', RemovableDrive(true));
  Load();
  // Each tick makes one query for C, then queries removable drives in letter order until one holds
  // a medium: E, which is empty, then G. That is 2 + 1 queries; D and F are never queried.
  for (int tick = 0; tick < 3; ++tick) {
    int queries = fake_.diskQueries;
    Tick();
    EXPECT_EQ(fake_.diskQueries - queries, 2 + 1);
  }
  fake_.drives['C'].hasMedium = false;  // failing queries are not retried
  int queries = fake_.diskQueries;
  Tick();
  EXPECT_EQ(fake_.diskQueries - queries, 2 + 1);
}

TEST_F(MonitorTest, ToggleStopsAndRestartsTheTimerAndLeavesTheReadOutsAlone) {
  Load();
  Tick();
  // Kept to show that neither stopping nor restarting rewrites the labels.
  const std::string total = Total();
  const std::string free = Free();
  int queries = fake_.diskQueries;

  Click();
  EXPECT_EQ(ButtonCaption(), gbk::kStartMonitoring);
  EXPECT_EQ(Period(), 0);
  EXPECT_FALSE(TimerRunning());
  // Changed while stopped: with no timer running the tick does nothing, so the old read-outs must
  // stay.
  fake_.drives['C'] = DiskOf(1048576, 1048576);
  Tick();
  EXPECT_EQ(Total(), total);
  EXPECT_EQ(Free(), free);

  Click();
  EXPECT_EQ(ButtonCaption(), gbk::kStopMonitoring);
  // Restarting sets the period back to 1000 and starts the timer, but makes no query.
  EXPECT_EQ(Period(), 1000);
  EXPECT_TRUE(TimerRunning());
  EXPECT_EQ(Total(), total);  // no refresh until the next tick
  EXPECT_EQ(fake_.diskQueries, queries);

  Tick();
  EXPECT_EQ(Total(), TotalReadOut(1048576, 1));
}

TEST_F(MonitorTest, ToggleFromAnyOtherCaptionStartsMonitoring) {
  Load();
  // Each of these captions, null included, must lead to starting.
  Text captions[] = {"abc", nullptr, "\xCD\xA3\xD6\xB9", "\xCD\xA3\xD6\xB9\xBC\xE0\xBF\xD8 ", gbk::kStartMonitoring};
  for (Text caption : captions) {
    SCOPED_TRACE(caption != nullptr ? caption : "(null)");
    WriteProperty(kMainWindowNumber, kMonitorButtonNumber, kButtonCaption, kWholeValue, SlotFromText(caption));
    // Clears the record so only the click's own calls are compared.
    fake_.calls.clear();
    Click();
    EXPECT_EQ(ButtonCaption(), gbk::kStopMonitoring);
    EXPECT_EQ(Period(), 1000);
    EXPECT_TRUE(TimerRunning());
    // Already running at 1000: the timer keeps its phase.
    EXPECT_EQ(fake_.calls, std::vector<std::string>{std::string("SetText ") + gbk::kStopMonitoring});
  }
}

TEST_F(MonitorTest, StoppingStopsTheTimerBeforeTheCaptionChangesAndStartingTheOtherWayRound) {
  Load();
  fake_.calls.clear();
  // Load leaves monitoring on, so the first click stops it and the second starts it again.
  Click();
  Click();
  EXPECT_EQ(fake_.calls, (std::vector<std::string>{"StopTimer", std::string("SetText ") + gbk::kStartMonitoring,
                                                   std::string("SetText ") + gbk::kStopMonitoring, "StartTimer 1000"}));
}

TEST_F(MonitorTest, TicksReleaseEveryText) {
  fake_.AddDrive('E', RemovableDrive(true));
  Load();
  Tick();
  // The allocations still live after the first tick; every later tick must free whatever it takes.
  long live = fake_.liveAllocations;
  for (int tick = 0; tick < 100000; ++tick) {
    // C fails on ticks 0, 3, 6 and so on, while E alternates between empty and holding a medium,
    // so the failed and normal read-out paths and both indicator texts all repeat.
    fake_.drives['C'].hasMedium = tick % 3 != 0;  // failed read-outs in between
    fake_.drives['E'].hasMedium = tick % 2 != 0;
    fake_.windowTexts.clear();
    Tick();
  }
  EXPECT_EQ(fake_.liveAllocations, live);
  EXPECT_TRUE(fake_.errorBoxes.empty());
}

// One failing allocation per case: which one it is, counted from the start of the tick; the byte
// size the error box must report; the disk queries made before it; and whether the total label was
// already written.
struct AllocationFailureCase {
  const char* name;
  long failingAllocation;  // counted from the start of the tick
  std::size_t size;
  int queries;  // disk queries made before it (one answers both read-outs)
  bool totalWritten;
};

// By name: printed byte by byte, the padding after the flag would be read uninitialised.
void PrintTo(const AllocationFailureCase& c, std::ostream* out) { *out << c.name; }

class TickAllocationFailureTest : public MonitorTest, public testing::WithParamInterface<AllocationFailureCase> {};

TEST_P(TickAllocationFailureTest, EndsTheProcessWithTheSizeInTheBox) {
  const AllocationFailureCase& c = GetParam();
  Load();
  // Before any tick, the total label still holds its loading text, and a read-out the tick never
  // reached keeps it.
  const std::string detecting = Total();
  // Arms the fake to fail the c.failingAllocation-th allocation from now.
  fake_.failAllocationNumber = fake_.allocationCount + c.failingAllocation;
  int queries = fake_.diskQueries;

  // The fatal error must end the process with code 0xFFFFFFFF, which ExitCodeOf reports for the
  // tick it runs.
  EXPECT_EQ(ExitCodeOf([this] { Tick(); }), 0xFFFFFFFFu);
  ASSERT_EQ(fake_.errorBoxes.size(), 1u);
  EXPECT_EQ(fake_.errorBoxes[0].caption, "\xB4\xED\xCE\xF3");  // 错误
  // 运行时出错!  错误信息：分配 N 字节内存失败!
  EXPECT_EQ(fake_.errorBoxes[0].text, "\xD4\xCB\xD0\xD0\xCA\xB1\xB3\xF6\xB4\xED!\r\n\r\n"
                                      "\xB4\xED\xCE\xF3\xD0\xC5\xCF\xA2\xA3\xBA\xB7\xD6\xC5\xE4 " +
                                          std::to_string(c.size) +
                                          " \xD7\xD6\xBD\xDA\xC4\xDA\xB4\xE6\xCA\xA7\xB0\xDC!\r\n");
  // The tick stops where it failed.
  EXPECT_EQ(Indicator(), gbk::kNoUsbInserted);
  // The total label is written only when the failing allocation comes after the total's text was
  // built.
  EXPECT_EQ(Total(), c.totalWritten ? TotalReadOut(488281250, 465) : detecting);
  EXPECT_EQ(Free(), detecting);
  EXPECT_EQ(fake_.diskQueries - queries, c.queries);
  // No handler runs any more, not even for a timer message that still arrives.
  EXPECT_FALSE(RaiseEvent(kMainWindowNumber, kTimerNumber, 0));
}

// Sizes include the terminating byte. "C" gives 2; the total text is 9 + 2 + 2 + 3 + 3 + 2 = 21
// bytes plus one; the free KiB digits "16777216" give 8 plus one. Each case is named by its name
// field.
INSTANTIATE_TEST_SUITE_P(
    MonitorTick, TickAllocationFailureTest,
    testing::Values(AllocationFailureCase{"DriveText", 1, 2, 0, false},      // the copy of "C"
                    AllocationFailureCase{"TotalReadOut", 4, 22, 1, false},  // 488281250KB（465GB ）
                    AllocationFailureCase{"FreeKibibytes", 5, 9, 1, true}),  // 16777216, from the same answer
    [](const testing::TestParamInfo<AllocationFailureCase>& info) { return std::string(info.param.name); });

}  // namespace
