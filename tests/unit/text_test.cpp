/*
 * Checks the text helpers behind the monitor's labels: comparing, measuring, joining, formatting
 * integers and reals, dividing by a chain of divisors, and the fatal paths of division and
 * allocation. The fixture registers the constant texts before each test, and ReleaseText then
 * passes over pointers into that block while still freeing owned texts. Allocation counts and
 * sizes come from the fake platform, and HeapAllocations shows whether the C++ heap was used.
 */
#include "monitor/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "heap_watch.h"
#include "monitor/constant_texts.h"
#include "test_support.h"

namespace {

class TextTest : public ShellTest {
 protected:
  // The release test relies on this block being registered with its exact size.
  TextTest() { RegisterConstantTexts(&kConstantTexts, sizeof kConstantTexts); }

  // The text an operation returned, released afterwards.
  std::string Take(Text text) {
    EXPECT_NE(text, nullptr);
    // EXPECT_NE only records the failure, so a null result is mapped to an empty string instead of
    // reaching the std::string constructor.
    std::string taken = text != nullptr ? text : "";
    // Released after the copy; a null text is passed on too, which the release test shows does
    // nothing.
    ReleaseText(text);
    return taken;
  }
};

// Each case pins one rule. Null and empty are equal, and null sorts before any non-empty text. 'a'
// (0x61) sorts after 'B' (0x42), so case is not folded. 0x80 sorts after 'a', so bytes are
// unsigned. A proper prefix sorts first. Results are exactly -1, 0 or 1.
TEST_F(TextTest, CompareTextIsBytewiseUnsignedWithoutCaseFolding) {
  struct Case {
    Text a;
    Text b;
    int expected;
  } cases[] = {
      {nullptr, nullptr, 0},
      {nullptr, "", 0},
      {"", nullptr, 0},
      {nullptr, gbk::kStopMonitoring, -1},
      {gbk::kStopMonitoring, nullptr, 1},
      {gbk::kStopMonitoring, gbk::kStopMonitoring, 0},
      {gbk::kStopMonitoring, gbk::kStartMonitoring, 1},
      {"a", "B", 1},
      {"\x80", "a", 1},
      {"ab", "abc", -1},
      {"abc", "ab", 1},
      {"", "a", -1},
  };
  for (const Case& c : cases) {
    // Null operands are printed as a marker because streaming a null char pointer is undefined.
    EXPECT_EQ(CompareText(c.a, c.b), c.expected) << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)");
  }
}

TEST_F(TextTest, TextLengthCountsBytes) {
  EXPECT_EQ(TextLength(nullptr), 0);
  EXPECT_EQ(TextLength(""), 0);
  EXPECT_EQ(TextLength(gbk::kStopMonitoring), 8);
}

TEST_F(TextTest, JoinTextsMakesOneAllocationOfTheFinalSize) {
  long before = fake_.allocationCount;
  // The expected text is 21 bytes, so the single allocation of 22 is the final size with its
  // terminator, with no growing buffer.
  Text joined = JoinTexts({"488281250", kConstantTexts.kilobytes, "465", kConstantTexts.totalClosing});
  EXPECT_EQ(fake_.allocationCount - before, 1);
  EXPECT_EQ(fake_.lastAllocationSize, 22u);
  EXPECT_EQ(Take(joined), std::string("488281250KB") + gbk::kFullWidthOpen + "465GB " + gbk::kFullWidthClose);
}

TEST_F(TextTest, JoinTextsSkipsNullPiecesAndNeverReturnsNull) {
  // Even when every piece is null the result is an owned empty text, since Take expects a non-null
  // pointer.
  EXPECT_EQ(Take(JoinTexts({nullptr})), "");
  std::string joined = Take(JoinTexts({nullptr, kConstantTexts.kilobytes, nullptr, kConstantTexts.freeClosing}));
  EXPECT_EQ(joined, std::string("KB") + gbk::kFullWidthOpen + "GB" + gbk::kFullWidthClose);
  EXPECT_EQ(joined.size(), 8u);
  EXPECT_EQ(Take(JoinTexts({"a", "", "b", nullptr, "c", "d", "e", "f", "g", "h", "i"})), "abcdefghi");
}

TEST_F(TextTest, IntToTextWritesPlainDecimal) {
  struct Case {
    std::int64_t value;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {-1, "-1"},
      {2147483647, "2147483647"},
      {-2147483647 - 1, "-2147483648"},
      {2929687500, "2929687500"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  // The cases cover both 32-bit limits, a value beyond them and both 64-bit limits; the minimum
  // has no positive counterpart in int64.
  for (const Case& c : cases) EXPECT_EQ(Take(IntToText(c.value)), c.expected);
}

// The expected texts keep at most thirteen significant digits, drop trailing zeros, print negative
// zero as "0" and use exponent form with three exponent digits when the rounded exponent is below
// -4 or at least 13. Worked: 9999999999999.5 rounds to 10000000000000, exponent 13, giving
// "1e+013".
TEST_F(TextTest, RealToTextFollowsThirteenSignificantDigits) {
  struct Case {
    double value;
    const char* expected;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {931, "931"},
      {465, "465"},
      {-1302, "-1302"},
      {2047, "2047"},
      {-2048, "-2048"},
      {0.5, "0.5"},
      {1.0 / 3, "0.3333333333333"},
      {2.0 / 3, "0.6666666666667"},
      {0.0001, "0.0001"},
      {0.00001, "1e-005"},
      {1234567890123.0, "1234567890123"},
      {1234567890122.5, "1234567890123"},  // a tie goes away from zero
      {-1234567890122.5, "-1234567890123"},
      {9999999999999.5, "1e+013"},
      {1e13, "1e+013"},
      {12345678901234.0, "1.234567890123e+013"},
      {1e15, "1e+015"},
      {1e308, "1e+308"},
      {123.456, "123.456"},
      {-0.000123, "-0.000123"},
      {std::numeric_limits<double>::denorm_min(), "4.940656458412e-324"},
      {std::numeric_limits<double>::max(), "1.797693134862e+308"},
      // Exactly 1.2017682487684999692...: rounding to 17 digits first makes the
      // 14th digit a 5, which then rounds the 13th digit up.
      {1.2017682487685, "1.201768248769"},
  };
  for (const Case& c : cases) EXPECT_EQ(Take(RealToText(c.value)), c.expected) << c.value;
}

// A number is formatted in fixed scratch storage: its text is the one
// allocation, of its exact length, and nothing comes from the C++ heap.
TEST_F(TextTest, NumbersTakeOneTextAllocationOfTheExactLengthAndNothingFromTheHeap) {
  // A negative whole, a repeating fraction, the smallest subnormal, the largest double and a value
  // whose rounding carries into exponent form.
  const double reals[] = {-1302, 1.0 / 3, std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                          9999999999999.5};
  for (double value : reals) {
    long texts = fake_.allocationCount;
    std::uint64_t heap = HeapAllocations();
    Text text = RealToText(value);
    EXPECT_EQ(HeapAllocations(), heap) << value;
    EXPECT_EQ(fake_.allocationCount - texts, 1) << value;
    // The text is allocated at its exact length plus the terminator, not at a fixed maximum.
    EXPECT_EQ(fake_.lastAllocationSize, std::strlen(text) + 1) << value;
    ReleaseText(text);
  }
  long texts = fake_.allocationCount;
  std::uint64_t heap = HeapAllocations();
  Text integer = IntToText(std::numeric_limits<std::int64_t>::min());
  Text joined = JoinTexts({integer, kConstantTexts.kilobytes, nullptr, kConstantTexts.totalClosing});
  EXPECT_EQ(HeapAllocations(), heap);
  EXPECT_EQ(fake_.allocationCount - texts, 2);
  ReleaseText(integer);
  ReleaseText(joined);
}

// Worked: 488281250 / 1024 = 476837.15... truncates to 476837, then / 1024 = 465.66... truncates
// to 465. Truncation is toward zero, so -1048577 gives -1024 then -1, and -5 ends as negative
// zero.
TEST_F(TextTest, DivideWholeTruncatesAfterEveryDivision) {
  struct Case {
    double value;
    double expected;
    bool negativeZero;
  } cases[] = {
      {0, 0, false},
      {1048575, 0, false},
      {1048576, 1, false},
      {488281250, 465, false},
      {2147483647, 2047, false},
      {-5, 0, true},
      {-1048576, -1, false},
      {-1048577, -1, false},
      {-1365279796, -1302, false},
      {-2147483648.0, -2048, false},
  };
  for (const Case& c : cases) {
    double result = DivideWhole(c.value, {1024, 1024});
    EXPECT_EQ(result, c.expected) << c.value;
    // Negative zero compares equal to 0, so only signbit can tell it apart.
    EXPECT_EQ(std::signbit(result), c.negativeZero || c.expected < 0) << c.value;
  }
  // trunc(trunc(3000 / 7) / 2) = trunc(428 / 2) = 214, not trunc(3000 / 14) = 214.28...
  EXPECT_EQ(DivideWhole(3001, {7, 2}), 214);
  // Truncating once at the end would give trunc(7 / 2 / 0.5) = 7.
  EXPECT_EQ(DivideWhole(7, {2, 0.5}), 6);
  // With no divisors the value comes back untouched, fraction included.
  EXPECT_EQ(DivideWhole(2.5, {}), 2.5);
}

TEST_F(TextTest, DivideWholeByZeroOrNotANumberIsFatal) {
  // Each bad second divisor ends the run with one error box; the boxes are cleared first so each
  // case counts only its own.
  for (double divisor : {0.0, -0.0, std::nan("")}) {
    fake_.errorBoxes.clear();
    EXPECT_EQ(ExitCodeOf([&] { DivideWhole(1, {1024, divisor}); }), 0xFFFFFFFFu);
    ASSERT_EQ(fake_.errorBoxes.size(), 1u);
    EXPECT_EQ(fake_.errorBoxes[0].text,
              std::string("\xD4\xCB\xD0\xD0\xCA\xB1\xB3\xF6\xB4\xED!\r\n\r\n\xB4\xED\xCE\xF3\xD0\xC5\xCF\xA2\xA3\xBA"
                          "\xB2\xBB\xC4\xDC\xD5\xFB\xB3\xFD\xD3\xDA\xC1\xE3\r\n"));
  }
}

TEST_F(TextTest, FailedAllocationNamesItsSize) {
  // The very next allocation is the one set to fail.
  fake_.failAllocationNumber = fake_.allocationCount + 1;
  EXPECT_EQ(ExitCodeOf([] { AllocateText(22); }), 0xFFFFFFFFu);
  ASSERT_EQ(fake_.errorBoxes.size(), 1u);
  // ...错误信息：分配 22 字节内存失败!
  EXPECT_NE(fake_.errorBoxes[0].text.find("\xB7\xD6\xC5\xE4 22 \xD7\xD6\xBD\xDA\xC4\xDA\xB4\xE6\xCA\xA7\xB0\xDC!\r\n"),
            std::string::npos);
}

// Null, constants and an interior pointer into the block leave the live count unchanged; only the
// owned integer text raises and lowers it.
TEST_F(TextTest, ReleasingNullOrAConstantTextDoesNothing) {
  long live = fake_.liveAllocations;
  ReleaseText(nullptr);
  ReleaseText(kConstantTexts.empty);
  ReleaseText(kConstantTexts.stopMonitoring);
  ReleaseText(kConstantTexts.freeClosing + 2);  // any pointer into the block
  EXPECT_EQ(fake_.liveAllocations, live);
  Text owned = IntToText(5);
  EXPECT_EQ(fake_.liveAllocations, live + 1);
  ReleaseText(owned);
  EXPECT_EQ(fake_.liveAllocations, live);
}

}  // namespace
