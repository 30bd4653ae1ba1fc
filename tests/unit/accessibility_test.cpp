// What a screen reader is told of the window: labels as read-only static text
// named by their captions, the drive list by the label before it and valued by
// its chosen item, the controls in reading order, and a caption that changes
// announced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/main_window.h"
#include "shell/property_access.h"
#include "shell/window_layout.h"
#include "test_support.h"

namespace {

constexpr ControlNumber kLabel1 = 0x16010007;                                                  // u盘是否插入
constexpr ControlNumber kLabel2 = 0x16010009;                                                  // 本机全部分区：
constexpr ControlNumber kLabel3 = 0x1601000C;                                                  // 分区剩余空间
constexpr ControlNumber kLabel4 = 0x1601000B;                                                  // 分区全部空间
constexpr char kAllPartitions[] = "\xB1\xBE\xBB\xFA\xC8\xAB\xB2\xBF\xB7\xD6\xC7\xF8\xA3\xBA";  // 本机全部分区：

class AccessibilityTest : public ShellTest {
 protected:
  void SetUp() override {
    FakeDrive system;
    system.label = "SYSTEM";
    fake_.AddDrive('C', system);
    fake_.AddDrive('D', FakeDrive{});
    LoadMainWindow();
    window_ = fake_.Window(fake_.TopLevelWindow()).request.owner;
  }
  bool Facts(ControlNumber control, AccessibleFacts& facts) {
    return window_->OnAccessibleFacts(ControlWindow(control), facts);
  }

  WindowOwner* window_ = nullptr;
};

TEST_F(AccessibilityTest, LabelsAreReadOnlyStaticTextNamedByTheirCaptions) {
  struct Case {
    ControlNumber label;
    std::string name;
  } cases[] = {
      {kLabel1, "u\xC5\xCC\xCA\xC7\xB7\xF1\xB2\xE5\xC8\xEB"},
      {kUsbIndicatorLabelNumber, gbk::kDetecting},
      {kLabel2, kAllPartitions},
      {kLabel4, "\xB7\xD6\xC7\xF8\xC8\xAB\xB2\xBF\xBF\xD5\xBC\xE4"},
      {kTotalSpaceLabelNumber, gbk::kDetecting},
      {kLabel3, "\xB7\xD6\xC7\xF8\xCA\xA3\xD3\xE0\xBF\xD5\xBC\xE4"},
      {kFreeSpaceLabelNumber, gbk::kDetecting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.label);
    AccessibleFacts facts;
    ASSERT_TRUE(Facts(c.label, facts));
    EXPECT_TRUE(facts.hasRole);
    EXPECT_EQ(facts.role, 0x29u);   // ROLE_SYSTEM_STATICTEXT
    EXPECT_EQ(facts.state, 0x40u);  // STATE_SYSTEM_READONLY
    EXPECT_TRUE(facts.hasName);
    EXPECT_EQ(facts.name, c.name);
    EXPECT_FALSE(facts.hasValue);
  }
  // The name follows the caption.
  fake_.FireTimers();
  AccessibleFacts facts;
  ASSERT_TRUE(Facts(kUsbIndicatorLabelNumber, facts));
  EXPECT_EQ(facts.name, gbk::kNoUsbInserted);
}

TEST_F(AccessibilityTest, TheListIsNamedByItsLabelWhateverTheStackingAndValuedByItsChoice) {
  WindowHandle list = ControlWindow(kAllDrivesBoxNumber);
  // 分区全部空间 is stacked right above the list; the label before it in its row names it.
  fake_.PlaceOnTop(ControlWindow(kLabel4));
  AccessibleFacts facts;
  ASSERT_TRUE(Facts(kAllDrivesBoxNumber, facts));
  EXPECT_FALSE(facts.hasRole);  // the system's list, with its children, actions and states
  EXPECT_TRUE(facts.hasName);
  EXPECT_EQ(facts.name, kAllPartitions);
  EXPECT_TRUE(facts.hasValue);
  EXPECT_EQ(facts.value, "C: \xA3\xA8\xD3\xB2\xC5\xCC\xA3\xA9 SYSTEM");

  fake_.MoveHighlight(list, 1);
  fake_.ConfirmChoice(list);
  ASSERT_TRUE(Facts(kAllDrivesBoxNumber, facts));
  EXPECT_EQ(facts.value, "D: \xA3\xA8\xD3\xB2\xC5\xCC\xA3\xA9");

  // The button and the hidden list are the system's own objects as they are.
  for (ControlNumber control : {kMonitorButtonNumber, kUsbDriveBoxNumber, kTimerNumber}) {
    AccessibleFacts none;
    EXPECT_FALSE(Facts(control, none)) << std::hex << control;
  }
}

TEST_F(AccessibilityTest, TheWindowPresentsItsShownControlsInReadingOrder) {
  std::vector<WindowHandle> expected;
  for (ControlNumber control : {kMonitorButtonNumber, kLabel1, kUsbIndicatorLabelNumber, kLabel2, kAllDrivesBoxNumber,
                                kLabel4, kTotalSpaceLabelNumber, kLabel3, kFreeSpaceLabelNumber}) {
    expected.push_back(ControlWindow(control));
  }
  EXPECT_EQ(window_->OnAccessibleChildren(), expected);
}

TEST(ReadingOrderTest, RowsFromTopToBottomEachFromLeftToRight) {
  struct Case {
    const char* what;
    std::vector<Rect> rects;
    std::vector<int> order;
  } cases[] = {
      {"nothing", {}, {}},
      // This window in description order, a drop-down list as tall as its field.
      {"the main window",
       {{72, 16, 160, 40},
        {95, 147, 344, 171},
        {95, 123, 344, 147},
        {7, 147, 95, 171},
        {7, 123, 95, 147},
        {95, 107, 183, 128},
        {-1, 99, 87, 123},
        {95, 75, 183, 99},
        {7, 75, 95, 99}},
       {0, 8, 7, 6, 5, 4, 2, 3, 1}},
      {"one row, right to left in the input", {{50, 0, 60, 10}, {20, 2, 30, 12}, {0, 4, 10, 14}}, {2, 1, 0}},
      {"overlapping by less than half a height", {{50, 0, 60, 10}, {0, 6, 10, 16}}, {0, 1}},
      {"overlapping by half a height", {{50, 0, 60, 10}, {0, 5, 10, 15}}, {1, 0}},
      {"a tall control beside two rows", {{0, 0, 10, 100}, {20, 0, 30, 10}, {20, 50, 30, 60}}, {0, 1, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadingOrder(c.rects), c.order) << c.what;
}

TEST_F(AccessibilityTest, ACaptionThatChangesIsAnnouncedAndOneWrittenAgainIsNot) {
  WindowHandle total = ControlWindow(kTotalSpaceLabelNumber);
  WindowHandle free = ControlWindow(kFreeSpaceLabelNumber);
  WindowHandle indicator = ControlWindow(kUsbIndicatorLabelNumber);
  fake_.nameChanges.clear();
  fake_.FireTimers();
  EXPECT_EQ(fake_.nameChanges, (std::vector<WindowHandle>{indicator, total, free}));

  fake_.nameChanges.clear();
  fake_.FireTimers();
  EXPECT_TRUE(fake_.nameChanges.empty()) << "the same texts again";

  fake_.drives['C'].bytes.freeToCaller = 1 << 20;
  fake_.FireTimers();
  EXPECT_EQ(fake_.nameChanges, std::vector<WindowHandle>{free});
}

}  // namespace
