// End-to-end tests of what the program's drive answers belong to: the real
// program with the prefix's slow drives S: (network), T: (fixed, "SLOWDISK")
// and R: (removable, with a medium), which answer every call after as many
// milliseconds as the driver asks the host for ("slow MS", see tests/slow), in
// the program's process only; and a letter taken over live through Wine's
// mount manager. An answer is written for the drive and the volume that asked
// it, by the sink of its own kind, while the window stands; nothing is written
// that no drive answered.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "e2e_support.h"
#include "program_window.h"

using namespace e2e;

namespace {

// The slow drives answer at once again when the test ends, however it ends,
// so that nothing stays stuck behind it.
struct SlowDrives {
  explicit SlowDrives(unsigned milliseconds) { ok = AskHost("slow " + std::to_string(milliseconds)); }
  ~SlowDrives() { AskHost("slow 0"); }
  bool ok;
};

const std::wstring kNotListed = L"<not listed>";

std::wstring ItemText(HWND combo, wchar_t letter) {
  for (const ComboItem& item : ComboItems(combo)) {
    if (item.data == static_cast<std::uintptr_t>(letter)) return item.text;
  }
  return kNotListed;
}

const std::wstring kShareItem = L"S: （网络驱动器）";
constexpr unsigned kSlowMs = 3000;
constexpr unsigned kStuckMs = 600000;  // until the test lets the calls go
// Two ticks, with room for a slow machine.
constexpr DWORD kTwoTicksMs = 3000;

// The program started with every drive quick, its own drive's figures shown
// and the share listed by its kind.
::testing::AssertionResult StartedQuick(RunningWindow& running) {
  ::testing::AssertionResult ready = running.Ready();
  if (!ready) return ready;
  ::testing::AssertionResult shown = ReadOutsComeToShow(running.window(), L'C');
  if (!shown) return shown;
  HWND all = running.control(kAllDrivesId);
  if (!WaitUntil([&] { return ItemText(all, L'S') == kShareItem; })) {
    return ::testing::AssertionFailure() << "S: is listed as \"" << Narrow(ItemText(all, L'S')) << "\"";
  }
  return ::testing::AssertionSuccess();
}

TEST(DriveVolumes, ALateAnswerOfADriveNoLongerChosenIsNeverWrittenAsTheChosenOnes) {
  SlowDrives quick(0);
  ASSERT_TRUE(quick.ok);
  RunningWindow running;
  ASSERT_TRUE(StartedQuick(running));
  SlowDrives slow(kSlowMs);
  ASSERT_TRUE(slow.ok);
  ASSERT_TRUE(running.ChooseDrive(L'S'));
  EXPECT_EQ(Narrow(WindowText(running.control(kTotalReadOutId))), Narrow(kDetecting));
  ASSERT_TRUE(running.ChooseDrive(L'C'));
  ASSERT_TRUE(ReadOutsComeToShow(running.window(), L'C'));

  // S:'s answer comes about kSlowMs after its choice, and R:'s probes come
  // late all along: C:'s figures stand throughout.
  ULONGLONG until = GetTickCount64() + 2 * kSlowMs + 1000;
  std::string why;
  while (GetTickCount64() < until) {
    ASSERT_TRUE(ReadOutsShow(running.window(), L'C', why)) << "another drive's figures beside C:'s name: " << why;
    Sleep(20);
  }
}

TEST(DriveVolumes, AKindAskedWhileASpaceCallIsUnderWayLeavesTheSpaceAnswerToTheReadOuts) {
  SlowDrives quick(0);
  ASSERT_TRUE(quick.ok);
  RunningWindow running;
  ASSERT_TRUE(StartedQuick(running));
  HWND all = running.control(kAllDrivesId), total = running.control(kTotalReadOutId);
  SlowDrives slow(kSlowMs);
  ASSERT_TRUE(slow.ok);
  ASSERT_TRUE(running.ChooseDrive(L'S'));
  ULONGLONG chosenAt = GetTickCount64();
  // The system announces a volume: the drives are scanned again, and S:'s
  // kind is asked while its disk-space call is under way.
  ASSERT_TRUE(AnnounceVolume(running.window(), L'S', true));

  // S:'s figures come with its disk-space answer; its item keeps its kind all along.
  ULONGLONG shownAt = 0;
  while (GetTickCount64() - chosenAt < 3 * kSlowMs && (shownAt == 0 || GetTickCount64() - shownAt < 1000)) {
    ASSERT_EQ(Narrow(ItemText(all, L'S')), Narrow(kShareItem)) << "after " << GetTickCount64() - chosenAt << " ms";
    if (shownAt == 0 && WindowText(total) != kDetecting) {
      shownAt = GetTickCount64();
      std::string why;
      EXPECT_TRUE(ReadOutsShow(running.window(), L'S', why)) << why;
    }
    Sleep(5);
  }
  ASSERT_NE(shownAt, 0u) << "S:'s figures never came";
  EXPECT_LT(shownAt - chosenAt, kSlowMs + 1500) << "S:'s disk-space answer was not written when it came";
  EXPECT_TRUE(running.AloneOnScreen());
}

// The answers of calls that return while the window closes go nowhere: the
// window's thread is held while the close request and then the answers queue
// up, so that they are handled after the window is gone.
TEST(DriveVolumes, LateAnswersArrivingWhileTheWindowClosesEndTheProgramWithExitCodeZero) {
  SlowDrives quick(0);
  ASSERT_TRUE(quick.ok);
  RunningWindow running;
  ASSERT_TRUE(StartedQuick(running));
  SlowDrives stuck(kStuckMs);
  ASSERT_TRUE(stuck.ok);
  ASSERT_TRUE(running.ChooseDrive(L'S'));
  Sleep(1500);  // a tick or so: R:'s probe hangs too

  HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, running.program().threadId());
  ASSERT_NE(thread, nullptr);
  ASSERT_NE(SuspendThread(thread), static_cast<DWORD>(-1));
  bool closeQueued = PostMessageW(running.window(), WM_CLOSE, 0, 0) != 0;
  bool released = AskHost("slow 0");
  Sleep(500);  // the calls return and their answers are posted
  ResumeThread(thread);
  CloseHandle(thread);
  ASSERT_TRUE(closeQueued);
  ASSERT_TRUE(released);
  DWORD code = 0;
  // Closing a window costs Wine about 2 s here by itself.
  ASSERT_TRUE(running.program().WaitForExit(8000, code)) << "the program did not end: a box is open?";
  EXPECT_EQ(code, 0u);
}

// A letter is not a volume: the chosen share is unmapped while its call
// hangs, and a healthy stick takes the letter. The stick is listed by its
// kind within a couple of ticks and shows its own figures; the share's answer,
// when it comes at last, is dropped.
TEST(DriveVolumes, ALetterReusedByANewVolumeWhileTheOldVolumesCallHangsServesTheNewVolume) {
  const std::string shareFolder = Narrow(EnvironmentVariable(L"DSQ_SLOW_FOLDER")) + "/share";
  ASSERT_NE(shareFolder, "/share") << "DSQ_SLOW_FOLDER is not set";
  SlowDrives quick(0);
  ASSERT_TRUE(quick.ok);
  RunningWindow running;
  ASSERT_TRUE(StartedQuick(running));
  HWND all = running.control(kAllDrivesId), removable = running.control(kRemovableDrivesId);
  SlowDrives stuck(kStuckMs);
  ASSERT_TRUE(stuck.ok);
  ASSERT_TRUE(running.ChooseDrive(L'S'));
  EXPECT_EQ(Narrow(WindowText(running.control(kTotalReadOutId))), Narrow(kDetecting));

  // The share comes back as it was when the test ends, however it ends.
  struct ShareBack {
    std::string folder;
    ~ShareBack() {
      UnmapDrive(L'S');
      MapDrive(L'S', DRIVE_REMOTE, folder);
    }
  } shareBack{shareFolder};
  ASSERT_TRUE(UnmapDrive(L'S'));
  ASSERT_TRUE(WaitUntil([&] { return ItemText(all, L'S') == kNotListed; }, kTwoTicksMs)) << "S: is still listed";
  EXPECT_TRUE(ReadOutsComeToShow(running.window(), L'C')) << "the program's own drive is the choice again";

  ASSERT_TRUE(MapDrive(L'S', DRIVE_REMOVABLE, Narrow(EnvironmentVariable(L"DSQ_E2E_LIVE_REMOVABLE"))));
  ASSERT_EQ(GetDriveTypeW(L"S:\\"), static_cast<UINT>(DRIVE_REMOVABLE)) << "the system does not list the stick";
  EXPECT_TRUE(
      WaitUntil([&] { return ItemText(removable, L'S') == L"S:" && ItemText(all, L'S') == L"S:"; }, kTwoTicksMs))
      << "listed as \"" << Narrow(ItemText(all, L'S'))
      << "\"; among the removable drives: " << Narrow(ComboLetters(removable));
  ASSERT_TRUE(running.ChooseDrive(L'S'));
  EXPECT_TRUE(ReadOutsComeToShow(running.window(), L'S'));

  // The share's call returns: nothing of its answer shows.
  ASSERT_TRUE(AskHost("slow 0"));
  Sleep(kTwoTicksMs);
  std::string why;
  EXPECT_TRUE(ReadOutsShow(running.window(), L'S', why)) << why;
  EXPECT_EQ(Narrow(ItemText(all, L'S')), "S:");
  EXPECT_EQ(Narrow(ItemText(removable, L'S')), "S:");
  EXPECT_TRUE(running.AloneOnScreen());
}

// The indicator states only what it measured: with the stick R: answering
// late (its kind, then its medium), it reads "检测中ing" until R: has
// answered, never "没有U盘插入".
TEST(DriveVolumes, TheIndicatorNeverSaysNoStickWhileAStickHasNotAnswered) {
  SlowDrives slow(kSlowMs);
  ASSERT_TRUE(slow.ok);
  RunningWindow running;
  ASSERT_TRUE(running.Ready());
  HWND indicator = running.control(kUsbIndicatorId);
  ULONGLONG start = GetTickCount64();
  std::wstring text;
  while (GetTickCount64() - start < 6 * kSlowMs) {
    text = WindowText(indicator);
    ASSERT_NE(Narrow(text), Narrow(kNotInserted)) << "after " << GetTickCount64() - start << " ms";
    if (text == kInserted) break;
    Sleep(5);
  }
  EXPECT_EQ(Narrow(text), Narrow(kInserted)) << "R:'s medium never reached the indicator";
  EXPECT_TRUE(ReadOutsComeToShow(running.window(), L'C'));
}

}  // namespace
