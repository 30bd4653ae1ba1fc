// End-to-end tests of what a screen reader reads of the real program, from
// another process as a screen reader reads it: the objects of the window and
// its controls (oleacc), and the events the program raises.
#include <gtest/gtest.h>
#include <oleacc.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "com_objects.h"
#include "e2e_support.h"
#include "program_window.h"

using namespace e2e;

namespace {

// Builds the VT_I4 CHILDID_SELF variant that asks an IAccessible about the object itself rather
// than one of its children; it holds no resource, so it needs no VariantClear.
VARIANT Self() {
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  return self;
}

// What a screen reader reads of a window's client object.
struct Read {
  // True only when role, state and name were all answered; the value plays no part in it.
  bool ok = false;
  LONG role = -1;
  LONG state = -1;
  std::wstring name;
  std::wstring value;
};

// Takes ownership of `text`: copies it by SysStringLen, so an embedded null is kept, then frees
// it. A null BSTR gives an empty string.
std::wstring Take(BSTR text) {
  std::wstring taken = text != nullptr ? std::wstring(text, SysStringLen(text)) : std::wstring();
  SysFreeString(text);
  return taken;
}

// On any failure the fields keep their defaults: ok false, role and state -1, empty texts. A role
// or state not answered as VT_I4 is also read as -1.
Read ReadClient(HWND window) {
  Read read;
  Held<IAccessible> object;
  if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), kIAccessible,
                                        reinterpret_cast<void**>(object.out())))) {
    return read;
  }
  VARIANT self = Self(), role, state;
  VariantInit(&role);
  VariantInit(&state);
  BSTR name = nullptr, value = nullptr;
  // The && chain stops at the first failure, so a failed role leaves state and name unasked, and
  // `name` stays null, which Take turns into "".
  read.ok = SUCCEEDED(object->get_accRole(self, &role)) && SUCCEEDED(object->get_accState(self, &state)) &&
            SUCCEEDED(object->get_accName(self, &name));
  // The value's result is ignored: a label may answer without a value, and `value` then stays null
  // and reads as empty.
  object->get_accValue(self, &value);
  read.role = role.vt == VT_I4 ? role.lVal : -1;
  read.state = state.vt == VT_I4 ? state.lVal : -1;
  read.name = Take(name);
  read.value = Take(value);
  return read;
}

TEST(ScreenReader, ReadsTheLabelsAsReadOnlyStaticTextNamedByTheirCaptions) {
  Com com;
  RunningWindow running;
  ASSERT_TRUE(running.Ready());
  // The read-outs must first show C:'s figures, so the names compared below are those of settled
  // labels.
  ASSERT_TRUE(ReadOutsComeToShow(running.window(), L'C'));
  for (int id : {kUsbQuestionId, kUsbIndicatorId, kAllPartitionsCaptionId, kTotalCaptionId, kTotalReadOutId,
                 kFreeCaptionId, kFreeReadOutId}) {
    SCOPED_TRACE("control " + std::to_string(id));
    HWND label = running.control(id);
    Read read = ReadClient(label);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.role, ROLE_SYSTEM_STATICTEXT);
    EXPECT_EQ(read.state, STATE_SYSTEM_READONLY);
    EXPECT_EQ(Narrow(read.name), Narrow(WindowText(label)));
  }
  EXPECT_EQ(Narrow(ReadClient(running.control(kUsbQuestionId)).name), Narrow(L"u盘是否插入"));
  EXPECT_EQ(Narrow(ReadClient(running.control(kTotalCaptionId)).name), Narrow(L"分区全部空间"));
}

// The list's name is the text of the caption before it, and its value is the text of the chosen
// item; choosing D: must change the value.
TEST(ScreenReader, NamesTheDriveListByItsLabelAndValuesItByTheChosenDrive) {
  Com com;
  RunningWindow running;
  ASSERT_TRUE(running.Ready());
  HWND list = running.control(kAllDrivesId);
  Read read = ReadClient(list);
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(Narrow(read.name), Narrow(L"本机全部分区："));
  EXPECT_EQ(Narrow(read.value), Narrow(L"C: （硬盘）"));
  ASSERT_TRUE(running.ChooseDrive(L'D'));
  EXPECT_EQ(Narrow(ReadClient(list).value), Narrow(L"D: （硬盘） DATA"));
}

// The expected list is in reading order and has no entry for the hidden removable-drive selector
// or the timer.
TEST(ScreenReader, WalksTheWindowsControlsInReadingOrder) {
  Com com;
  RunningWindow running;
  ASSERT_TRUE(running.Ready());
  Held<IAccessible> window;
  ASSERT_TRUE(SUCCEEDED(AccessibleObjectFromWindow(running.window(), static_cast<DWORD>(OBJID_CLIENT), kIAccessible,
                                                   reinterpret_cast<void**>(window.out()))));
  LONG count = 0;
  ASSERT_TRUE(SUCCEEDED(window->get_accChildCount(&count)));
  // The buffer is sized by get_accChildCount, but only the first `got` entries are filled and
  // walked.
  std::vector<VARIANT> children(static_cast<std::size_t>(count));
  LONG got = 0;
  ASSERT_TRUE(SUCCEEDED(AccessibleChildren(window.get(), 0, count, children.data(), &got)));
  std::vector<int> ids;
  for (LONG i = 0; i < got; ++i) {
    VARIANT& child = children[static_cast<std::size_t>(i)];
    HWND childWindow = nullptr;
    if (child.vt == VT_DISPATCH && child.pdispVal != nullptr) {
      Held<IAccessible> object;
      if (SUCCEEDED(child.pdispVal->QueryInterface(kIAccessible, reinterpret_cast<void**>(object.out())))) {
        WindowFromAccessibleObject(object.get(), &childWindow);
      }
    }
    // A child that is not a dispatch object, or that has no window, records -1, which makes the
    // comparison below fail.
    ids.push_back(childWindow != nullptr ? ControlId(childWindow) : -1);
    // Releases the dispatch pointer the child holds; the queried IAccessible is released
    // separately by its Held.
    VariantClear(&child);
  }
  EXPECT_EQ(ids, (std::vector<int>{kMonitorButtonId, kUsbQuestionId, kUsbIndicatorId, kAllPartitionsCaptionId,
                                   kAllDrivesId, kTotalCaptionId, kTotalReadOutId, kFreeCaptionId, kFreeReadOutId}));
}

// The name-change events of one window, as a screen reader hooks them.
std::vector<HWND> g_nameChanged;
// A global list, because a WinEvent callback gets no context pointer. Only name changes of a
// window's client object itself are kept.
void CALLBACK RecordNameChange(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
  if (event == EVENT_OBJECT_NAMECHANGE && object == OBJID_CLIENT && child == CHILDID_SELF) {
    g_nameChanged.push_back(window);
  }
}

TEST(ScreenReader, HearsTheTotalReadOutChangeWhenAnotherDriveIsChosen) {
  RunningWindow running;
  ASSERT_TRUE(running.Ready());
  ASSERT_TRUE(ReadOutsComeToShow(running.window(), L'C'));
  HWND total = running.control(kTotalReadOutId);
  g_nameChanged.clear();
  // The hook covers every thread of the program's process (thread 0), and it is set only after
  // C:'s figures show, so the writes at start are not recorded.
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr, &RecordNameChange,
                                       running.program().processId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  ASSERT_TRUE(running.ChooseDrive(L'E'));  // on another file system: other figures
  ASSERT_TRUE(ReadOutsComeToShow(running.window(), L'E'));
  auto heard = [&] {
    for (HWND window : g_nameChanged) {
      if (window == total) return true;
    }
    return false;
  };
  EXPECT_TRUE(WaitUntil(heard)) << "no name change of the total read-out was raised";
  UnhookWinEvent(hook);
}

// Every tick writes the read-outs again; a screen reader hears only those whose text changed.
TEST(ScreenReader, HearsNothingFromReadOutsWrittenAgainUnchangedAndHearsOneThatChanges) {
  RunningWindow running;
  ASSERT_TRUE(running.Ready());
  // E is on a file system of its own, whose figures stay as they are.
  ASSERT_TRUE(running.ChooseDrive(L'E'));
  ASSERT_TRUE(ReadOutsComeToShow(running.window(), L'E'));
  // A read-out whose text did change while waiting is skipped below, because an event for it is
  // then expected.
  const int readOuts[] = {kUsbIndicatorId, kTotalReadOutId, kFreeReadOutId};
  std::map<HWND, std::wstring> before;
  for (int id : readOuts) before[running.control(id)] = WindowText(running.control(id));
  g_nameChanged.clear();
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr, &RecordNameChange,
                                       running.program().processId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  auto heardOf = [&](HWND window) {
    return static_cast<int>(std::count(g_nameChanged.begin(), g_nameChanged.end(), window));
  };

  // Three ticks and a half with the same figures.
  WaitUntil([] { return false; }, 3500);
  for (int id : readOuts) {
    HWND readOut = running.control(id);
    SCOPED_TRACE("control " + std::to_string(id));
    if (WindowText(readOut) != before[readOut]) continue;  // something did change: an event is news then
    EXPECT_EQ(heardOf(readOut), 0) << "a name change for a read-out written again unchanged";
  }

  // Another drive: its figures differ, and the total read-out's change is heard.
  g_nameChanged.clear();
  // The list was cleared just above, so only events raised after this switch are counted.
  ASSERT_TRUE(running.ChooseDrive(L'C'));
  ASSERT_TRUE(ReadOutsComeToShow(running.window(), L'C'));
  HWND total = running.control(kTotalReadOutId);
  EXPECT_TRUE(WaitUntil([&] { return heardOf(total) > 0; })) << "no name change of the total read-out was raised";
  UnhookWinEvent(hook);
}

// Holds a label's IAccessible across the program's exit: once the program has ended, a call on it
// must fail, and the exit code must still be 0.
TEST(ScreenReader, AClientHoldingALabelWhileTheWindowClosesGetsAnErrorAndTheProgramEndsWithZero) {
  Com com;
  RunningWindow running;
  ASSERT_TRUE(running.Ready());
  Held<IAccessible> label;
  ASSERT_TRUE(SUCCEEDED(AccessibleObjectFromWindow(running.control(kTotalReadOutId), static_cast<DWORD>(OBJID_CLIENT),
                                                   kIAccessible, reinterpret_cast<void**>(label.out()))));
  BSTR name = nullptr;
  ASSERT_TRUE(SUCCEEDED(label->get_accName(Self(), &name)));
  // Frees the name; its text is not needed.
  Take(name);

  // Posted, not sent, so this thread is not held until the program has handled it.
  PostMessageW(running.window(), WM_CLOSE, 0, 0);
  DWORD code = 0;
  ASSERT_TRUE(running.program().WaitForExit(kEventTimeoutMs, code)) << "the program did not end";
  EXPECT_EQ(code, 0u);
  // Reset so that Take, after the failed call, frees only what the call may have set.
  name = nullptr;
  EXPECT_TRUE(FAILED(label->get_accName(Self(), &name)));
  Take(name);
}

}  // namespace
