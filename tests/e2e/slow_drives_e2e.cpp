// End-to-end tests of the real program with drives that answer slowly, as an
// offline share or a disk spinning up does: the prefix's drives S: (network),
// T: (fixed, "SLOWDISK") and R: (removable) answer every call after as many
// milliseconds as the driver asks the host for ("slow MS", see tests/slow),
// in the program's process only. The window never waits for them.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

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

// Asks the window every 100 ms whether it answers, from another thread, as the
// system does to tell a hung window; a window that does not answer within two
// seconds counts as hung.
class Pinger {
 public:
  explicit Pinger(HWND window) : thread_([this, window] { Run(window); }) {}
  ~Pinger() { Stop(); }
  Pinger(const Pinger&) = delete;
  Pinger& operator=(const Pinger&) = delete;

  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int pings() const { return pings_; }
  int unanswered() const { return unanswered_; }
  ULONGLONG longestMs() const { return longest_; }

 private:
  void Run(HWND window) {
    while (!stop_) {
      ULONGLONG start = GetTickCount64();
      DWORD_PTR result = 0;
      bool answered =
          SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &result) != 0 || !IsWindow(window);
      ULONGLONG took = GetTickCount64() - start;
      ++pings_;
      if (!answered) ++unanswered_;
      if (took > longest_) longest_ = took;
      Sleep(100);
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<int> pings_{0};
  std::atomic<int> unanswered_{0};
  std::atomic<ULONGLONG> longest_{0};
  std::thread thread_;
};

::testing::AssertionResult AnsweredThroughout(Pinger& pinger) {
  pinger.Stop();
  std::printf("window pinged %d times, longest answer %llu ms\n", pinger.pings(), pinger.longestMs());
  if (pinger.pings() > 0 && pinger.unanswered() == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << pinger.unanswered() << " of " << pinger.pings()
                                       << " pings went unanswered for 2 s";
}

std::wstring ItemText(HWND combo, wchar_t letter) {
  for (const ComboItem& item : ComboItems(combo)) {
    if (item.data == static_cast<std::uintptr_t>(letter)) return item.text;
  }
  return L"<not listed>";
}

// Not waiting for a drive that takes seconds: well within one of its answers.
constexpr DWORD kAtOnceMs = 1500;
constexpr unsigned kSlowMs = 4000;

TEST(SlowDrives, AChosenSlowShareFreezesNothingAndNoOtherDrivesFiguresStandBesideIt) {
  SlowDrives quick(0);
  ASSERT_TRUE(quick.ok);
  RunningWindow running;
  ASSERT_TRUE(running.Ready());
  HWND total = running.control(kTotalReadOutId), free = running.control(kFreeReadOutId);
  HWND button = running.control(kMonitorButtonId);
  ASSERT_TRUE(ReadOutsComeToShow(running.window(), L'C'));
  ASSERT_TRUE(WaitUntil([&] { return ItemText(running.control(kAllDrivesId), L'S') == L"S: （网络驱动器）"; }));

  SlowDrives slow(kSlowMs);
  ASSERT_TRUE(slow.ok);
  Pinger pinger(running.window());
  ASSERT_TRUE(running.ChooseDrive(L'S'));
  EXPECT_EQ(Narrow(WindowText(total)), Narrow(kDetecting)) << "C:'s figures beside S:";
  EXPECT_EQ(Narrow(WindowText(free)), Narrow(kDetecting));

  // The button takes effect at once, both ways, while a tick asks S:.
  Sleep(1500);
  ClickOn(button);
  EXPECT_TRUE(TextComesToBe(button, kStartMonitoring, kAtOnceMs));
  ClickOn(button);
  EXPECT_TRUE(TextComesToBe(button, kStopMonitoring, kAtOnceMs));

  // Until S: answers the read-outs say they are detecting; then its own figures.
  bool changed =
      WaitUntil([&] { return WindowText(total) != kDetecting || WindowText(free) != kDetecting; }, 4 * kSlowMs);
  ASSERT_TRUE(changed) << "S:'s figures never came";
  std::string why;
  EXPECT_TRUE(ReadOutsShow(running.window(), L'S', why)) << "the first figures after the choice are not S:'s: " << why;

  // Another choice takes effect at once, whatever S: is doing.
  ASSERT_TRUE(running.ChooseDrive(L'C'));
  EXPECT_TRUE(WaitUntil([&] { return ReadOutsShow(running.window(), L'C', why); }, kAtOnceMs)) << why;
  EXPECT_TRUE(AnsweredThroughout(pinger));
  EXPECT_TRUE(running.AloneOnScreen());
}

TEST(SlowDrives, AtStartASlowFixedDiskIsListedAsFarAsKnownAndCompletedWhenItAnswers) {
  SlowDrives slow(kSlowMs);
  ASSERT_TRUE(slow.ok);
  RunningWindow running;
  ASSERT_TRUE(running.Ready());
  HWND all = running.control(kAllDrivesId);
  // Shown before the disk could answer: listed with its letter only.
  EXPECT_EQ(Narrow(ItemText(all, L'T')), "T:");
  EXPECT_EQ(ComboSelection(all), 0) << "the program's own drive is chosen";
  EXPECT_TRUE(WaitUntil([&] { return ItemText(all, L'T') == L"T: （硬盘）"; }, 4 * kSlowMs))
      << Narrow(ItemText(all, L'T'));
  EXPECT_TRUE(WaitUntil([&] { return ItemText(all, L'T') == L"T: （硬盘） SLOWDISK"; }, 4 * kSlowMs))
      << Narrow(ItemText(all, L'T'));
  EXPECT_EQ(ComboSelection(all), 0);
}

TEST(SlowDrives, ASlowRemovableDriveThatIsNotChosenDelaysNoTick) {
  SlowDrives slow(kSlowMs);
  ASSERT_TRUE(slow.ok);
  RunningWindow running;
  ASSERT_TRUE(running.Ready());
  Pinger pinger(running.window());
  HWND indicator = running.control(kUsbIndicatorId);
  // The first ticks show C: while R: has still to tell its kind, then its medium.
  ASSERT_TRUE(ReadOutsComeToShow(running.window(), L'C'));
  EXPECT_NE(Narrow(WindowText(indicator)), Narrow(kInserted)) << "R: answered before the first tick?";
  EXPECT_TRUE(TextComesToBe(indicator, kInserted, 6 * kSlowMs)) << "R:'s medium never reached the indicator";
  EXPECT_TRUE(AnsweredThroughout(pinger));
}

TEST(SlowDrives, EscEndsTheProgramAtOnceWhileACallIsStuck) {
  SlowDrives quick(0);
  ASSERT_TRUE(quick.ok);
  RunningWindow running;
  ASSERT_TRUE(running.Ready());
  ASSERT_TRUE(ReadOutsComeToShow(running.window(), L'C'));
  SlowDrives stuck(600000);
  ASSERT_TRUE(stuck.ok);
  ASSERT_TRUE(running.ChooseDrive(L'S'));
  Sleep(1500);  // a tick or so asks S: too: a call hangs
  ASSERT_TRUE(running.FocusComesTo(kAllDrivesId));
  PressKey(VK_ESCAPE);
  // Closing a window costs Wine about 2 s here by itself.
  DWORD code = 0;
  ASSERT_TRUE(running.program().WaitForExit(8000, code)) << "the program did not end while a call hung";
  EXPECT_EQ(code, 0u);
}

// As the system judges a window, and far stricter: a tick waits for a drive
// 40 ms at most, so a window that waits for its chosen drive any longer shows.
constexpr ULONGLONG kLongestPingMs = 250;

TEST(SlowDrives, WithTheChosenDriveHangingTheWindowAnswersEveryPingWithin250Ms) {
  SlowDrives quick(0);
  ASSERT_TRUE(quick.ok);
  RunningWindow running;
  ASSERT_TRUE(running.Ready());
  ASSERT_TRUE(ReadOutsComeToShow(running.window(), L'C'));
  ASSERT_TRUE(WaitUntil([&] { return ItemText(running.control(kAllDrivesId), L'S') == L"S: （网络驱动器）"; }));
  SlowDrives stuck(600000);
  ASSERT_TRUE(stuck.ok);
  Pinger pinger(running.window());
  Sleep(300);
  // Chosen, then asked at every tick: the choice and each tick wait for it no longer than their bound.
  ASSERT_TRUE(running.ChooseDrive(L'S'));
  Sleep(6000);
  EXPECT_TRUE(AnsweredThroughout(pinger));
  EXPECT_LE(pinger.longestMs(), kLongestPingMs);
  EXPECT_EQ(Narrow(WindowText(running.control(kTotalReadOutId))), Narrow(kDetecting));
}

// The threads the program runs now, as its Linux process counts them (Wine's own included), or -1.
long ProgramThreads() {
  std::string reply;
  if (!AskHost("threads DiskSpaceQuery.exe", reply)) return -1;
  return std::strtol(reply.c_str(), nullptr, 10);
}

TEST(SlowDrives, OverManyTicksWithDrivesSlowAndQuickTheProgramsThreadsStayBounded) {
  SlowDrives quick(0);
  ASSERT_TRUE(quick.ok);
  RunningWindow running;
  ASSERT_TRUE(running.Ready());
  ASSERT_TRUE(ReadOutsComeToShow(running.window(), L'C'));
  ASSERT_TRUE(WaitUntil([&] { return ItemText(running.control(kAllDrivesId), L'T') == L"T: （硬盘） SLOWDISK"; }));
  const long atStart = ProgramThreads();
  ASSERT_GT(atStart, 0);
  long most = atStart;
  // Each drive in turn, the slow ones answering within a tick or two: some
  // calls answer within the bound, others later, and the removable probe and
  // the chosen drive are asked at every tick.
  const wchar_t order[] = {L'S', L'C', L'T', L'D', L'N', L'S', L'T', L'C'};
  for (int round = 0; round < 3; ++round) {
    for (wchar_t letter : order) {
      SlowDrives slow(round == 1 ? 0 : 700);
      ASSERT_TRUE(slow.ok);
      ASSERT_TRUE(running.ChooseDrive(letter));
      Sleep(1200);
      long now = ProgramThreads();
      ASSERT_GT(now, 0);
      most = std::max(most, now);
    }
  }
  std::printf("program threads: %ld after start-up, at most %ld over 24 choices\n", atStart, most);
  // The slow drives' calls under way and a few parked threads: never a thread for each call.
  EXPECT_LE(most, atStart + 6);
}

}  // namespace
