#!/usr/bin/env bash
# Builds everything and runs every test: the format check; the unit tests
# natively, under valgrind and under the sanitizers; the drive workers under
# ThreadSanitizer; the fuzz targets for a
# while; for the 64-bit and the shipped 32-bit Windows build alike, the unit
# tests, every end-to-end test and a one-minute soak under Wine and the exe's
# header check; the 64-bit build with clang, its unit tests and header check;
# clang-tidy over the product code; then the release archive, and both exes and
# the archive built again elsewhere to show they are reproducible.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

step() { printf '\n=== %s\n' "$*"; }

step "Format of the lines changed since the style was written down"
scripts/check-format.sh

step "Native build and unit tests"
cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native

step "Unit tests under valgrind: no leak, no error"
# glibc's AVX2 string routines read whole vectors, which this valgrind takes for overruns.
GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2 valgrind --quiet --leak-check=full \
  --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
  --error-exitcode=1 build/native/tests/unit_tests --gtest_brief=1

step "Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset native-sanitize >/dev/null
cmake --build --preset native-sanitize
ctest --preset native-sanitize

step "The drive workers' hand-over under ThreadSanitizer"
cmake --preset native-tsan >/dev/null
cmake --build --preset native-tsan
ctest --preset native-tsan

step "Fuzzing: each target for a bounded time (scripts/fuzz.sh runs them longer)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
ctest --preset fuzz

step "64-bit Windows build: unit and end-to-end tests and a one-minute soak under wine64"
cmake --preset win64 >/dev/null
cmake --build --preset win64
ctest --preset win64

step "64-bit Windows build with clang and GNU ld, warnings as errors: unit tests and the header check under wine64"
cmake --preset win64-clang >/dev/null
cmake --build --preset win64-clang
ctest --preset win64-clang

step "Static analysis of the product code: clang-tidy, any finding fails"
scripts/tidy.sh

step "32-bit Windows build, the shipped program: the same suites under 32-bit Wine"
cmake --preset win32 >/dev/null
cmake --build --preset win32
source scripts/wine-env.sh
if dsq_can_run_32bit; then
  ctest --preset win32
else
  echo "This machine cannot run 32-bit programs (the 32-bit Wine loader does not start): the 32-bit runs are skipped."
  ctest --preset win32 --label-exclude wine
fi

step "Release archive, and both exes and the archive built again elsewhere: byte for byte the same"
scripts/package.sh
tests/reproducible/build_again.sh

step "All tests passed"
