#!/usr/bin/env bash
# Installs, with apt, what a fresh Debian machine lacks to build, run and test
# the program. Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  git cmake make g++ googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine64 wine32:i386 fonts-wine xvfb xauth x11-utils imagemagick fonts-wqy-microhei locales
  clang libclang-rt-14-dev clang-format clang-tidy valgrind zip
  gcc gcc-i686-linux-gnu libc6-dev-i386-cross
)

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

# The shipped program is 32-bit: its Wine comes from the i386 architecture.
added_architecture=no
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${as_root[@]}" dpkg --add-architecture i386
  added_architecture=yes
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ] || [ $added_architecture = yes ]; then
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi
