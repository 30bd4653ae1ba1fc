// How long the UI thread waits for drives that have not answered: far less
// than the 100 ms within which a window must answer input, wherever it waits.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "controls/driver_box.h"
#include "test_support.h"

namespace {

constexpr unsigned kWindowAnswersWithinMs = 100;

FakeDrive Disk(unsigned kind) {
  FakeDrive drive;
  drive.kind = kind;
  drive.bytes.total = drive.bytes.freeToCaller = 1u << 30;
  return drive;
}

class WaitBoundTest : public ShellTest {
 protected:
  void SetUp() override {
    fake_.AddDrive('C', Disk(win32::kDriveFixed));
    fake_.AddDrive('D', Disk(win32::kDriveFixed));
    fake_.AddDrive('E', Disk(win32::kDriveRemovable));
    fake_.AddDrive('S', Disk(win32::kDriveRemote));
  }
  void Choose(char letter) {
    WindowHandle selector = ControlWindow(kAllDrivesBoxNumber);
    const FakeWindow& list = fake_.Window(selector);
    for (std::size_t i = 0; i < list.items.size(); ++i) {
      if (static_cast<char>(list.items[i].data) == letter) fake_.MoveHighlight(selector, static_cast<int>(i));
    }
    fake_.ConfirmChoice(selector);
    fake_.RunPosted();
  }
  // The longest single wait for a drive's answer since the last look.
  unsigned LongestWait() {
    unsigned longest = 0;
    for (const std::pair<char, unsigned>& wait : fake_.answerWaits) longest = std::max(longest, wait.second);
    fake_.answerWaits.clear();
    return longest;
  }
};

TEST_F(WaitBoundTest, NoWaitForADriveThatHasNotAnsweredLastsAsLongAsAWindowMayTakeToAnswer) {
  // Drives that hang from the start: the scan at start-up waits for their kinds and labels.
  for (char letter : {'D', 'E', 'S'}) fake_.answering[letter] = FakeAnswering::Held;
  LoadMainWindow();
  unsigned atStart = LongestWait();
  // The removable drive's probe at every tick, and a chosen drive that hangs.
  fake_.FireTimers();
  unsigned atTick = LongestWait();
  fake_.ReleaseVolumeCall('D');
  fake_.RunPosted();
  LongestWait();
  fake_.answering['D'] = FakeAnswering::Held;
  Choose('D');
  unsigned atChoice = LongestWait();
  fake_.FireTimers();
  unsigned atTickAfter = LongestWait();
  for (const auto& [where, longest] : {std::pair<const char*, unsigned>{"start-up", atStart},
                                       {"a tick", atTick},
                                       {"a choice", atChoice},
                                       {"the tick after it", atTickAfter}}) {
    EXPECT_LT(longest, kWindowAnswersWithinMs) << where;
  }
  EXPECT_GT(atStart + atTick + atChoice, 0u) << "nothing was waited for: the test shows nothing";
}

}  // namespace
