/*
 * Tests the shell's start-up and shut-down order, dispatch of control events to named handlers,
 * fatal error reporting, and the loading of window descriptions and windows, on a fake platform
 * that records each call. Hooks and handlers take no arguments, so they count into g_counts and
 * reach the fake through g_fake, which StartUpTest and FreshShell set to their own fake and clear
 * when destroyed. Paths that end the process run through ExitCodeOf with a FreshShell each, so its
 * error box list holds only that case's box. Several tests also check that the fatal path builds
 * its text without the heap and removes windows, timers and GDI objects before the box appears.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "heap_watch.h"
#include "platform/current_drive.h"
#include "shell/main_window.h"
#include "test_support.h"

namespace {

constexpr char kHeading[] = "\xD4\xCB\xD0\xD0\xCA\xB1\xB3\xF6\xB4\xED!";        // 运行时出错!
constexpr char kCodeLabel[] = "\xB4\xED\xCE\xF3\xB4\xFA\xC2\xEB\xA3\xBA";        // 错误代码：
constexpr char kMessageLabel[] = "\xB4\xED\xCE\xF3\xD0\xC5\xCF\xA2\xA3\xBA";     // 错误信息：
constexpr char kErrorCaption[] = "\xB4\xED\xCE\xF3";                             // 错误
// Box message for a LoadWindow failure, given both for an unknown window number and for a system
// window that cannot be made.
constexpr char kStartWindowFailed[] = "\xD4\xD8\xC8\xEB\xC6\xF4\xB6\xAF\xB4\xB0\xBF\xDA\xCA\xA7\xB0\xDC";
// Box message for a description LoadDescription cannot accept.
constexpr char kDescriptionUnreadable[] =
    "\xD4\xD8\xC8\xEB\xB4\xB0\xBF\xDA\xC4\xA3\xB0\xE5\xCA\xFD\xBE\xDD\xB6\xCE\xB3\xF6\xB4\xED!";
// Box message when RaiseEvent names a window that is not loaded.
constexpr char kEventWindowMissing[] =
    "\xCE\xB4\xD5\xD2\xB5\xBD\xD2\xFD\xB7\xA2\xCA\xC2\xBC\xFE\xB5\xC4\xB4\xB0\xBF\xDA";
// Box message when the window is loaded but has no control with that number.
constexpr char kEventControlMissing[] =
    "\xCE\xB4\xD5\xD2\xB5\xBD\xD2\xFD\xB7\xA2\xCA\xC2\xBC\xFE\xB5\xC4\xB4\xB0\xBF\xDA\xD7\xE9\xBC\xFE";

// The box text of a fatal error with code 0.
std::string BoxFor(const std::string& message) {
  // Code 0 leaves out the code line, as the FatalBoxText cases show, so only the message line
  // follows the heading.
  return std::string(kHeading) + "\r\n\r\n" + kMessageLabel + message + "\r\n";
}

// Hooks and handlers take no arguments, so what they see goes through globals.
struct Counts {
  int start = 0;
  int exit = 0;
  int tick = 0;
  int click = 0;
  int closeRequest = 0;
  // -1 until the start hook runs, so a hook that never ran cannot pass for one that ran before any
  // window.
  int windowsAtStart = -1;
};
Counts g_counts;
FakePlatform* g_fake = nullptr;

void CountStart() {
  ++g_counts.start;
  // Records how many windows existed when the hook ran; the start-up test expects 0.
  g_counts.windowsAtStart = g_fake->windowCreations;
  // Logged with the platform calls so the hook's place in the start-up order can be checked.
  g_fake->calls.push_back("StartHook");
}
void CountExit() {
  ++g_counts.exit;
  g_fake->calls.push_back("ExitHook");
}
void CountTick() { ++g_counts.tick; }
void CountClick() { ++g_counts.click; }
void CountCloseRequest() { ++g_counts.closeRequest; }
void CloseTheWindow() { g_fake->SendClose(g_fake->TopLevelWindow()); }

// Only the description's address is stored, so the description must outlive the program; the
// callers keep theirs in statics.
Program CountingProgramFor(const WindowDescription& description) {
  Program program = DiskSpaceQueryProgram();
  program.description = &description;
  // Both the button and the drive box handler count as clicks.
  program.handlers = {{"MonitorTick", &CountTick},
                      {"ToggleMonitoring", &CountClick},
                      {"FollowChosenDrive", &CountClick},
                      {"CloseRequest", &CountCloseRequest},
                      {"CloseTheWindow", &CloseTheWindow}};
  program.startHook = &CountStart;
  program.exitHook = &CountExit;
  return program;
}

WindowDescription MainDescriptionWith(std::vector<EventBinding> windowBindings) {
  WindowDescription description = MainWindowDescription();
  // Replaces the window's own bindings only; the controls keep theirs.
  description.windows[0].bindings = std::move(windowBindings);
  return description;
}

// The program's window with counting hooks and handlers; its close request is bound too.
const Program& CountingProgram() {
  // Static so the address stored in the program stays valid for every test.
  static const WindowDescription description = MainDescriptionWith({{kCloseRequestEvent, "CloseRequest"}});
  static const Program program = CountingProgramFor(description);
  return program;
}

// The same, but a handler of the window's built event closes the window again.
const Program& SelfClosingProgram() {
  // Binding the built event to CloseTheWindow closes the window before the message loop could
  // start.
  static const WindowDescription description = MainDescriptionWith({{kBuiltEvent, "CloseTheWindow"}});
  static const Program program = CountingProgramFor(description);
  return program;
}

// A system whose error box lets a test act while it is open.
class BoxWatchingFake : public FakePlatform {
 public:
  void ShowErrorBox(const char* text, const char* caption) override {
    FakePlatform::ShowErrorBox(text, caption);
    // Runs test code at the point where the box is showing, before ShowErrorBox returns.
    if (whileBoxOpen) whileBoxOpen();
  }
  std::function<void()> whileBoxOpen;
};

// A system and a shell of its own, for cases that end the process.
struct FreshShell {
  // The fake is declared before the shell, so it is built first and can be handed to the shell.
  explicit FreshShell(const Program& program) : shell(fake, program) { g_fake = &fake; }
  ~FreshShell() { g_fake = nullptr; }
  BoxWatchingFake fake;
  Shell shell;
};

class StartUpTest : public ShellTest {
 protected:
  StartUpTest() : ShellTest(CountingProgram()) {
    // Counts are reset for each test, as the globals outlive every fixture.
    g_counts = Counts();
    g_fake = &fake_;
  }
  ~StartUpTest() override { g_fake = nullptr; }
};

TEST_F(StartUpTest, StartsUpInOrderAndExitsWithZeroOnceTheWindowCloses) {
  fake_.modulePath = L"D:\\Tools\\Disk\\DiskSpaceQuery.exe";
  fake_.workingDirectory = L"C:\\Users\\someone";
  bool shownWhenTheLoopRan = false;
  // The posted task runs only once the loop runs; it records whether the window was shown by then
  // and then closes it.
  fake_.Post([this, &shownWhenTheLoopRan] {
    WindowHandle window = fake_.TopLevelWindow();
    shownWhenTheLoopRan = window != 0 && fake_.Window(window).Visible();
    fake_.SendClose(window);
  });

  EXPECT_EQ(ExitCodeOf([this] { RunProgram(fake_, CountingProgram()); }), 0u);

  // The timer starts while the window is built, between the start hook and the loop.
  std::vector<std::string> expected = {
      "SetQuietErrorMode",  "ModuleFileName",  "ChangeDirectory D:\\Tools\\Disk",
      "ResetFloatingPoint", "StartHook",       "StartTimer 1000",
      "RunMessageLoop",     "StopTimer",       "ExitHook",
      "EndProcess 0"};
  // The working directory becomes the program's folder before the start hook; the timer starts
  // while the window is built and stops before the exit hook.
  EXPECT_EQ(fake_.calls, expected);
  EXPECT_EQ(g_counts.windowsAtStart, 0);
  EXPECT_TRUE(shownWhenTheLoopRan);
  EXPECT_EQ(g_counts.start, 1);
  EXPECT_EQ(g_counts.exit, 1);
  EXPECT_EQ(g_counts.closeRequest, 1);
  EXPECT_EQ(fake_.workingDirectory, L"D:\\Tools\\Disk");
  // The current drive follows the new working directory, not the old C: one.
  EXPECT_EQ(CurrentDriveLetter(), 'D');
  EXPECT_TRUE(fake_.errorBoxes.empty());
}

TEST_F(StartUpTest, AWindowClosedWhileBuildingSkipsTheLoopAndExitsWithZero) {
  EXPECT_EQ(ExitCodeOf([this] { RunProgram(fake_, SelfClosingProgram()); }), 0u);
  // The window closed while being built, so the loop is never entered, yet the exit hook still
  // runs.
  EXPECT_EQ(std::count(fake_.calls.begin(), fake_.calls.end(), "RunMessageLoop"), 0);
  EXPECT_EQ(fake_.TopLevelWindow(), 0u);
  EXPECT_EQ(g_counts.exit, 1);
  EXPECT_TRUE(fake_.errorBoxes.empty());
}

TEST_F(StartUpTest, AFatalErrorWhileRunningShowsOneBoxAndSkipsTheExitHook) {
  // 0x52010002 names no loaded window, so the posted event is fatal inside the loop.
  fake_.Post([] { RaiseEvent(0x52010002, kTimerNumber, 0); });

  EXPECT_EQ(ExitCodeOf([this] { RunProgram(fake_, CountingProgram()); }), 0xFFFFFFFFu);

  ASSERT_EQ(fake_.errorBoxes.size(), 1u);
  EXPECT_EQ(fake_.errorBoxes[0].caption, kErrorCaption);
  EXPECT_EQ(fake_.errorBoxes[0].text, BoxFor(kEventWindowMissing));
  EXPECT_EQ(g_counts.exit, 0);
  // 4294967295 is the exit code 0xFFFFFFFF written unsigned.
  EXPECT_EQ(fake_.calls.back(), "EndProcess 4294967295");
  // The window is destroyed before the process ends.
  EXPECT_EQ(fake_.TopLevelWindow(), 0u);
}

TEST(FatalBoxTextTest, HasTheCodeAndMessageLinesOnlyWhenGiven) {
  const std::string head = std::string(kHeading) + "\r\n\r\n";
  struct Case {
    Text message;
    std::int32_t code;
    std::string expected;
  } cases[] = {
      {nullptr, 0, head},
      {"", 0, head},
      {"\xB2\xBB\xC4\xDC", 0, head + kMessageLabel + "\xB2\xBB\xC4\xDC\r\n"},
      {nullptr, 5, head + kCodeLabel + "5\r\n\r\n"},
      {"m", -1, head + kCodeLabel + "-1\r\n\r\n" + kMessageLabel + "m\r\n"},
      {"m", -2147483647 - 1, head + kCodeLabel + "-2147483648\r\n\r\n" + kMessageLabel + "m\r\n"},
  };
  for (const Case& c : cases) {
    FatalText box;
    std::uint64_t heap = HeapAllocations();
    FatalBoxText(c.message, c.code, box);
    // The box text is built without the heap, so a failing allocation can still be reported.
    EXPECT_EQ(HeapAllocations(), heap) << "the box text of a failure may not need the heap";
    // Null and empty messages both leave out the message line, code 0 leaves out the code line,
    // and INT32_MIN prints in full as -2147483648.
    EXPECT_EQ(std::string(box), c.expected) << c.code;
  }
}

TEST(FatalBoxTextTest, AMessageTooLongForTheBoxIsCutBetweenCharacters) {
  // 不 (B2 BB) repeated: every cut must fall after a whole character.
  std::string message;
  // 400 two-byte characters, 800 bytes, more than the box holds.
  for (int i = 0; i < 400; ++i) message += "\xB2\xBB";
  FatalText box;
  FatalBoxText(message.c_str(), 0, box);
  const std::string shown = box;
  const std::string start = std::string(kHeading) + "\r\n\r\n" + kMessageLabel;
  ASSERT_EQ(shown.compare(0, start.size(), start), 0);
  EXPECT_LT(shown.size(), kErrorBoxTextSize);
  // Below the box size leaves room for the terminator; at most 2 bytes less means the cut dropped
  // no more than one two-byte character.
  EXPECT_GE(shown.size(), kErrorBoxTextSize - 2);
  // The heading and label are fixed, so an even remainder shows the cut fell after a whole
  // character.
  EXPECT_EQ((shown.size() - start.size()) % 2, 0u) << "half a character at the end";
}

TEST(AllocationFailureMessageTest, NamesTheSizeWithoutTakingFromTheHeap) {
  struct Case {
    std::size_t size;
    const char* digits;
  } cases[] = {{0, "0"}, {22, "22"}, {4294967295u, "4294967295"}};
  for (const Case& c : cases) {
    FatalText message;
    std::uint64_t heap = HeapAllocations();
    AllocationFailureMessage(c.size, message);
    EXPECT_EQ(HeapAllocations(), heap);
    // 分配 N 字节内存失败!
    EXPECT_EQ(std::string(message),
              std::string("\xB7\xD6\xC5\xE4 ") + c.digits + " \xD7\xD6\xBD\xDA\xC4\xDA\xB4\xE6\xCA\xA7\xB0\xDC!");
  }
}

// A path with no backslash gives an empty folder, a file at a drive's root gives the drive without
// its backslash, and a network path keeps its server and share.
TEST(ProgramFolderTest, IsEverythingBeforeTheLastBackslash) {
  const std::wstring grinning = {L'\xD83D', L'\xDE00'};  // U+1F600, outside GBK, as UTF-16
  struct Case {
    std::wstring path;
    std::wstring folder;
  } cases[] = {
      {L"C:\\Program Files\\Disk\\DiskSpaceQuery.exe", L"C:\\Program Files\\Disk"},
      {L"E:\\DiskSpaceQuery.exe", L"E:"},
      {L"DiskSpaceQuery.exe", L""},
      {L"", L""},
      // 乗 is 0x81 0x5C in GBK: its trail byte must not split the path.
      {L"D:\\\x4E57\\DiskSpaceQuery.exe", L"D:\\\x4E57"},
      {L"D:\\a\x4E57\\\x4E57.exe", L"D:\\a\x4E57"},
      {L"D:\\" + grinning + L"\\DiskSpaceQuery.exe", L"D:\\" + grinning},
      {L"\\\\server\\share\\tools\\DiskSpaceQuery.exe", L"\\\\server\\share\\tools"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgramFolderOf(c.path), c.folder);
}

class EventDispatchTest : public StartUpTest {
 protected:
  // Only the description is loaded, no window: dispatch works from the description's records
  // alone.
  void SetUp() override { shell_.LoadDescription(); }
};

TEST_F(EventDispatchTest, CallsTheBoundHandlerAndIgnoresUnboundEvents) {
  EXPECT_TRUE(RaiseEvent(kMainWindowNumber, kTimerNumber, 0));
  EXPECT_TRUE(RaiseEvent(kMainWindowNumber, kMonitorButtonNumber, 0));
  // Event 0 of the timer and of the button are bound; the window is addressed as control 0.
  EXPECT_TRUE(RaiseEvent(kMainWindowNumber, 0, kCloseRequestEvent));  // control 0 is the window
  EXPECT_EQ(g_counts.tick, 1);
  EXPECT_EQ(g_counts.click, 1);
  EXPECT_EQ(g_counts.closeRequest, 1);

  struct Unbound {
    ControlNumber control;
    std::int32_t event;
  } unbound[] = {{kTimerNumber, 1},          {kMonitorButtonNumber, kGotFocusEvent},
                 {kFreeSpaceLabelNumber, 0}, {kAllDrivesBoxNumber, kGotFocusEvent},
                 {kUsbDriveBoxNumber, 0},    {0, kBuiltEvent},
                 {0, kDestroyingEvent}};
  // An event without a binding returns false, calls nothing and is not an error.
  for (const Unbound& u : unbound) EXPECT_FALSE(RaiseEvent(kMainWindowNumber, u.control, u.event)) << u.control;
  EXPECT_EQ(g_counts.tick + g_counts.click + g_counts.closeRequest, 3);
  EXPECT_TRUE(fake_.errorBoxes.empty());
}

TEST_F(EventDispatchTest, HeldEventsCallNothingAndReportNothing) {
  shell_.HoldEvents();
  EXPECT_FALSE(RaiseEvent(kMainWindowNumber, kTimerNumber, 0));
  // While held, even an unknown window number is neither dispatched nor reported.
  EXPECT_FALSE(RaiseEvent(0x52010002, 0x16019999, 0));
  EXPECT_EQ(g_counts.tick, 0);
  EXPECT_TRUE(fake_.errorBoxes.empty());
}

// Naming the window's own number as a control is reported as a missing control.
TEST(EventDispatchFailureTest, AnUnknownWindowOrControlIsFatal) {
  struct Case {
    ControlNumber window;
    ControlNumber control;
    const char* message;
  } cases[] = {
      {0x52010002, 0, kEventWindowMissing},
      {0x52010002, kTimerNumber, kEventWindowMissing},
      {kMainWindowNumber, 0x16010099, kEventControlMissing},
      {kMainWindowNumber, kMainWindowNumber, kEventControlMissing},
  };
  for (const Case& c : cases) {
    FreshShell fresh(CountingProgram());
    fresh.shell.LoadDescription();
    EXPECT_EQ(ExitCodeOf([&c] { RaiseEvent(c.window, c.control, 0); }), 0xFFFFFFFFu);
    ASSERT_EQ(fresh.fake.errorBoxes.size(), 1u);
    EXPECT_EQ(fresh.fake.errorBoxes[0].text, BoxFor(c.message)) << std::hex << c.window << " " << c.control;
  }
}

TEST(FatalErrorTest, NoHandlerRunsWhileTheBoxIsOpenNorAfterwards) {
  FreshShell fresh(CountingProgram());
  BoxWatchingFake& fake = fresh.fake;
  Shell& shell = fresh.shell;
  g_counts = Counts();
  shell.LoadDescription();
  shell.RegisterExitHook(&CountExit);
  LoadWindow(kMainWindowNumber);
  // One tick reaches the handler, so the later zero counts come from the fatal error and not a
  // broken timer.
  fake.FireTimers();
  ASSERT_EQ(g_counts.tick, 1);  // the timer does reach its handler before the error

  WindowHandle button =
      shell.FindControlRecord(*shell.FindWindowRecord(kMainWindowNumber), kMonitorButtonNumber)->component->Handle();
  bool raisedWhileOpen = true;
  fake.whileBoxOpen = [&] {
    fake.FireTimers();
    fake.ClickButton(button);
    // Timers, a click and a direct RaiseEvent while the box is open must all be held.
    raisedWhileOpen = RaiseEvent(kMainWindowNumber, kTimerNumber, 0);
  };
  // FatalError with code 0, so the box has only the message line.
  EXPECT_EQ(ExitCodeOf([] { FatalError("\xB2\xBB\xC4\xDC", 0); }), 0xFFFFFFFFu);

  EXPECT_FALSE(raisedWhileOpen);
  EXPECT_EQ(g_counts.tick, 1);
  EXPECT_EQ(g_counts.click, 0);
  // A fatal error skips the exit hook.
  EXPECT_EQ(g_counts.exit, 0);
  // The window table is empty now; a late event is still held rather than reported missing.
  EXPECT_FALSE(RaiseEvent(kMainWindowNumber, kTimerNumber, 0));
  ASSERT_EQ(fake.errorBoxes.size(), 1u);
  EXPECT_EQ(fake.errorBoxes[0].caption, kErrorCaption);
  EXPECT_EQ(fake.errorBoxes[0].text, BoxFor("\xB2\xBB\xC4\xDC"));
}

TEST(LoadDescriptionTest, AnUnreadableDescriptionIsFatal) {
  // The cases are an unknown handler name, two controls with one number, an empty description and
  // none at all.
  WindowDescription unknownHandler = MainDescriptionWith({{kBuiltEvent, "NoSuchHandler"}});
  WindowDescription twiceTheSameControl = MainWindowDescription();
  twiceTheSameControl.windows[0].controls[1].number = twiceTheSameControl.windows[0].controls[0].number;
  WindowDescription empty;
  const WindowDescription* descriptions[] = {&unknownHandler, &twiceTheSameControl, &empty, nullptr};
  for (const WindowDescription* description : descriptions) {
    // The program is built from a valid description and then given the case's description.
    Program program = CountingProgramFor(MainWindowDescription());
    program.description = description;
    FreshShell fresh(program);
    EXPECT_EQ(ExitCodeOf([&fresh] { fresh.shell.LoadDescription(); }), 0xFFFFFFFFu);
    ASSERT_EQ(fresh.fake.errorBoxes.size(), 1u);
    EXPECT_EQ(fresh.fake.errorBoxes[0].text, BoxFor(kDescriptionUnreadable));
    // The description is rejected before any system window is made.
    EXPECT_EQ(fresh.fake.windowCreations, 0);
  }
}

TEST(LoadWindowTest, AnUnknownWindowNumberIsFatal) {
  FreshShell fresh(CountingProgram());
  fresh.shell.LoadDescription();
  EXPECT_EQ(ExitCodeOf([] { LoadWindow(0x52010002); }), 0xFFFFFFFFu);
  ASSERT_EQ(fresh.fake.errorBoxes.size(), 1u);
  EXPECT_EQ(fresh.fake.errorBoxes[0].text, BoxFor(kStartWindowFailed));
  // An unknown window number fails before any system window is made.
  EXPECT_EQ(fresh.fake.windowCreations, 0);
}

TEST(LoadWindowTest, AFailedSystemWindowIsFatalAndLeavesNothingBehind) {
  // The window is made first, then its eleven controls: twelve system windows.
  for (int failing = 1; failing <= 12; ++failing) {
    FreshShell fresh(CountingProgram());
    BoxWatchingFake& fake = fresh.fake;
    // Gives the fake a drive, so window creation runs through the controls that list drives.
    fake.AddDrive('C', FakeDrive());
    // The failing-th system window creation fails, so each of the twelve is tried in turn.
    fake.failWindowNumber = failing;
    fresh.shell.LoadDescription();
    // Whatever was made is gone before the box appears, not only once the process ends.
    bool leftBehind = true;
    fake.whileBoxOpen = [&fake, &leftBehind] {
      // Left behind means a top-level window still exists, a GDI object is still live, or the 1000
      // ms timer was started more often than stopped.
      leftBehind = fake.TopLevelWindow() != 0 || !fake.liveGdiObjects.empty() ||
                   std::count(fake.calls.begin(), fake.calls.end(), "StartTimer 1000") !=
                       std::count(fake.calls.begin(), fake.calls.end(), "StopTimer");
    };
    EXPECT_EQ(ExitCodeOf([] { LoadWindow(kMainWindowNumber); }), 0xFFFFFFFFu) << failing;
    ASSERT_EQ(fake.errorBoxes.size(), 1u) << failing;
    EXPECT_EQ(fake.errorBoxes[0].text, BoxFor(kStartWindowFailed)) << failing;
    EXPECT_FALSE(leftBehind) << failing;
    // No GDI object was misused while the partly built window was taken down.
    EXPECT_TRUE(fake.gdiMistakes.empty()) << failing;
  }
}

}  // namespace
