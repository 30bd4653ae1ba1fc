#include "monitor/decimal_expansion.h"

#include <cstdint>
#include <cstring>

namespace {

// An unsigned integer in base 10^9, least significant limb first, in fixed
// storage large enough for any double's expansion: the largest needs 309
// digits, the smallest subnormal's mantissa times 5^1074 about 767.
class BigDecimal {
 public:
  explicit BigDecimal(std::uint64_t value) {
    do {
      limbs_[size_++] = static_cast<std::uint32_t>(value % kBase);
      value /= kBase;
    } while (value != 0);
  }

  void MultiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size_; ++i) {
      std::uint64_t product = static_cast<std::uint64_t>(limbs_[i]) * factor + carry;
      limbs_[i] = static_cast<std::uint32_t>(product % kBase);
      carry = product / kBase;
    }
    while (carry != 0) {
      limbs_[size_++] = static_cast<std::uint32_t>(carry % kBase);
      carry /= kBase;
    }
  }

  // Multiplies by base^count in steps whose products fit 64 bits.
  void MultiplyByPower(std::uint32_t base, int count, std::uint32_t step, int stepCount) {
    for (; count >= stepCount; count -= stepCount) MultiplyBy(step);
    std::uint32_t rest = 1;
    for (; count > 0; --count) rest *= base;
    if (rest != 1) MultiplyBy(rest);
  }

  // The first DecimalDigits::kCapacity digits into `leading`, and how many
  // digits the whole number has.
  int LeadingDigits(DecimalDigits& leading) const {
    char top[9];
    int topCount = 0;
    for (std::uint32_t value = limbs_[size_ - 1]; value != 0 || topCount == 0; value /= 10) {
      top[topCount++] = static_cast<char>('0' + value % 10);
    }
    leading.count = 0;
    for (int i = topCount; i-- > 0 && leading.count < DecimalDigits::kCapacity;) {
      leading.digits[leading.count++] = top[i];
    }
    for (int limb = size_ - 2; limb >= 0 && leading.count < DecimalDigits::kCapacity; --limb) {
      char digits[9];
      std::uint32_t value = limbs_[limb];
      for (int d = 8; d >= 0; --d) {
        digits[d] = static_cast<char>('0' + value % 10);
        value /= 10;
      }
      for (int d = 0; d < 9 && leading.count < DecimalDigits::kCapacity; ++d) {
        leading.digits[leading.count++] = digits[d];
      }
    }
    return topCount + 9 * (size_ - 1);
  }

 private:
  static constexpr std::uint32_t kBase = 1000000000;
  static constexpr int kMaxLimbs = 90;
  std::uint32_t limbs_[kMaxLimbs] = {};
  int size_ = 0;
};

}  // namespace

void DecimalDigits::RoundTo(int kept) {
  if (count <= kept) return;
  bool up = digits[kept] >= '5';
  count = kept;
  if (up) {
    int i = kept;
    while (i > 0 && digits[i - 1] == '9') --i;
    if (i == 0) {
      // 99…9 becomes 1 followed by zeros, one power of ten up.
      digits[0] = '1';
      count = 1;
      ++exponent;
      return;
    }
    ++digits[i - 1];
    count = i;
  }
  while (count > 1 && digits[count - 1] == '0') --count;
}

DecimalDigits LeadingDecimal(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  int biasedExponent = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int binaryExponent;
  if (biasedExponent == 0) {
    binaryExponent = -1074;  // subnormal
  } else {
    mantissa |= std::uint64_t{1} << 52;
    binaryExponent = biasedExponent - 1075;
  }
  while ((mantissa & 1) == 0 && binaryExponent < 0) {
    mantissa >>= 1;
    ++binaryExponent;
  }

  // value = mantissa * 2^binaryExponent. For a negative exponent this is
  // mantissa * 5^-e / 10^-e, so the digits are those of mantissa * 5^-e.
  BigDecimal whole(mantissa);
  int decimalShift = 0;
  if (binaryExponent >= 0) {
    whole.MultiplyByPower(2, binaryExponent, std::uint32_t{1} << 30, 30);
  } else {
    whole.MultiplyByPower(5, -binaryExponent, 1220703125u, 13);  // 5^13
    decimalShift = binaryExponent;
  }

  DecimalDigits result;
  int length = whole.LeadingDigits(result);
  result.exponent = length - 1 + decimalShift;
  while (result.count > 1 && result.digits[result.count - 1] == '0') --result.count;
  return result;
}
