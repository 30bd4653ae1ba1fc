#!/usr/bin/env bash
# Reproducible builds: builds both exes and the release archive again from a
# copy of the sources in a folder of another name and depth, and compares them
# byte for byte with build/win32/DiskSpaceQuery.exe, build/win64/DiskSpaceQuery.exe
# and the archive in dist/, which must be there already (scripts/package.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

archive=$(ls dist/DiskSpaceQuery-*-win32.zip 2>/dev/null | head -n 1)
for made in build/win32/DiskSpaceQuery.exe build/win64/DiskSpaceQuery.exe "$archive"; do
  [ -n "$made" ] && [ -f "$made" ] || { echo "build the exes and the archive first (missing: ${made:-the archive})" >&2; exit 2; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/dsq-again.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
copy=$scratch/one/more/level/elsewhere
mkdir -p "$copy"
# The sources as they are in the work tree, tracked or new, without what git ignores.
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
  xargs -0 cp --parents -t "$copy"

epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
(
  cd "$copy"
  cmake --preset win64 >/dev/null
  cmake --build --preset win64 --target DiskSpaceQuery >/dev/null
  SOURCE_DATE_EPOCH=$epoch scripts/package.sh >/dev/null
) || { echo "the second build failed" >&2; exit 1; }

failures=0
for made in build/win32/DiskSpaceQuery.exe build/win64/DiskSpaceQuery.exe "$archive"; do
  if cmp -s "$made" "$copy/$made"; then
    echo "same: $made ($(sha256sum < "$made" | cut -c1-16)...)"
  else
    echo "FAIL: $made differs when built in $copy"
    cmp "$made" "$copy/$made" | head -n 3 || true
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]
