/*
 * Tests the main window the shell builds from the program's description. It checks style, title,
 * icons, font and placement centred on the screen. For each control it checks kind, child id,
 * rectangle, style and stacking order, and the window's handling of Tab, Shift+Tab, Esc and Enter.
 * Focus is followed through deactivation, minimising and a destroyed control, and a description
 * with extra bindings shows the order of selection and focus events. MainWindowTest works on the
 * shared fixture's fake, while BuiltWindow makes its own fake and shell so a test can choose the
 * screen size or platform class.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/main_window.h"
#include "shell/property_access.h"
#include "shell/window_layout.h"
#include "test_support.h"

namespace {

constexpr char kTitle[] = "\xD3\xB2\xC5\xCC\xBF\xD5\xBC\xE4\xB2\xE9\xD1\xAF";  // 硬盘空间查询

// The program's window built on a system of its own.
template <typename System = FakePlatform>
struct BuiltWindow {
  // The screen size is set before the window loads because the placement is computed from it; the
  // constant texts are registered first, as the shared fixture does for its shell.
  explicit BuiltWindow(ScreenSize screen = {1920, 1080}) : shell(fake, DiskSpaceQueryProgram()) {
    fake.screen = screen;
    RegisterConstantTexts(shell.program().constantTexts, shell.program().constantTextsSize);
    shell.LoadDescription();
    LoadWindow(kMainWindowNumber);
  }
  WindowHandle Control(ControlNumber number) {
    return shell.FindControlRecord(*shell.FindWindowRecord(kMainWindowNumber), number)->component->Handle();
  }
  // Declared before shell, so it is constructed first: the shell's constructor is handed it.
  System fake;
  Shell shell;
};

// A system that makes top-level windows larger than asked for.
class StretchingFake : public FakePlatform {
 public:
  // Only top-level windows (no parent) are enlarged, 8 wider and 30 taller, so the placement test
  // can see the shell set the size back.
  WindowHandle MakeWindow(const WindowRequest& wanted) override {
    WindowHandle window = FakePlatform::MakeWindow(wanted);
    if (window != 0 && wanted.parent == 0) {
      PlaceWindow(window, Rect{wanted.rect.left, wanted.rect.top, wanted.rect.right + 8, wanted.rect.bottom + 30});
    }
    return window;
  }
};

class MainWindowTest : public ShellTest {
 protected:
  void SetUp() override {
    LoadMainWindow();
    main_ = fake_.TopLevelWindow();
  }

  bool Key(unsigned key, bool shift = false, bool control = false, bool alt = false) {
    // Calls the owner's key handler directly; the result says whether the key was handled rather
    // than passed on.
    return fake_.Window(main_).request.owner->OnKeyDown(KeyPress{key, shift, control, alt});
  }

  WindowHandle main_ = 0;
};

TEST_F(MainWindowTest, IsAFixedTopLevelWindowWithTitleIconsAndFont) {
  const FakeWindow& window = fake_.Window(main_);
  EXPECT_EQ(window.request.kind, WindowKind::Main);
  EXPECT_EQ(window.request.parent, 0u);
  EXPECT_EQ(window.text, kTitle);
  // Exactly these bits: with no thick frame and no maximize box the window cannot be resized.
  EXPECT_EQ(window.style,
            win32::kVisible | win32::kClipChildren | win32::kCaption | win32::kSysMenu | win32::kMinimizeBox);
  EXPECT_EQ(window.style & (win32::kThickFrame | win32::kMaximizeBox), 0u);
  EXPECT_EQ(window.request.exStyle, 0u);
  EXPECT_TRUE(window.iconsSet);
  EXPECT_EQ(window.font, FakePlatform::kStockGuiFont);
  EXPECT_TRUE(window.Visible());
  // Twelve windows: the top-level one and the eleven controls listed in the controls test, the
  // timer included.
  EXPECT_EQ(fake_.windowCreations, 12);
}

// Worked: (1920 - 255) / 2 = 832.5 and (1080 - 215) / 2 = 432.5 drop to 832 and 432, and adding
// 255 by 215 gives 1087 and 647.
TEST(MainWindowPlacementTest, IsCentredOnTheWholeScreenAtItsExactSize) {
  struct Case {
    ScreenSize screen;
    Rect expected;
  } cases[] = {
      {{1920, 1080}, {832, 432, 1087, 647}},
      {{1366, 768}, {555, 276, 810, 491}},
  };
  for (const Case& c : cases) {
    BuiltWindow<> built(c.screen);
    EXPECT_EQ(built.fake.Window(built.fake.TopLevelWindow()).rect, c.expected) << c.screen.width;
  }
  // A window the system made at another size is set to 255 by 215 once more.
  BuiltWindow<StretchingFake> stretched({1366, 768});
  EXPECT_EQ(stretched.fake.Window(stretched.fake.TopLevelWindow()).rect, (Rect{555, 276, 810, 491}));
}

// Fractions drop toward zero, not down: (1921 - 255) / 2 = 833, and a screen exactly the window's
// size places it at the origin.
TEST(CentredWindowRectTest, DropsTheFractionTowardZero) {
  struct Case {
    ScreenSize screen;
    Rect expected;
  } cases[] = {
      {{1920, 1080}, {832, 432, 1087, 647}},
      {{1366, 768}, {555, 276, 810, 491}},
      {{1921, 1081}, {833, 433, 1088, 648}},
      {{255, 215}, {0, 0, 255, 215}},
      // Smaller than the window: (200 - 255) / 2 is -27, not -28.
      {{200, 100}, {-27, -57, 228, 158}},
  };
  for (const Case& c : cases) {
    Rect rect = CentredWindowRect(c.screen, 255, 215);
    EXPECT_EQ(rect, c.expected) << c.screen.width << "x" << c.screen.height << " gave " << rect.left << ","
                                << rect.top;
  }
}

// Each case is checked against the fake's record of the create request and the window it made;
// child ids fall by 10 in description order, from 200 for the first control to 100 for the timer.
TEST_F(MainWindowTest, ControlsAreBuiltAsDescribed) {
  const std::string none;
  struct Case {
    ControlNumber number;
    WindowKind kind;
    int childId;
    Rect rect;
    bool visible;
    bool takesFocus;
    std::string text;
  } cases[] = {
      // In description order; the drive selectors are at least 80 high with their open list.
      {kUsbDriveBoxNumber, WindowKind::ComboBox, 200, {56, 48, 160, 128}, false, true, none},
      {kMonitorButtonNumber, WindowKind::PushButton, 190, {72, 16, 160, 40}, true, true, gbk::kStopMonitoring},
      {kFreeSpaceLabelNumber, WindowKind::Label, 180, {95, 147, 344, 171}, true, false, gbk::kDetecting},
      {kTotalSpaceLabelNumber, WindowKind::Label, 170, {95, 123, 344, 147}, true, false, gbk::kDetecting},
      {0x1601000C, WindowKind::Label, 160, {7, 147, 95, 171}, true, false,
       "\xB7\xD6\xC7\xF8\xCA\xA3\xD3\xE0\xBF\xD5\xBC\xE4"},  // 分区剩余空间
      {0x1601000B, WindowKind::Label, 150, {7, 123, 95, 147}, true, false,
       "\xB7\xD6\xC7\xF8\xC8\xAB\xB2\xBF\xBF\xD5\xBC\xE4"},  // 分区全部空间
      {kAllDrivesBoxNumber, WindowKind::ComboBox, 140, {95, 107, 183, 187}, true, true, none},
      {0x16010009, WindowKind::Label, 130, {-1, 99, 87, 123}, true, false,
       "\xB1\xBE\xBB\xFA\xC8\xAB\xB2\xBF\xB7\xD6\xC7\xF8\xA3\xBA"},  // 本机全部分区：
      {kUsbIndicatorLabelNumber, WindowKind::Label, 120, {95, 75, 183, 99}, true, false, gbk::kDetecting},
      {0x16010007, WindowKind::Label, 110, {7, 75, 95, 99}, true, false,
       "u\xC5\xCC\xCA\xC7\xB7\xF1\xB2\xE5\xC8\xEB"},  // u盘是否插入
      {kTimerNumber, WindowKind::Timer, 100, {56, 136, 152, 216}, false, false, none},
  };
  // Handles in description order, compared at the end with the main window's child list.
  std::vector<WindowHandle> descriptionOrder;
  for (const Case& c : cases) {
    WindowHandle handle = ControlWindow(c.number);
    ASSERT_NE(handle, 0u) << std::hex << c.number;
    descriptionOrder.push_back(handle);
    const FakeWindow& window = fake_.Window(handle);
    SCOPED_TRACE(testing::Message() << std::hex << c.number);
    EXPECT_EQ(window.request.kind, c.kind);
    EXPECT_EQ(window.request.parent, main_);
    EXPECT_EQ(window.request.childId, c.childId);
    EXPECT_EQ(window.rect, c.rect);
    EXPECT_EQ(window.Visible(), c.visible);
    EXPECT_EQ(window.Enabled(), true);
    // Selectors and the timer carry no text, so an empty string is expected.
    EXPECT_EQ(window.text, c.text);
    // Created hidden as a child in the whole style of its kind; only controls
    // that take focus are tab stops.
    std::uint32_t style = win32::kChild | win32::kClipSiblings;
    if (c.kind == WindowKind::ComboBox) style = 0x44200043u;  // with scroll bar, drop-down list, auto scroll
    if (c.kind == WindowKind::PushButton) {
      style |= win32::kButtonMultiline | win32::kPushButton | win32::kButtonCenter | win32::kButtonVCenter;
    }
    // The requested style is compared, the one the control was created with; the tab stop bit is
    // there only for controls that take focus.
    EXPECT_EQ(window.request.style, style | (c.takesFocus ? win32::kTabStop : 0u));
  }
  // The first control of the description is on top of the stacking order.
  EXPECT_EQ(fake_.Window(main_).children, descriptionOrder);
}

TEST_F(MainWindowTest, TabAndShiftTabCycleBetweenTheSelectorAndTheButton) {
  WindowHandle selector = ControlWindow(kAllDrivesBoxNumber);
  WindowHandle button = ControlWindow(kMonitorButtonNumber);
  // At start the focus is on the all-drives selector, the first of the focus order.
  EXPECT_EQ(fake_.FocusedWindow(), selector);

  std::vector<WindowHandle> forward;
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(Key(win32::kKeyTab));
    forward.push_back(fake_.FocusedWindow());
  }
  // Tab alternates between the only two candidates: the removable drive selector is hidden and
  // labels take no focus.
  EXPECT_EQ(forward, (std::vector<WindowHandle>{button, selector, button, selector}));

  std::vector<WindowHandle> backward;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Key(win32::kKeyTab, true));
    backward.push_back(fake_.FocusedWindow());
  }
  EXPECT_EQ(backward, (std::vector<WindowHandle>{button, selector, button}));

  // From a window outside the order, Tab goes to the first control and Shift+Tab to the last.
  fake_.FocusWindow(main_);
  EXPECT_TRUE(Key(win32::kKeyTab));
  EXPECT_EQ(fake_.FocusedWindow(), selector);
  fake_.FocusWindow(main_);
  EXPECT_TRUE(Key(win32::kKeyTab, true));
  EXPECT_EQ(fake_.FocusedWindow(), button);
}

TEST(MainWindowKeyTest, EscClosesFromEitherControlButNotWithAModifier) {
  for (ControlNumber focused : {kAllDrivesBoxNumber, kMonitorButtonNumber}) {
    // A new window per case, since Esc destroys the one it closes.
    BuiltWindow<> built;
    WindowHandle main = built.fake.TopLevelWindow();
    WindowOwner* owner = built.fake.Window(main).request.owner;
    built.fake.FocusWindow(built.Control(focused));
    // Esc with Shift or with Control is passed on and the window stays.
    for (KeyPress modified : {KeyPress{win32::kKeyEscape, true, false, false},
                              KeyPress{win32::kKeyEscape, false, true, false}}) {
      EXPECT_FALSE(owner->OnKeyDown(modified));
      EXPECT_TRUE(built.fake.WindowExists(main));
    }
    EXPECT_TRUE(owner->OnKeyDown(KeyPress{win32::kKeyEscape}));
    EXPECT_FALSE(built.fake.WindowExists(main)) << std::hex << focused;
    // The fake keeps the destroyed window's record, so its first child can still be looked up and
    // shown gone too.
    EXPECT_FALSE(built.fake.WindowExists(built.fake.Window(main).children.front()));
  }
}

TEST_F(MainWindowTest, EnterGoesOnUnlessADefaultButtonExists) {
  WindowHandle button = ControlWindow(kMonitorButtonNumber);
  fake_.FocusWindow(button);
  // Without a default button Enter is passed on: the focus stays and nothing is clicked, so the
  // button still offers to stop.
  EXPECT_FALSE(Key(win32::kKeyReturn));
  EXPECT_EQ(fake_.FocusedWindow(), button);
  EXPECT_EQ(fake_.Window(button).text, gbk::kStopMonitoring);

  // As a default push button, Enter clicks it, and the click toggles monitoring.
  const std::int32_t buttonType = 9;
  WriteProperty(kMainWindowNumber, kMonitorButtonNumber, buttonType, kWholeValue, SlotFromInteger(1));
  EXPECT_TRUE(Key(win32::kKeyReturn));
  EXPECT_EQ(fake_.Window(button).text, gbk::kStartMonitoring);
}

TEST_F(MainWindowTest, FocusReturnsToTheLastFocusedControlAfterReactivation) {
  WindowHandle selector = ControlWindow(kAllDrivesBoxNumber);
  WindowHandle button = ControlWindow(kMonitorButtonNumber);
  WindowOwner* owner = fake_.Window(main_).request.owner;
  // Mimics the platform: the owner hears of deactivation and the focus goes nowhere; on
  // reactivation the focus lands on the main window, and the owner moves it on to a control.
  auto deactivate = [&] {
    owner->OnActivated(false);
    fake_.FocusWindow(0);
  };
  auto reactivate = [&] {
    owner->OnActivated(true);
    fake_.FocusWindow(main_);
  };

  Key(win32::kKeyTab);
  ASSERT_EQ(fake_.FocusedWindow(), button);
  deactivate();
  reactivate();
  EXPECT_EQ(fake_.FocusedWindow(), button);

  // A control that is gone meanwhile leaves the focus to the first of the order.
  deactivate();
  fake_.DestroyWindow(button);
  reactivate();
  EXPECT_EQ(fake_.FocusedWindow(), selector);
}

// Minimised, the window loses the focus; restored, it gets it back, and with
// it the control that had it. Under Wine (and on Windows when no other window
// takes it) the window stays active meanwhile; otherwise it is deactivated
// after the focus has already left.
TEST_F(MainWindowTest, MinimiseAndRestoreKeepTheFocusedControl) {
  WindowHandle button = ControlWindow(kMonitorButtonNumber);
  WindowOwner* owner = fake_.Window(main_).request.owner;
  Key(win32::kKeyTab);
  ASSERT_EQ(fake_.FocusedWindow(), button);
  // In both orders the focus ends on the main window, and from there it goes back to the button
  // that had it.
  for (bool anotherWindowActivated : {false, true}) {
    SCOPED_TRACE(anotherWindowActivated ? "another window activated meanwhile" : "the window stays active");
    fake_.FocusWindow(0);
    if (anotherWindowActivated) owner->OnActivated(false);
    if (anotherWindowActivated) owner->OnActivated(true);
    fake_.FocusWindow(main_);
    EXPECT_EQ(fake_.FocusedWindow(), button);
  }
}

// The events of the controls, as a description that binds them would see them.
std::vector<std::string> g_events;
void SelectorChose() {
  // The selector's first own property read as text is the chosen drive; the copy is made before
  // the text is released.
  Text drive = TextFromSlot(ReadProperty(kMainWindowNumber, kAllDrivesBoxNumber, kFirstOwnProperty, kWholeValue));
  g_events.push_back(std::string("selector chose ") + (drive != nullptr ? drive : ""));
  ReleaseText(drive);
}
void SelectorGotFocus() { g_events.push_back("selector got focus"); }
void SelectorLostFocus() { g_events.push_back("selector lost focus"); }
void ButtonGotFocus() { g_events.push_back("button got focus"); }
void ButtonLostFocus() { g_events.push_back("button lost focus"); }

const Program& EventRecordingProgram() {
  // Built once from the main window's description: the all-drives selector's bindings are replaced
  // and the button's are extended. The recorded events show 0 as the choice, -7 as gaining focus
  // and -8 as losing it.
  static const WindowDescription description = [] {
    WindowDescription made = MainWindowDescription();
    for (ControlEntry& control : made.windows[0].controls) {
      if (control.number == kAllDrivesBoxNumber) {
        control.bindings = {{0, "SelectorChose"}, {-7, "SelectorGotFocus"}, {-8, "SelectorLostFocus"}};
      }
      if (control.number == kMonitorButtonNumber) {
        control.bindings.push_back({-7, "ButtonGotFocus"});
        control.bindings.push_back({-8, "ButtonLostFocus"});
      }
    }
    return made;
  }();
  static const Program program = [] {
    Program made = DiskSpaceQueryProgram();
    // The program copy points at the static description above, so both live for the whole run; the
    // handlers are added under the names the bindings use.
    made.description = &description;
    made.handlers.insert(made.handlers.end(), {{"SelectorChose", &SelectorChose},
                                               {"SelectorGotFocus", &SelectorGotFocus},
                                               {"SelectorLostFocus", &SelectorLostFocus},
                                               {"ButtonGotFocus", &ButtonGotFocus},
                                               {"ButtonLostFocus", &ButtonLostFocus}});
    return made;
  }();
  return program;
}

class ControlEventTest : public ShellTest {
 protected:
  ControlEventTest() : ShellTest(EventRecordingProgram()) {}
};

TEST_F(ControlEventTest, SelectorAndButtonRaiseTheirSelectionAndFocusEvents) {
  // Two drives, so the choice at index 1 is D.
  fake_.AddDrive('C', FakeDrive{});
  fake_.AddDrive('D', FakeDrive{});
  g_events.clear();
  LoadMainWindow();
  // Loading gives the selector the focus, which already raises its event.
  EXPECT_EQ(g_events, std::vector<std::string>{"selector got focus"});
  WindowOwner* window = fake_.Window(fake_.TopLevelWindow()).request.owner;

  g_events.clear();
  // Tab and Shift+Tab each raise the lost event of one control before the got event of the next.
  window->OnKeyDown(KeyPress{win32::kKeyTab});
  window->OnKeyDown(KeyPress{win32::kKeyTab, true});
  // The choice is made before the event tells of it.
  WindowHandle selector = ControlWindow(kAllDrivesBoxNumber);
  fake_.MoveHighlight(selector, 1);
  fake_.ConfirmChoice(selector);
  EXPECT_EQ(g_events, (std::vector<std::string>{"selector lost focus", "button got focus", "button lost focus",
                                                "selector got focus", "selector chose D"}));
}

// A candidate enters the order only if it is visible, enabled and takes focus, sorted by ascending
// tab order with ties going to the later control first. Worked: tab orders 2, 1, 1, -5 give index
// 3 (-5), then 2 and 1 (both 1, later first), then 0.
TEST(FocusOrderTest, SortsByTabOrderWithLaterControlsFirstOnTies) {
  const FocusCandidate on{true, true, true, 0};
  auto withOrder = [&on](std::int32_t tabOrder) {
    FocusCandidate candidate = on;
    candidate.tabOrder = tabOrder;
    return candidate;
  };
  const FocusCandidate hidden{false, true, true, 0};
  const FocusCandidate disabled{true, false, true, 0};
  const FocusCandidate noFocus{true, true, false, 0};
  const FocusCandidate label{true, true, false, 0};
  struct Case {
    std::vector<FocusCandidate> controls;
    std::vector<int> expected;
  } cases[] = {
      {{}, {}},
      {{on, on, on}, {2, 1, 0}},
      {{withOrder(2), withOrder(1), withOrder(1), withOrder(-5)}, {3, 2, 1, 0}},
      {{hidden, on, disabled, noFocus, on}, {4, 1}},
      // This window: the hidden removable selector, the button, four labels, the
      // all-partitions selector, three labels and the timer.
      {{hidden, on, label, label, label, label, on, label, label, label, FocusCandidate{}}, {6, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(FocusOrder(c.controls), c.expected) << c.controls.size();
}

TEST(FocusOrderTest, NextWrapsAroundInBothDirections) {
  // The order of this window: the all-drives selector at index 6, then the button at index 1.
  const std::vector<int> order = {6, 1};
  struct Case {
    std::vector<int> order;
    int current;
    bool forward;
    int expected;
  } cases[] = {
      {order, 6, true, 1}, {order, 1, true, 6},  {order, 6, false, 1}, {order, 1, false, 6},
      {order, -1, true, 6}, {order, 3, false, 1}, {{}, -1, true, -1},  {{4}, 4, true, 4},
  };
  // A current index outside the order goes to the first going forward and to the last going back;
  // an empty order gives -1, and a single entry returns to itself.
  for (const Case& c : cases) {
    EXPECT_EQ(NextInFocusOrder(c.order, c.current, c.forward), c.expected) << c.current << " " << c.forward;
  }
}

TEST(KeyActionTest, KeysCountWithTheirModifiers) {
  // Any modifier passes Esc on, Shift turns Tab back while Control or Alt pass it on, and Enter
  // clicks a default button even when Enter also moves on, unless Shift is held.
  const KeySettings thisWindow{true, false, false};
  const KeySettings noEsc{false, false, false};
  const KeySettings enterMoves{true, true, false};
  const KeySettings withDefault{true, true, true};
  struct Case {
    KeyPress key;
    KeySettings settings;
    KeyAction expected;
  } cases[] = {
      {{win32::kKeyEscape}, thisWindow, KeyAction::Close},
      {{win32::kKeyEscape}, noEsc, KeyAction::PassOn},
      {{win32::kKeyEscape, true}, thisWindow, KeyAction::PassOn},
      {{win32::kKeyEscape, false, true}, thisWindow, KeyAction::PassOn},
      {{win32::kKeyEscape, false, false, true}, thisWindow, KeyAction::PassOn},
      {{win32::kKeyTab}, thisWindow, KeyAction::NextControl},
      {{win32::kKeyTab, true}, thisWindow, KeyAction::PreviousControl},
      {{win32::kKeyTab, false, true}, thisWindow, KeyAction::PassOn},
      {{win32::kKeyTab, false, false, true}, thisWindow, KeyAction::PassOn},
      {{win32::kKeyReturn}, thisWindow, KeyAction::PassOn},
      {{win32::kKeyReturn}, enterMoves, KeyAction::NextControl},
      {{win32::kKeyReturn}, withDefault, KeyAction::ClickDefaultButton},
      {{win32::kKeyReturn, true}, withDefault, KeyAction::PassOn},
      {{' '}, withDefault, KeyAction::PassOn},
      {{'A', false, false, true}, thisWindow, KeyAction::PassOn},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyActionFor(c.key, c.settings), c.expected)
        << c.key.key << " shift " << c.key.shift << " control " << c.key.control << " alt " << c.key.alt;
  }
}

}  // namespace
