#!/usr/bin/env bash
# Builds the shipped 32-bit program and packs the release archive
#   dist/DiskSpaceQuery-<version>-win32.zip
# with the exe (byte for byte build/win32's), README.txt for users in Chinese
# (UTF-16 with a byte-order mark and CRLF line ends, which Notepad on every
# Windows reads right) and SHA256SUMS.txt. Every entry carries one date, the
# last commit's (or SOURCE_DATE_EPOCH's), so the same sources give the same
# archive. The archive's own SHA-256 goes beside it, in a .sha256 file.
# Prints the archive's path as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/setup.sh >&2

cmake --preset win32 >/dev/null
cmake --build --preset win32 --target DiskSpaceQuery >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/win32/CMakeCache.txt)
[ -n "$version" ] || { echo "no project version in build/win32/CMakeCache.txt" >&2; exit 1; }
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)}
[ -n "$epoch" ] || { echo "no date for the archive: not a git checkout, and SOURCE_DATE_EPOCH is unset" >&2; exit 1; }

name=DiskSpaceQuery-$version-win32
stage=$(mktemp -d "${TMPDIR:-/tmp}/dsq-package.XXXXXX")
trap 'rm -rf "$stage"' EXIT
cp build/win32/DiskSpaceQuery.exe "$stage/"
{
  printf '\xFF\xFE'
  sed -e "s/@VERSION@/$version/" -e 's/$/\r/' resources/readme-zh.txt | iconv -f UTF-8 -t UTF-16LE
} > "$stage/README.txt"
(cd "$stage" && sha256sum DiskSpaceQuery.exe README.txt | sed 's/$/\r/' > SHA256SUMS.txt)

# Fixed modes and dates, entries in a fixed order, no extra attributes: the
# archive depends on nothing but the files.
chmod 644 "$stage"/*
TZ=UTC touch -d "@$epoch" "$stage"/*
mkdir -p dist
rm -f "dist/$name.zip"
(cd "$stage" && TZ=UTC zip -X -D -q "$root/dist/$name.zip" DiskSpaceQuery.exe README.txt SHA256SUMS.txt)
(cd dist && sha256sum "$name.zip" > "$name.zip.sha256")
echo "$root/dist/$name.zip"
