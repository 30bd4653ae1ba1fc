/*
 * Tests reading and writing control properties of the main window through ReadProperty and
 * WriteProperty, which address a value by window number, control number, property index and
 * element, and carry it as a PropertySlot. Each PropertyAccessTest loads the main window in SetUp
 * on the fake platform that ShellTest provides. Cases that end the process build a FreshWindow
 * each, so the fake's error boxes and allocation counters hold only that case's effects. Texts and
 * data blocks are checked for ownership: a read hands out a new heap copy that the caller
 * releases, and a write copies the caller's bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "controls/control.h"
#include "shell/property_access.h"
#include "test_support.h"

namespace {

// Expected box message when the window number is not loaded or the window has no control with that
// number; it is compared byte for byte with the shell's text.
constexpr char kWindowMissing[] =  // 未载入欲访问窗口组件所在的窗口
    "\xCE\xB4\xD4\xD8\xC8\xEB\xD3\xFB\xB7\xC3\xCE\xCA\xB4\xB0\xBF\xDA\xD7\xE9\xBC\xFE\xCB\xF9\xD4\xDA\xB5\xC4\xB4\xB0"
    "\xBF\xDA";
// Expected box message when the window was loaded but its system window has since been destroyed
// (the cases with destroyFirst set).
constexpr char kNotLive[] = "\xD6\xB8\xB6\xA8\xB4\xB0\xBF\xDA\xC9\xD0\xCE\xB4\xD4\xD8\xC8\xEB";  // 指定窗口尚未载入

// Full box text of a fatal error with code 0: the same heading and message label that
// shell_test.cpp names kHeading and kMessageLabel, with no code line.
std::string BoxFor(const std::string& message) {
  return "\xD4\xCB\xD0\xD0\xCA\xB1\xB3\xF6\xB4\xED!\r\n\r\n\xB4\xED\xCE\xF3\xD0\xC5\xCF\xA2\xA3\xBA" + message + "\r\n";
}

// Property indices as the handlers see them.
constexpr std::int32_t kLabelCaption = 8;
// Indices 0 to 7 are common to every kind; each kind numbers its own properties from 8, so the
// same index means different things per kind (label caption and timer period are both 8, button
// caption is 10).
constexpr std::int32_t kLabelFont = 15;
constexpr std::int32_t kLabelTextColour = 16;
constexpr std::int32_t kLabelHorizontalAlign = 24;
constexpr std::int32_t kLabelWordWrap = 25;
constexpr std::int32_t kButtonCaption = 10;
constexpr std::int32_t kTimerPeriod = 8;
// A control number with no named constant; its stored left position is -1.
constexpr ControlNumber kLabel2 = 0x16010009;

// kWholeValue addresses the property as a whole; any other element selects one element, which the
// properties used here do not have.
PropertySlot Read(ControlNumber control, std::int32_t index, std::int32_t element = kWholeValue) {
  return ReadProperty(kMainWindowNumber, control, index, element);
}

// WriteProperty takes the element before the value; this helper puts the value first so the
// element can default.
void Write(ControlNumber control, std::int32_t index, PropertySlot value, std::int32_t element = kWholeValue) {
  WriteProperty(kMainWindowNumber, control, index, element, value);
}

// The bytes of a text read, which is released afterwards; "(null)" for null.
std::string TakeText(PropertySlot slot) {
  Text text = TextFromSlot(slot);
  // An empty text reads as null, so null is mapped to a marker instead of building a std::string
  // from a null pointer, which is undefined.
  std::string taken = text != nullptr ? text : "(null)";
  // Each read is a new copy, so it is released once its bytes are taken, keeping liveAllocations
  // balanced for the tests that count it.
  ReleaseText(text);
  return taken;
}

// A data block (4-byte length, then the bytes) as a property value.
DataBlock FontDescription(std::uint32_t size) {
  std::string bytes(size, '\x07');
  // With the 4-byte length in front, a 60-byte description takes 64 bytes, the size the
  // allocation-failure test expects in its box.
  return DataBlock::FromBytes(bytes.data(), size);
}

class PropertyAccessTest : public ShellTest {
 protected:
  void SetUp() override { LoadMainWindow(); }
  // Maps the control number to its system window handle, then to the fake's record of that window.
  const FakeWindow& WindowOf(ControlNumber control) { return fake_.Window(ControlWindow(control)); }
};

// The program's window on a system of its own, for cases that end the process.
struct FreshWindow {
  // The constant texts are registered and the description loaded before LoadWindow; the free
  // functions called later reach this shell without being handed it.
  FreshWindow() : shell(fake, DiskSpaceQueryProgram()) {
    RegisterConstantTexts(shell.program().constantTexts, shell.program().constantTextsSize);
    shell.LoadDescription();
    LoadWindow(kMainWindowNumber);
  }
  // Declared before shell because members are built in declaration order and the shell is given
  // this fake in its constructor.
  FakePlatform fake;
  Shell shell;
};

TEST_F(PropertyAccessTest, EachTextReadIsANewCopyOfItsOwn) {
  long live = fake_.liveAllocations;
  Text first = TextFromSlot(Read(kMonitorButtonNumber, kButtonCaption));
  Text second = TextFromSlot(Read(kMonitorButtonNumber, kButtonCaption));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_STREQ(first, gbk::kStopMonitoring);
  EXPECT_STREQ(second, gbk::kStopMonitoring);
  // Exactly one allocation per read, and the two copies are different blocks.
  EXPECT_EQ(fake_.liveAllocations, live + 2);

  // Changing a copy leaves the caption alone.
  const_cast<char*>(first)[0] = 'x';
  // A third read still shows the stored caption, so the earlier copy was not the stored text.
  EXPECT_EQ(TakeText(Read(kMonitorButtonNumber, kButtonCaption)), gbk::kStopMonitoring);
  ReleaseText(first);
  ReleaseText(second);
  EXPECT_EQ(fake_.liveAllocations, live);
}

TEST_F(PropertyAccessTest, AWrittenTextStaysTheCallers) {
  Text mine = JoinTexts({"488281250KB", "\xA3\xA8", "465GB ", "\xA3\xA9"});
  Write(kTotalSpaceLabelNumber, kLabelCaption, SlotFromText(mine));
  // Releasing the caller's text before the read proves the label kept its own copy.
  ReleaseText(mine);  // the label keeps its own copy
  const std::string expected = "488281250KB\xA3\xA8"
                               "465GB \xA3\xA9";
  EXPECT_EQ(TakeText(Read(kTotalSpaceLabelNumber, kLabelCaption)), expected);
  // The write reaches the system window's text as well as the stored value.
  EXPECT_EQ(WindowOf(kTotalSpaceLabelNumber).text, expected);

  char buffer[] = "abc";
  Write(kMonitorButtonNumber, kButtonCaption, SlotFromText(buffer));
  // Changing the buffer after the write must not show through, so the stored text is a copy.
  buffer[0] = 'X';
  EXPECT_EQ(TakeText(Read(kMonitorButtonNumber, kButtonCaption)), "abc");
}

TEST_F(PropertyAccessTest, AnEmptyTextReadsAsNullAndNullWritesTheEmptyText) {
  Write(kUsbIndicatorLabelNumber, kLabelCaption, SlotFromText(""));
  long allocations = fake_.allocationCount;
  Text read = TextFromSlot(Read(kUsbIndicatorLabelNumber, kLabelCaption));
  EXPECT_EQ(read, nullptr);
  // An empty text reads as null without any allocation.
  EXPECT_EQ(fake_.allocationCount, allocations);
  // CompareText treats that null as equal to the empty text.
  EXPECT_EQ(CompareText(read, ""), 0);

  for (ControlNumber control : {kFreeSpaceLabelNumber, kMonitorButtonNumber}) {
    std::int32_t caption = control == kMonitorButtonNumber ? kButtonCaption : kLabelCaption;
    Write(control, caption, SlotFromText(nullptr));
    EXPECT_EQ(WindowOf(control).text, "");
    // Writing null stores the empty text, which then reads back as the null slot 0.
    EXPECT_EQ(Read(control, caption), 0u);
  }
}

TEST_F(PropertyAccessTest, ValuesTravelByTheirDeclaredType) {
  // Integer: the low half only, both ways.
  Write(kFreeSpaceLabelNumber, kLabelHorizontalAlign, 0xABCD000000000002u);
  EXPECT_EQ(Read(kFreeSpaceLabelNumber, kLabelHorizontalAlign), 2u);
  Write(kFreeSpaceLabelNumber, kLabelTextColour, SlotFromInteger(-1));
  EXPECT_EQ(IntegerFromSlot(Read(kFreeSpaceLabelNumber, kLabelTextColour)), -1);
  // The high half 5 is dropped, leaving the period 250.
  Write(kTimerNumber, kTimerPeriod, 0x0000000500000000u | 250u);
  EXPECT_EQ(Read(kTimerNumber, kTimerPeriod), 250u);

  // Logical: any non-zero value is true, and true reads as exactly 1.
  EXPECT_EQ(Read(kFreeSpaceLabelNumber, kLabelWordWrap), 0u);
  // 7 is stored as true and reads back as 1.
  Write(kFreeSpaceLabelNumber, kLabelWordWrap, 7);
  EXPECT_EQ(Read(kFreeSpaceLabelNumber, kLabelWordWrap), 1u);
  Write(kFreeSpaceLabelNumber, kLabelWordWrap, 0);
  EXPECT_EQ(Read(kFreeSpaceLabelNumber, kLabelWordWrap), 0u);

  // Data: a new copy of the block, length included.
  EXPECT_EQ(Read(kFreeSpaceLabelNumber, kLabelFont), 0u);
  DataBlock font = FontDescription(60);
  Write(kFreeSpaceLabelNumber, kLabelFont, SlotFromPointer(font.Pointer()));
  long live = fake_.liveAllocations;
  const char* copy = PointerFromSlot(Read(kFreeSpaceLabelNumber, kLabelFont));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, font.Pointer());
  // The copy holds the 4-byte length and all 60 bytes, 64 in all.
  EXPECT_EQ(std::memcmp(copy, font.Pointer(), 4 + 60), 0);
  EXPECT_EQ(fake_.liveAllocations, live + 1);
  ReleaseText(copy);
  EXPECT_EQ(fake_.liveAllocations, live);
  // Writing 0 clears the data property, which then reads as the null slot.
  Write(kFreeSpaceLabelNumber, kLabelFont, 0);
  EXPECT_EQ(Read(kFreeSpaceLabelNumber, kLabelFont), 0u);
}

TEST_F(PropertyAccessTest, CommonPropertiesReadFromTheLiveWindowOrTheStoredValues) {
  struct Case {
    ControlNumber control;
    std::int32_t left, top, width, height;
    std::int32_t storedHeight;
    PropertySlot visible;
  } cases[] = {
      {kMonitorButtonNumber, 72, 16, 88, 24, 24, 1},
      // A live drop-down list answers the height of its selection field, as the
      // system does; 20 and 24 are stored.
      {kUsbDriveBoxNumber, 56, 48, 104, FakePlatform::kComboFieldHeight, 20, 0},
      {kAllDrivesBoxNumber, 95, 107, 88, FakePlatform::kComboFieldHeight, 24, 1},
      {kLabel2, -1, 99, 88, 24, 24, 1},
      {kTimerNumber, 56, 136, 96, 80, 80, 0},
  };
  // Indices 0 to 3 are left, top, width and height; 4 is the tag, 5 visible, 6 disabled, 7 unused
  // here.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.control);
    EXPECT_EQ(IntegerFromSlot(Read(c.control, 0)), c.left);
    EXPECT_EQ(IntegerFromSlot(Read(c.control, 1)), c.top);
    EXPECT_EQ(IntegerFromSlot(Read(c.control, 2)), c.width);
    EXPECT_EQ(IntegerFromSlot(Read(c.control, 3)), c.height);
    EXPECT_EQ(Read(c.control, 4), 0u);  // the empty tag
    EXPECT_EQ(Read(c.control, 5), c.visible);
    EXPECT_EQ(Read(c.control, 6), 0u);
    EXPECT_EQ(Read(c.control, 7), 0u);
  }
  // With the top-level window gone, reads fall back to the stored values, so drop-down lists show
  // their stored heights 20 and 24 instead of the field height.
  fake_.DestroyWindow(fake_.TopLevelWindow());
  for (const Case& c : cases) {
    EXPECT_EQ(IntegerFromSlot(Read(c.control, 1)), c.top);
    EXPECT_EQ(IntegerFromSlot(Read(c.control, 3)), c.storedHeight) << std::hex << c.control;
  }
}

TEST_F(PropertyAccessTest, CommonPropertyWritesReachTheLiveWindow) {
  WindowHandle button = ControlWindow(kMonitorButtonNumber);
  Write(kMonitorButtonNumber, 0, SlotFromInteger(10));
  // Rect is left, top, right, bottom: moving left from 72 to 10 keeps width 88, so right is 98,
  // and top 16 plus height 24 gives bottom 40.
  EXPECT_EQ(fake_.Window(button).rect, (Rect{10, 16, 98, 40}));
  Write(kMonitorButtonNumber, 1, SlotFromInteger(-4));
  Write(kMonitorButtonNumber, 2, SlotFromInteger(50));
  Write(kMonitorButtonNumber, 3, SlotFromInteger(30));
  // Top -4 with height 30 gives bottom 26; left 10 with width 50 gives right 60.
  EXPECT_EQ(fake_.Window(button).rect, (Rect{10, -4, 60, 26}));
  EXPECT_EQ(IntegerFromSlot(Read(kMonitorButtonNumber, 1)), -4);

  Write(kMonitorButtonNumber, 5, 0);
  EXPECT_FALSE(fake_.Window(button).Visible());
  EXPECT_EQ(Read(kMonitorButtonNumber, 5), 0u);
  // Any non-zero value shows the window, and it reads back as 1.
  Write(kMonitorButtonNumber, 5, 2);
  EXPECT_TRUE(fake_.Window(button).Visible());
  EXPECT_EQ(Read(kMonitorButtonNumber, 5), 1u);

  // Index 6 is the disabled flag: 1 disables the window, 0 enables it again.
  Write(kMonitorButtonNumber, 6, 1);
  EXPECT_FALSE(fake_.Window(button).Enabled());
  EXPECT_EQ(Read(kMonitorButtonNumber, 6), 1u);
  Write(kMonitorButtonNumber, 6, 0);
  EXPECT_TRUE(fake_.Window(button).Enabled());

  Write(kMonitorButtonNumber, 4, SlotFromText("\xB1\xEA\xC7\xA9"));
  EXPECT_EQ(TakeText(Read(kMonitorButtonNumber, 4)), "\xB1\xEA\xC7\xA9");
  // A null tag reads back as the null slot.
  Write(kMonitorButtonNumber, 4, SlotFromText(nullptr));
  EXPECT_EQ(Read(kMonitorButtonNumber, 4), 0u);

  // A timer has no visible form, whatever its visible property says.
  Write(kTimerNumber, 5, 1);
  EXPECT_FALSE(fake_.Window(ControlWindow(kTimerNumber)).Visible());

  // Once the window is gone, writes keep to the stored values.
  fake_.DestroyWindow(fake_.TopLevelWindow());
  Write(kMonitorButtonNumber, 0, SlotFromInteger(3));
  EXPECT_EQ(IntegerFromSlot(Read(kMonitorButtonNumber, 0)), 3);
  // The width 50 written before destruction is still stored.
  EXPECT_EQ(IntegerFromSlot(Read(kMonitorButtonNumber, 2)), 50);
  // Common properties stay usable after destruction; no fatal error is raised.
  EXPECT_TRUE(fake_.errorBoxes.empty());
}

// A control number the window lacks, including 0, is reported as a missing window. After
// destruction the not-loaded error comes before any check of the address, so even index 99 element
// 3 is fatal.
TEST(PropertyAccessFailureTest, AMissingWindowOrAGoneControlIsFatal) {
  struct Case {
    std::function<void()> access;
    bool destroyFirst;
    const char* message;
  } cases[] = {
      {[] { ReadProperty(0x52010002, kMonitorButtonNumber, kButtonCaption, kWholeValue); }, false, kWindowMissing},
      {[] { WriteProperty(0x52010002, kMonitorButtonNumber, 0, kWholeValue, 0); }, false, kWindowMissing},
      // A control number the window lacks is reported like a missing window.
      {[] { ReadProperty(kMainWindowNumber, 0x16010099, 0, kWholeValue); }, false, kWindowMissing},
      {[] { WriteProperty(kMainWindowNumber, 0, kLabelCaption, kWholeValue, 0); }, false, kWindowMissing},
      {[] { ReadProperty(kMainWindowNumber, kMonitorButtonNumber, kButtonCaption, kWholeValue); }, true, kNotLive},
      {[] { WriteProperty(kMainWindowNumber, kTimerNumber, kTimerPeriod, kWholeValue, 0); }, true, kNotLive},
      {[] { ReadProperty(kMainWindowNumber, kLabel2, 99, 3); }, true, kNotLive},
  };
  for (const Case& c : cases) {
    // A new system for each case, as every case ends the process and leaves one box behind.
    FreshWindow fresh;
    if (c.destroyFirst) fresh.fake.DestroyWindow(fresh.fake.TopLevelWindow());
    // Every fatal path ends the process with exit code 0xFFFFFFFF.
    EXPECT_EQ(ExitCodeOf(c.access), 0xFFFFFFFFu);
    ASSERT_EQ(fresh.fake.errorBoxes.size(), 1u);
    EXPECT_EQ(fresh.fake.errorBoxes[0].text, BoxFor(c.message));
  }
}

// Elements on whole-value properties, indices past each kind's last and negative indices down to
// INT32_MIN are all ignored without any error.
TEST_F(PropertyAccessTest, AddressesOutsideTheKindReadAsNothingAndIgnoreWrites) {
  struct Case {
    ControlNumber control;
    std::int32_t index;
    std::int32_t element;
  } cases[] = {
      {kFreeSpaceLabelNumber, kLabelCaption, 0},  {kMonitorButtonNumber, kButtonCaption, 5},
      {kMonitorButtonNumber, 0, 0},               {kTimerNumber, kTimerPeriod, 1},
      {kFreeSpaceLabelNumber, 8 + 21, -1},        {kMonitorButtonNumber, 8 + 6, -1},
      {kTimerNumber, 9, -1},                      {kAllDrivesBoxNumber, 8 + 5, -1},
      {kMonitorButtonNumber, -1, -1},             {kMonitorButtonNumber, -2147483647 - 1, -1},
  };
  const ControlNumber watched[] = {kFreeSpaceLabelNumber, kMonitorButtonNumber, kTimerNumber, kAllDrivesBoxNumber};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.control << std::dec << " " << c.index << " " << c.element);
    long allocations = fake_.allocationCount;
    EXPECT_EQ(Read(c.control, c.index, c.element), 0u);
    // A read outside the kind's properties allocates nothing.
    EXPECT_EQ(fake_.allocationCount, allocations);

    std::vector<FakeWindow> before;
    // Copies of each watched window's record, so any change a write makes can be seen.
    for (ControlNumber control : watched) before.push_back(WindowOf(control));
    Write(c.control, c.index, SlotFromText("?"), c.element);
    // Both a text and an integer are tried, so neither value type slips through.
    Write(c.control, c.index, 77, c.element);
    for (std::size_t i = 0; i < before.size(); ++i) {
      const FakeWindow& after = WindowOf(watched[i]);
      EXPECT_EQ(after.text, before[i].text);
      EXPECT_EQ(after.rect, before[i].rect);
      EXPECT_EQ(after.Visible(), before[i].Visible());
      EXPECT_EQ(after.timers, before[i].timers);
      EXPECT_EQ(after.invalidations, before[i].invalidations);
    }
  }
  EXPECT_EQ(TakeText(Read(kFreeSpaceLabelNumber, kLabelCaption)), gbk::kDetecting);
  EXPECT_EQ(TakeText(Read(kMonitorButtonNumber, kButtonCaption)), gbk::kStopMonitoring);
  // The untouched timer period is still its loaded 1000.
  EXPECT_EQ(Read(kTimerNumber, kTimerPeriod), 1000u);
  EXPECT_EQ(Read(kMonitorButtonNumber, 0), 72u);
  EXPECT_TRUE(fake_.errorBoxes.empty());
}

TEST(PropertyAllocationTest, AFailedCopyNamesTheBytesItAskedFor) {
  struct Case {
    std::function<void()> read;
    const char* size;
  } cases[] = {
      // "停止监控" is 8 bytes and its terminator.
      {[] { ReadProperty(kMainWindowNumber, kMonitorButtonNumber, kButtonCaption, kWholeValue); }, "9"},
      // A 60-byte font description with its 4-byte length.
      {[] { ReadProperty(kMainWindowNumber, kFreeSpaceLabelNumber, kLabelFont, kWholeValue); }, "64"},
  };
  for (const Case& c : cases) {
    FreshWindow fresh;
    DataBlock font = FontDescription(60);
    WriteProperty(kMainWindowNumber, kFreeSpaceLabelNumber, kLabelFont, kWholeValue, SlotFromPointer(font.Pointer()));
    // Fails the very next allocation, which is the read's copy: 9 bytes for the caption, 64 for
    // the font.
    fresh.fake.failAllocationNumber = fresh.fake.allocationCount + 1;
    EXPECT_EQ(ExitCodeOf(c.read), 0xFFFFFFFFu);
    ASSERT_EQ(fresh.fake.errorBoxes.size(), 1u);
    // 分配 N 字节内存失败!
    EXPECT_EQ(fresh.fake.errorBoxes[0].text, BoxFor(std::string("\xB7\xD6\xC5\xE4 ") + c.size +
                                                    " \xD7\xD6\xBD\xDA\xC4\xDA\xB4\xE6\xCA\xA7\xB0\xDC!"));
  }
}

}  // namespace
