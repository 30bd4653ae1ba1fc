/*
 * Tests the main window's timer control through its period property and the fake's record of
 * running timers, which maps each timer id to its period. Loading starts one timer of id 1000 and
 * period 1000 with no immediate tick. A write restarts it only on a change, each tick of that id
 * while running queries the drive once, and destruction stops it only if it runs. SetUp gives
 * drive C one gibibyte so a tick has something to query.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "controls/timer.h"
#include "shell/property_access.h"
#include "test_support.h"

namespace {

// Index of the period property, read and written as a whole integer.
constexpr std::int32_t kPeriod = 8;

using TimerMap = std::map<unsigned, unsigned>;  // platform timer id -> milliseconds

class TimerTest : public ShellTest {
 protected:
  void SetUp() override {
    FakeDrive drive;
    drive.bytes.total = drive.bytes.freeToCaller = 1024 * 1024 * 1024;
    fake_.AddDrive('C', drive);
  }

  std::int32_t ReadPeriod() {
    return IntegerFromSlot(ReadProperty(kMainWindowNumber, kTimerNumber, kPeriod, kWholeValue));
  }
  void WritePeriod(std::int32_t period) {
    WriteProperty(kMainWindowNumber, kTimerNumber, kPeriod, kWholeValue, SlotFromInteger(period));
  }
  // Timers the fake holds for the timer control's window, keyed by platform id.
  TimerMap Running() { return fake_.Window(ControlWindow(kTimerNumber)).timers; }
  Control& TimerControl() {
    // Reaches the control object itself so a test can deliver OnTimer with any id.
    return *shell_.FindControlRecord(*shell_.FindWindowRecord(kMainWindowNumber), kTimerNumber)->component;
  }

  // The timer calls made since `mark` (an index into fake_.calls).
  std::vector<std::string> TimerCallsSince(std::size_t mark) const {
    std::vector<std::string> made;
    for (std::size_t i = mark; i < fake_.calls.size(); ++i) {
      const std::string& call = fake_.calls[i];
      // rfind at position 0 is a prefix test; other recorded calls are dropped so the expected
      // lists name only timer starts and stops.
      if (call.rfind("StartTimer", 0) == 0 || call.rfind("StopTimer", 0) == 0) made.push_back(call);
    }
    return made;
  }
};

TEST_F(TimerTest, CountsFromCreationAtOneSecondWithoutATick) {
  LoadMainWindow();
  EXPECT_EQ(Running(), (TimerMap{{1000, 1000}}));
  EXPECT_EQ(TimerCallsSince(0), std::vector<std::string>{"StartTimer 1000"});
  EXPECT_EQ(ReadPeriod(), 1000);
  EXPECT_EQ(fake_.diskQueries, 0);  // the first tick waits for the first period
  EXPECT_FALSE(fake_.Window(ControlWindow(kTimerNumber)).Visible());
}

// Steps run in order on the state the previous one left. A value at or below zero stops a running
// timer and reads back as 0, and writing one while stopped makes no call. The id stays 1000 across
// restarts, and the largest int32 passes through unchanged.
TEST_F(TimerTest, PeriodWritesRestartOnlyOnChange) {
  LoadMainWindow();
  struct Step {
    std::int32_t written;
    std::vector<std::string> calls;
    std::int32_t reads;
    TimerMap running;
  } steps[] = {
      {1000, {}, 1000, {{1000, 1000}}},  // the same value keeps the phase
      {500, {"StopTimer", "StartTimer 500"}, 500, {{1000, 500}}},
      {-5, {"StopTimer"}, 0, {}},
      {0, {}, 0, {}},
      {-1, {}, 0, {}},
      {1000, {"StartTimer 1000"}, 1000, {{1000, 1000}}},
      {0, {"StopTimer"}, 0, {}},
      {2147483647, {"StartTimer 2147483647"}, 2147483647, {{1000, 2147483647u}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.written);
    std::size_t mark = fake_.calls.size();
    WritePeriod(step.written);
    EXPECT_EQ(TimerCallsSince(mark), step.calls);
    EXPECT_EQ(ReadPeriod(), step.reads);
    EXPECT_EQ(Running(), step.running);
  }
}

TEST_F(TimerTest, EachTickOfItsOwnTimerRunsTheTick) {
  LoadMainWindow();
  WindowHandle total = ControlWindow(kTotalSpaceLabelNumber);
  // Worked: at 2 GiB the label shows 2 << 20 = 2097152 KB and 2 GB; changing the total before each
  // tick shows the label is recomputed every time.
  for (std::uint64_t gibibytes : {1u, 2u, 3u}) {
    fake_.drives['C'].bytes.total = gibibytes << 30;
    int queries = fake_.diskQueries;
    fake_.FireTimers();
    EXPECT_EQ(fake_.diskQueries - queries, 1);  // one answer for the total and the free space
    EXPECT_EQ(fake_.Window(total).text,
              std::to_string(gibibytes << 20) + "KB\xA3\xA8" + std::to_string(gibibytes) + "GB \xA3\xA9");
  }
}

TEST_F(TimerTest, OnlyItsOwnTimersIdWhileItRunsRunsTheTick) {
  LoadMainWindow();
  // Anyone can post WM_TIMER with any id, also while monitoring is stopped.
  struct Case {
    std::uintptr_t id;
    bool running;
    bool ticks;
  } cases[] = {
      {1000, true, true}, {0, true, false},           {0xBAD, true, false}, {0xFFFFFFFF, true, false},
      {999, true, false}, {1000, false, false},  // a message already on its way when the timer stopped, or a forged one
      {0, false, false},  {0xFFFFFFFF, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id << (c.running ? " running" : " stopped"));
    // Zero stops the timer, so the stopped cases deliver ids with nothing running.
    WritePeriod(c.running ? 1000 : 0);
    int queries = fake_.diskQueries;
    TimerControl().OnTimer(c.id);
    EXPECT_EQ(fake_.diskQueries - queries, c.ticks ? 1 : 0);
  }
  // Only where ids are wider than 32 bits: 2^32 + 1000 has 1000 as its low half, so the id must be
  // compared at full width.
  if (sizeof(std::uintptr_t) > 4) {
    // A wider id whose low half is the timer's is not the timer's.
    WritePeriod(1000);
    int queries = fake_.diskQueries;
    TimerControl().OnTimer(static_cast<std::uintptr_t>((std::uint64_t{1} << 32) | 1000u));
    EXPECT_EQ(fake_.diskQueries, queries);
  }
}

TEST_F(TimerTest, DestructionKillsARunningTimer) {
  LoadMainWindow();
  std::size_t mark = fake_.calls.size();
  fake_.DestroyWindow(fake_.TopLevelWindow());
  EXPECT_EQ(TimerCallsSince(mark), std::vector<std::string>{"StopTimer"});
}

TEST_F(TimerTest, DestructionLeavesAStoppedTimerAlone) {
  LoadMainWindow();
  WritePeriod(0);
  std::size_t mark = fake_.calls.size();
  fake_.DestroyWindow(fake_.TopLevelWindow());
  EXPECT_TRUE(TimerCallsSince(mark).empty());
}

TEST_F(TimerTest, ATimerThatFailsToStartGoesUnnoticed) {
  // With timersFail the platform refuses to start timers, yet the control keeps the period as if
  // it ran and shows no error box.
  fake_.timersFail = true;
  LoadMainWindow();
  EXPECT_EQ(TimerCallsSince(0), std::vector<std::string>{"StartTimer 1000"});
  EXPECT_TRUE(Running().empty());
  EXPECT_EQ(ReadPeriod(), 1000);
  EXPECT_TRUE(fake_.errorBoxes.empty());

  // It counts as running, so stopping it asks the platform to kill it.
  std::size_t mark = fake_.calls.size();
  WritePeriod(0);
  EXPECT_EQ(TimerCallsSince(mark), std::vector<std::string>{"StopTimer"});
  EXPECT_EQ(ReadPeriod(), 0);
}

}  // namespace
