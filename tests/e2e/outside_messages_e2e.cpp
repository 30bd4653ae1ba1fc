// Another program on the same desktop attacks the real program: messages
// that only the system or the program itself may send, sent and posted to
// each of its windows, and a screen reader's calls with numbers that name
// nothing. After each attack the program still answers, its read-outs are
// right, its ticks run (or stay stopped), no box appears, and Esc ends it
// with exit code 0. Run by run_e2e.sh (scenario outside-messages) in a prefix
// whose crash dialog is off, so that a crash shows as the exit code.
#include <windows.h>
// After windows.h, which it needs.
#include <dbt.h>
#include <gtest/gtest.h>
#include <oleacc.h>

#include <climits>
#include <string>
#include <vector>

#include "com_objects.h"
#include "e2e_support.h"
#include "program_window.h"

using namespace e2e;

namespace {

constexpr DWORD kReplyMs = 2000;
// The program's own messages: a wake and a drive worker's answer.
constexpr UINT kWake = WM_APP + 1;
constexpr UINT kVolumeAnswer = WM_APP + 2;

bool Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kReplyMs, &result) != 0;
}

// A window of the program to attack.
struct Target {
  std::string name;
  HWND window;
};

// The message-only window the program's drive workers post their answers to
// (of the timer's class).
HWND AnswerWindow(DWORD processId) {
  const wchar_t* kind = L"DiskSpaceQuery.Timer";
  for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, kind, nullptr); window != nullptr;
       window = FindWindowExW(HWND_MESSAGE, window, kind, nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == processId) return window;
  }
  return nullptr;
}

// Every window of the program: the main window, each control (the timer's
// window among them), the drop-down lists' own list windows and the answer
// window.
std::vector<Target> Targets(RunningWindow& running, bool withMain) {
  std::vector<Target> targets;
  if (withMain) targets.push_back({"main window", running.window()});
  for (int id = kTimerId; id <= kRemovableDrivesId; id += 10) {
    targets.push_back({"control " + std::to_string(id), running.control(id)});
  }
  std::vector<HWND> lists = running.program().TopLevelWindowsOfClass(L"ComboLBox");
  EXPECT_EQ(lists.size(), 2u) << "the drop-down lists' list windows";
  for (HWND list : lists) targets.push_back({"a drop-down list's list", list});
  targets.push_back({"answer window", AnswerWindow(running.program().processId())});
  for (const Target& target : targets) EXPECT_NE(target.window, nullptr) << target.name << " not found";
  return targets;
}

::testing::AssertionResult Answers(HWND window) {
  if (Send(window, WM_NULL, 0, 0)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the window does not answer";
}

::testing::AssertionResult ExitsWith(Program& program, DWORD expected) {
  DWORD code = 0;
  if (!program.WaitForExit(kEventTimeoutMs, code)) return ::testing::AssertionFailure() << "the program did not end";
  if (code != expected) {
    return ::testing::AssertionFailure() << "exit code 0x" << std::hex << code << ", expected 0x" << expected;
  }
  return ::testing::AssertionSuccess();
}

// The program after an attack: it answers, shows nothing but its window,
// lists its drives, monitors (its read-outs follow a drive chosen now, so its ticks run), and
// Esc ends it with exit code 0.
void ExpectStillServesAndEndsWithEsc(RunningWindow& running) {
  ASSERT_TRUE(running.program().Running()) << "the program has ended";
  ASSERT_TRUE(Answers(running.window()));
  ASSERT_TRUE(running.AloneOnScreen());
  EXPECT_EQ(Narrow(WindowText(running.control(kMonitorButtonId))), Narrow(kStopMonitoring));
  EXPECT_EQ(Narrow(ComboLetters(running.control(kAllDrivesId))), "CDEFN");
  EXPECT_EQ(Narrow(ComboLetters(running.control(kRemovableDrivesId))), "E");
  ASSERT_TRUE(running.ChooseDrive(L'E'));
  EXPECT_TRUE(ReadOutsComeToShow(running.window(), L'E'));
  ASSERT_TRUE(running.MoveFocusTo(kMonitorButtonId));
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(ExitsWith(running.program(), 0));
}

class ForgedCreation : public ::testing::TestWithParam<LPARAM> {};

TEST_P(ForgedCreation, ChangesNoWindowsOwner) {
  RunningWindow running;
  ASSERT_TRUE(running.Ready());
  ASSERT_TRUE(ReadOutsComeToShow(running.window(), L'C'));
  wchar_t name[] = L"forged";
  for (const Target& target : Targets(running, true)) {
    CREATESTRUCTW create{};
    create.lpCreateParams = reinterpret_cast<void*>(GetParam());
    create.cx = create.cy = 10;
    create.lpszName = name;
    create.lpszClass = name;
    Send(target.window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create));
    Send(target.window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create));
    ASSERT_TRUE(Answers(running.window())) << "after " << target.name;
  }
  Sleep(1500);  // a tick, which reads what each window's owner is
  ExpectStillServesAndEndsWithEsc(running);
}

INSTANTIATE_TEST_SUITE_P(Owners, ForgedCreation, ::testing::Values(LPARAM{0x41414140}, LPARAM{0}),
                         [](const ::testing::TestParamInfo<LPARAM>& info) {
                           return info.param == 0 ? std::string("Null") : std::string("Bogus");
                         });

TEST(ForgedDestruction, SentOrPostedToAnyWindowEndsNothing) {
  RunningWindow running;
  ASSERT_TRUE(running.Ready());
  ASSERT_TRUE(ReadOutsComeToShow(running.window(), L'C'));
  // The controls and the answer window first, then the main window itself;
  // only the main window closes on request.
  std::vector<Target> targets = Targets(running, false);
  targets.push_back({"main window", running.window()});
  for (const Target& target : targets) {
    std::vector<UINT> messages = {WM_DESTROY, WM_NCDESTROY};
    if (target.window != running.window()) messages.push_back(WM_CLOSE);
    for (UINT message : messages) {
      Send(target.window, message, 0, 0);
      PostMessageW(target.window, message, 0, 0);
    }
    Send(target.window, WM_NULL, 0, 0);  // what was posted is handled by now
    ASSERT_TRUE(running.program().Running()) << "after " << target.name;
  }
  Sleep(1500);  // a tick, which writes every read-out
  ExpectStillServesAndEndsWithEsc(running);
}

TEST(ForgedTimerMessages, RunNoTickWhileMonitoringIsStopped) {
  RunningWindow running;
  ASSERT_TRUE(running.Ready());
  ASSERT_TRUE(ReadOutsComeToShow(running.window(), L'C'));
  ASSERT_TRUE(running.ClickMonitorButton(kStartMonitoring));
  // Another drive, with other figures: nothing may ask it while stopped.
  ASSERT_TRUE(running.ChooseDrive(L'E'));
  ASSERT_EQ(Narrow(WindowText(running.control(kTotalReadOutId))), Narrow(kDetecting));
  for (const Target& target : Targets(running, true)) {
    for (WPARAM id : {WPARAM{0}, WPARAM{0xBAD}, WPARAM{0xFFFFFFFF}, WPARAM{999}, WPARAM{1000}}) {
      Send(target.window, WM_TIMER, id, 0);
      PostMessageW(target.window, WM_TIMER, id, 0);
    }
  }
  Sleep(2500);  // more than two periods
  EXPECT_EQ(Narrow(WindowText(running.control(kTotalReadOutId))), Narrow(kDetecting));
  EXPECT_EQ(Narrow(WindowText(running.control(kFreeReadOutId))), Narrow(kDetecting));
  EXPECT_EQ(Narrow(WindowText(running.control(kMonitorButtonId))), Narrow(kStartMonitoring));

  ASSERT_TRUE(running.ClickMonitorButton(kStopMonitoring));
  EXPECT_TRUE(ReadOutsComeToShow(running.window(), L'E'));
  ExpectStillServesAndEndsWithEsc(running);
}

TEST(ForgedNotifications, FromNoControlChangeAnything) {
  RunningWindow running;
  ASSERT_TRUE(running.Ready());
  ASSERT_TRUE(ReadOutsComeToShow(running.window(), L'C'));
  HWND button = running.control(kMonitorButtonId);
  HWND selector = running.control(kAllDrivesId);
  // A click, a list opened and a choice confirmed, as their controls tell
  // them; each sent, then posted.
  const struct {
    HWND control;
    WORD code;
  } notifications[] = {{button, BN_CLICKED}, {selector, CBN_DROPDOWN}, {selector, CBN_SELENDOK}};
  for (bool posted : {false, true}) {
    for (const auto& notification : notifications) {
      WPARAM wParam = MAKEWPARAM(GetDlgCtrlID(notification.control), notification.code);
      auto control = reinterpret_cast<LPARAM>(notification.control);
      if (posted) {
        PostMessageW(running.window(), WM_COMMAND, wParam, control);
      } else {
        Send(running.window(), WM_COMMAND, wParam, control);
      }
    }
    Send(running.window(), WM_NULL, 0, 0);  // what was posted is handled by now
    EXPECT_EQ(Narrow(WindowText(button)), Narrow(kStopMonitoring)) << (posted ? "posted" : "sent");
  }
  ExpectStillServesAndEndsWithEsc(running);
}

TEST(ForgedProgramMessages, WakesAnswersDeviceAnnouncementsAndQuitsChangeNothing) {
  RunningWindow running;
  ASSERT_TRUE(running.Ready());
  ASSERT_TRUE(ReadOutsComeToShow(running.window(), L'C'));
  const WPARAM letters[] = {0, 'C', 'Z', '@', 0x7F, 0xFF, 0x141, 0x10043, static_cast<WPARAM>(-1)};
  for (const Target& target : Targets(running, true)) {
    for (WPARAM letter : letters) {
      for (UINT message : {kWake, kVolumeAnswer}) {
        PostMessageW(target.window, message, letter, 0);
        Send(target.window, message, letter, 0);
      }
    }
  }

  // Device announcements whose header is too short for what it claims, or names no volume.
  struct Header {
    DEV_BROADCAST_VOLUME volume;
    BYTE rest[16];
  };
  const struct {
    DWORD size;
    DWORD kind;
  } headers[] = {{0, DBT_DEVTYP_VOLUME},
                 {4, DBT_DEVTYP_VOLUME},
                 {11, DBT_DEVTYP_VOLUME},
                 {12, DBT_DEVTYP_VOLUME},
                 {19, DBT_DEVTYP_VOLUME},
                 {12, 0},
                 {20, 5},
                 {36, 0xFFFFFFFF}};
  for (const auto& made : headers) {
    for (WPARAM event : {WPARAM{DBT_DEVICEARRIVAL}, WPARAM{DBT_DEVICEREMOVECOMPLETE}, WPARAM{DBT_DEVICEQUERYREMOVE},
                         WPARAM{DBT_CUSTOMEVENT}}) {
      Header header{};
      header.volume.dbcv_size = made.size;
      header.volume.dbcv_devicetype = made.kind;
      header.volume.dbcv_unitmask = 0xFFFFFFFF;
      Send(running.window(), WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&header));
    }
  }
  for (WPARAM event : {WPARAM{DBT_DEVNODES_CHANGED}, WPARAM{DBT_CONFIGCHANGED}, WPARAM{0x7FFF}}) {
    Send(running.window(), WM_DEVICECHANGE, event, 0x41414140);
    PostMessageW(running.window(), WM_DEVICECHANGE, event, 0x41414140);
  }

  // A quit posted to the window and to its thread.
  PostMessageW(running.window(), WM_QUIT, 7, 0);
  PostThreadMessageW(running.program().threadId(), WM_QUIT, 7, 0);
  Send(running.window(), WM_NULL, 0, 0);
  Sleep(1500);  // a tick after them all
  ExpectStillServesAndEndsWithEsc(running);
}

VARIANT ChildId(LONG id) {
  VARIANT child;
  VariantInit(&child);
  child.vt = VT_I4;
  child.lVal = id;
  return child;
}

// Takes `count` items from the enumeration; how many came, and the result.
HRESULT Fetch(IEnumVARIANT* items, ULONG count, ULONG& fetched) {
  std::vector<VARIANT> got(count);
  for (VARIANT& item : got) VariantInit(&item);
  fetched = 0;
  HRESULT result = items->Next(count, got.data(), &fetched);
  for (VARIANT& item : got) VariantClear(&item);
  return result;
}

TEST(ScreenReaderCalls, WithChildIdsThatNameNothingOrCountsNearTwoToThe32GetNoChild) {
  Com com;
  RunningWindow running;
  ASSERT_TRUE(running.Ready());
  ASSERT_TRUE(ReadOutsComeToShow(running.window(), L'C'));
  Held<IAccessible> window;
  ASSERT_TRUE(SUCCEEDED(AccessibleObjectFromWindow(running.window(), static_cast<DWORD>(OBJID_CLIENT), kIAccessible,
                                                   reinterpret_cast<void**>(window.out()))));
  LONG count = 0;
  ASSERT_TRUE(SUCCEEDED(window->get_accChildCount(&count)));
  ASSERT_EQ(count, 9);
  for (LONG id : {LONG{0}, LONG{-1}, LONG{10}, LONG{0x10001}, LONG{INT_MAX}, LONG{INT_MIN}}) {
    Held<IDispatch> child;
    EXPECT_NE(window->get_accChild(ChildId(id), child.out()), S_OK) << "child " << id;
  }
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(L"1");
  Held<IDispatch> byText;
  EXPECT_NE(window->get_accChild(text, byText.out()), S_OK) << "a child named by text";
  VariantClear(&text);
  Held<IDispatch> first;
  EXPECT_EQ(window->get_accChild(ChildId(1), first.out()), S_OK);

  Held<IEnumVARIANT> items;
  ASSERT_TRUE(SUCCEEDED(window->QueryInterface(kIEnumVariant, reinterpret_cast<void**>(items.out()))));
  ULONG fetched = 0;
  EXPECT_EQ(Fetch(items.get(), 1, fetched), S_OK);
  EXPECT_EQ(fetched, 1u);
  // From the fourth item on, each of these reaches 2^32 or more.
  for (ULONG skip : {ULONG{0xFFFFFFFF}, ULONG{0xFFFFFFFE}, ULONG{0xFFFFFFFD}}) {
    SCOPED_TRACE("skip " + std::to_string(skip));
    ASSERT_EQ(items->Reset(), S_OK);
    ASSERT_EQ(Fetch(items.get(), 3, fetched), S_OK);
    EXPECT_EQ(items->Skip(skip), S_FALSE);
    EXPECT_EQ(Fetch(items.get(), 1, fetched), S_FALSE);  // nothing left
    EXPECT_EQ(fetched, 0u);
  }
  // Skipping exactly what is left reaches the end with all of it skipped.
  ASSERT_EQ(items->Reset(), S_OK);
  EXPECT_EQ(items->Skip(9), S_OK);
  EXPECT_EQ(Fetch(items.get(), 1, fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);

  // A label's object, asked of children it does not have.
  Held<IAccessible> label;
  ASSERT_TRUE(SUCCEEDED(AccessibleObjectFromWindow(running.control(kTotalReadOutId), static_cast<DWORD>(OBJID_CLIENT),
                                                   kIAccessible, reinterpret_cast<void**>(label.out()))));
  for (LONG id : {LONG{-1}, LONG{1}, LONG{INT_MAX}, LONG{INT_MIN}}) {
    BSTR name = nullptr;
    EXPECT_NE(label->get_accName(ChildId(id), &name), S_OK) << "child " << id;
    SysFreeString(name);
  }
  ExpectStillServesAndEndsWithEsc(running);
}

TEST(OutsideClose, ACloseSentFromAnotherProcessEndsTheProgramWithZero) {
  // The window's destruction then happens inside a message from elsewhere,
  // and is the system's all the same.
  RunningWindow running;
  ASSERT_TRUE(running.Ready());
  ASSERT_TRUE(ReadOutsComeToShow(running.window(), L'C'));
  Send(running.window(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(ExitsWith(running.program(), 0));
}

}  // namespace
