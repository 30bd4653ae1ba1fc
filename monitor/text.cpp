/*
 * Builds and frees the zero-terminated texts the handlers work with: joining, integer and real
 * formatting, byte comparison and truncating division. Every text produced here comes from
 * AllocateText, which takes its bytes from the platform. When no bytes can be had, it calls the
 * installed failure report and then ends the process. ReleaseText returns bytes to the platform
 * unless they lie inside the single range given to RegisterConstantTexts, so literals can pass
 * through the same release path as owned texts.
 */
#include "monitor/text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "monitor/decimal_expansion.h"
#include "platform/platform.h"

namespace {

// Null until RegisterConstantTexts runs, so before that no text counts as constant and every
// non-null text is freed.
const char* g_constantBegin = nullptr;
const char* g_constantEnd = nullptr;
TextFailureReports g_failureReports;

// std::less and std::less_equal give a total order over all pointers, so testing a pointer that
// lies outside the registered block is well defined.
bool IsConstantText(Text text) {
  std::less_equal<const char*> atOrBefore;
  std::less<const char*> before;
  return g_constantBegin != nullptr && atOrBefore(g_constantBegin, text) && before(text, g_constantEnd);
}

Text CopyToOwnedText(const char* bytes, std::size_t length) {
  char* text = AllocateText(length + 1);
  std::memcpy(text, bytes, length);
  text[length] = '\0';
  return text;
}

}  // namespace

// A null text equals the empty text, so CompareText(nullptr, "") is 0. Bytes compare as unsigned,
// so any byte of 0x80 or above sorts after every ASCII byte.
int CompareText(Text a, Text b) {
  if (a == nullptr) return b == nullptr || *b == '\0' ? 0 : -1;
  if (b == nullptr) return *a == '\0' ? 0 : 1;
  const unsigned char* left = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* right = reinterpret_cast<const unsigned char*>(b);
  while (*left == *right && *left != 0) {
    ++left;
    ++right;
  }
  if (*left == *right) return 0;
  return *left < *right ? -1 : 1;
}

std::int32_t TextLength(Text text) {
  return text == nullptr ? 0 : static_cast<std::int32_t>(std::strlen(text));
}

// Null pieces count as empty. Up to eight lengths are kept on the stack; only a longer list of
// pieces takes a vector.
Text JoinTexts(std::initializer_list<Text> pieces) {
  // Each piece is measured once; the copy uses the recorded lengths.
  constexpr std::size_t kInlinePieces = 8;
  std::size_t inlineLengths[kInlinePieces] = {};
  std::vector<std::size_t> manyLengths;
  std::size_t* lengths = inlineLengths;
  if (pieces.size() > kInlinePieces) {
    manyLengths.resize(pieces.size());
    lengths = manyLengths.data();
  }
  std::size_t total = 0;
  std::size_t index = 0;
  for (Text piece : pieces) {
    lengths[index] = piece == nullptr ? 0 : std::strlen(piece);
    total += lengths[index++];
  }
  char* joined = AllocateText(total + 1);
  char* end = joined;
  index = 0;
  for (Text piece : pieces) {
    std::size_t length = lengths[index++];
    // Skipping zero-length pieces also keeps memcpy from ever being handed a null piece.
    if (length == 0) continue;
    std::memcpy(end, piece, length);
    end += length;
  }
  *end = '\0';
  return joined;
}

Text IntToText(std::int64_t value) {
  char buffer[100];
  char* start = buffer + sizeof buffer;
  // Work on the magnitude as unsigned, so the most negative value has one too.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  // Digits are written backwards from the buffer's end. Example: -12 gives magnitude 12, which
  // writes '2', then '1', then '-', so the result is "-12".
  do {
    *--start = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--start = '-';
  return CopyToOwnedText(start, static_cast<std::size_t>(buffer + sizeof buffer - start));
}

// NaN, the infinities and zero are written at once; other values go through a 13-digit
// significand. Example: 1234.5 gives significand 1234500000000, exponent 3 and last 4, which
// prints "1234.5".
std::size_t FormatReal(double value, char (&buffer)[100]) {
  std::size_t length = 0;
  auto put = [&buffer, &length](char c) { buffer[length++] = c; };
  auto putText = [&put](const char* text) {
    while (*text != '\0') put(*text++);
  };

  if (std::isnan(value)) {
    putText("nan");
    buffer[length] = '\0';
    return length;
  }
  if (std::isinf(value)) {
    putText(value < 0 ? "-inf" : "inf");
    buffer[length] = '\0';
    return length;
  }
  if (value == 0) {  // either sign
    putText("0");
    buffer[length] = '\0';
    return length;
  }

  constexpr int kSignificant = 13;
  DecimalDigits digits = LeadingDecimal(std::fabs(value));
  digits.RoundTo(17);
  digits.RoundTo(kSignificant);
  char significand[kSignificant];
  // When fewer than 13 digits came back, the missing ones are padded with '0'.
  for (int i = 0; i < kSignificant; ++i) significand[i] = i < digits.count ? digits.digits[i] : '0';
  int exponent = digits.exponent;

  if (value < 0) put('-');
  // Last significant digit worth writing: trailing zeros after the point go.
  int last = kSignificant - 1;
  while (last > 0 && significand[last] == '0') --last;

  // The scientific form is used below 1e-4 or at 1e13 and above. Example: 0.00001234 has exponent
  // -5 and prints "1.234e-005", with the exponent padded to three digits.
  if (exponent < -4 || exponent >= kSignificant) {
    put(significand[0]);
    if (last > 0) {
      put('.');
      for (int i = 1; i <= last; ++i) put(significand[i]);
    }
    put('e');
    put(exponent < 0 ? '-' : '+');
    int magnitude = exponent < 0 ? -exponent : exponent;
    char exponentDigits[8];
    int count = 0;
    do {
      exponentDigits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    while (count < 3) exponentDigits[count++] = '0';
    while (count > 0) put(exponentDigits[--count]);
  } else if (exponent >= 0) {
    for (int i = 0; i <= exponent; ++i) put(significand[i]);
    if (last > exponent) {
      put('.');
      for (int i = exponent + 1; i <= last; ++i) put(significand[i]);
    }
  } else {
    // Example: 0.001 has exponent -3, so this writes "0.", then two zeros, then "1".
    putText("0.");
    for (int i = -1; i > exponent; --i) put('0');
    for (int i = 0; i <= last; ++i) put(significand[i]);
  }
  buffer[length] = '\0';
  return length;
}

Text RealToText(double value) {
  char buffer[100];
  std::size_t length = FormatReal(value, buffer);
  return CopyToOwnedText(buffer, length);
}

// Example: 10 divided by {3, 2} gives 10/3, truncated to 3, then 3/2, truncated to 1, so the
// result is 1. With no divisors the value comes back unchanged and untruncated.
double DivideWhole(double value, std::initializer_list<double> divisors) {
  double result = value;
  for (double divisor : divisors) {
    if (divisor == 0 || std::isnan(divisor)) {
      if (g_failureReports.divisionByZero != nullptr) g_failureReports.divisionByZero();
      // The abort runs whether the report returned or no report was installed.
      std::abort();
    }
    volatile double quotient = result / divisor;  // stored as a double before truncating
    result = std::trunc(quotient);
  }
  return result;
}

char* AllocateText(std::size_t size) {
  void* block = ThePlatform().AllocateBytes(size);
  if (block == nullptr) {
    if (g_failureReports.allocationFailed != nullptr) g_failureReports.allocationFailed(size);
    std::abort();
  }
  return static_cast<char*>(block);
}

void ReleaseText(Text text) {
  // Null and constant texts are passed over, so callers can release whatever they hold without
  // checking.
  if (text == nullptr || IsConstantText(text)) return;
  ThePlatform().FreeBytes(const_cast<char*>(text));
}

void InstallTextFailureReports(const TextFailureReports& reports) { g_failureReports = reports; }

// Only one range is kept: a second call replaces the first.
void RegisterConstantTexts(const void* begin, std::size_t size) {
  g_constantBegin = static_cast<const char*>(begin);
  g_constantEnd = g_constantBegin + size;
}
