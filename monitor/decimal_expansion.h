// The leading digits of a double's exact decimal expansion, and rounding them
// to a number of significant digits with ties away from zero. Fixed storage
// only: formatting a number takes nothing from the heap.
#pragma once

struct DecimalDigits {
  // Rounding to 17 significant digits needs the 18th.
  static constexpr int kCapacity = 18;

  char digits[kCapacity] = {};  // significant digits, the first one not zero
  int count = 0;                // how many of them there are; trailing zeros are dropped
  int exponent = 0;             // power of ten of the first digit

  // Keeps `kept` significant digits; a dropped part of half or more raises the
  // last kept digit (so ties go away from zero), carrying as needed.
  void RoundTo(int kept);
};

// The first DecimalDigits::kCapacity significant digits of a finite, positive
// `value`, exactly as its full decimal expansion begins.
DecimalDigits LeadingDecimal(double value);
