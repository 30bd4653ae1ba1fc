#!/usr/bin/env bash
# Builds the program and starts it under Wine: on the current X display if
# there is one, otherwise on a virtual display, where it saves a screenshot
# and closes the program again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset win32 >/dev/null && cmake --build --preset win32 --target DiskSpaceQuery
cmake --preset win64 >/dev/null && cmake --build --preset win64 --target DiskSpaceQuery
source scripts/wine-env.sh
# The shipped 32-bit program where this machine runs 32-bit code, else its 64-bit build.
program=build/win32/DiskSpaceQuery.exe
if ! dsq_can_run_32bit; then
  echo "This machine cannot run 32-bit programs: running the 64-bit build of the same source."
  program=build/win64/DiskSpaceQuery.exe
fi
echo "Running $PWD/$program"

# A prefix of its own that stays between runs; code page 936 and CJK glyphs.
export WINEPREFIX="$DSQ_CACHE/run-prefix$(dsq_can_run_32bit && echo -with-32bit)"
[ -d "$WINEPREFIX" ] || dsq_wine_prefix "$WINEPREFIX"
locale_env=$(dsq_gbk_locale)

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec env $locale_env "$WINE64" "$program"
fi

screenshot="$PWD/build/screenshot.png"
env $locale_env xvfb-run -a -s "-screen 0 1920x1080x24" scripts/show-and-shoot.sh "$program" "$screenshot"
echo "No display: ran on a virtual 1920x1080 display; screenshot saved to $screenshot"
