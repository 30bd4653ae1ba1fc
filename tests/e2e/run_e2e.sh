#!/usr/bin/env bash
# Runs one end-to-end scenario: the real program (and the shell probe) under
# Wine in a virtual X display, driven by the test driver (a 32-bit program and
# driver run under 32-bit Wine, which wine64 hands them to).
#
#   run_e2e.sh SCENARIO DRIVER_EXE PROGRAM_EXE PROBE_EXE ARTIFACT_DIR
#
# Each run gets a fresh Wine prefix with its own drives, its own wineserver
# and its own display; all of them go away when the run ends, however it ends.
# Scenarios (see `scenario_settings` below): window, keyboard, lists-and-focus, drives,
# indicator-without-removable, indicator-empty-removable, start-up,
# fatal-error, icons, western-code-page, large-drive, live-drives, slow-drives,
# drive-volumes, screen-reader, outside-messages (its DRIVER_EXE is the attacking driver).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/wine-env.sh"
source "$here/host_side.sh"
# Well within the CTest time-out, so that the clean-up below always runs.
RUN_LIMIT=${DSQ_E2E_RUN_LIMIT:-150}

# layout: which drives the prefix has (see make_drives in host_side.sh)
# locale: gbk (code page 936) or western (code page 1252)
# tests: the driver's GoogleTest filter
# slow: yes when the program's drives under $shm/slow answer as slowly as the
#       driver asks (tests/slow), for the program's process only
# crash_dialog: no when a crash is to end the program with its exception code
#       at once instead of waiting in Wine's crash dialog
scenario_settings() {
  slow=no crash_dialog=yes
  case "$1" in
    window) layout=with-removable locale=gbk tests='MainWindowAtStart.*' ;;
    keyboard) layout=with-removable locale=gbk tests='*Keyboard*.*:MouseClosing.*:MonitorButton.*:Focus.*' ;;
    lists-and-focus) layout=with-removable locale=gbk tests='OpenedList.*:ClosedList.*:Minimise.*:SystemMenu.*' ;;
    drives) layout=with-removable locale=gbk tests='DriveSelectors.*:ReadOuts.*:RemovableIndicator.*' ;;
    indicator-without-removable) layout=without-removable locale=gbk tests='RemovableIndicator.*:DriveSelectors.*' ;;
    indicator-empty-removable) layout=empty-removable locale=gbk tests='RemovableIndicator.*:DriveSelectors.*' ;;
    start-up) layout=with-removable locale=gbk tests='StartUp.*' ;;
    fatal-error) layout=with-removable locale=gbk tests='FatalError.*' ;;
    icons) layout=with-removable locale=gbk tests='WindowIcons.*' ;;
    large-drive) layout=with-large-drive locale=gbk tests='LargeDrive.*' ;;
    live-drives) layout=without-removable locale=gbk tests='LiveDrives.*' ;;
    slow-drives) layout=with-slow-drives locale=gbk tests='SlowDrives.*' slow=yes ;;
    drive-volumes) layout=with-slow-drives locale=gbk tests='DriveVolumes.*' slow=yes ;;
    screen-reader) layout=with-removable locale=gbk tests='ScreenReader.*' ;;
    outside-messages) layout=with-removable locale=gbk tests='*' crash_dialog=no ;;
    western-code-page)
      layout=with-removable locale=western tests='MainWindowAtStart.*:DriveSelectors.*:ReadOuts.ShowTheProgramDrive*' ;;
    *) echo "unknown scenario: $1" >&2; return 1 ;;
  esac
}

# Inside the virtual display: set up the prefix, serve the host requests and
# run the driver.
run_inside() {
  local e2e=$WINEPREFIX/drive_c/e2e
  mkdir -p "$e2e/host"
  cp "$driver" "$e2e/e2e_driver.exe"
  cp "$program" "$e2e/DiskSpaceQuery.exe"
  cp "$probe" "$e2e/shell_probe.exe"
  cp "$(dirname "$driver")/memory_eater.dll" "$e2e/memory_eater.dll"
  if [ "$crash_dialog" = no ]; then
    printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\n"ShowCrashDialog"=dword:00000000\n' \
      > "$WINEPREFIX/drive_c/no-crash-dialog.reg"
    (cd "$WINEPREFIX/drive_c" && "$WINE64" regedit /S 'C:\no-crash-dialog.reg')
  fi
  make_drives "$layout"
  # Folders for drives the driver maps and unmaps while the program runs: a
  # removable one on another file system, a fixed one with a long label.
  mkdir -p "$shm/live-removable" "$work/live-fixed"
  printf 'ARCHIVE-OF-2026-PHOTOS-AND-VIDEOS\n' > "$work/live-fixed/.windows-label"

  if [ "$slow" = yes ]; then
    # The wineserver runs before the library is preloaded, so it never has it.
    "$WINESERVER" -p
    export LD_PRELOAD="$slow_library/\$LIB/slow_volumes.so" DSQ_SLOW_FOLDER="$shm/slow"
    export DSQ_SLOW_CONTROL="$work/slow-delay" DSQ_SLOW_PROCESS=DiskSpaceQuery
  fi
  serve_host "$e2e/host" &
  local server=$!
  local status=0
  (
    cd "$e2e"
    export DSQ_E2E_PROGRAM='C:\e2e\DiskSpaceQuery.exe' DSQ_E2E_PROBE='C:\e2e\shell_probe.exe'
    export DSQ_E2E_HOST='C:\e2e\host' DSQ_E2E_LAYOUT=$layout DSQ_E2E_MEMORY_EATER='C:\e2e\memory_eater.dll'
    export DSQ_E2E_LIVE_REMOVABLE=$shm/live-removable DSQ_E2E_LIVE_FIXED=$work/live-fixed
    "$WINE64" 'C:\e2e\e2e_driver.exe' --gtest_filter="$tests" --gtest_color=no
  ) || status=$?
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  # Wine's processes go before the display does.
  "$WINESERVER" -k 2>/dev/null || true
  "$WINESERVER" -w 2>/dev/null || true
  return $status
}

# "slow MS": the slow drives answer every call after MS milliseconds (0: at once).
# "limit-address-space": the program's Linux process may map nothing more.
# "threads NAME": the threads of the prefix's process started from the file NAME.
host_command_more() {
  local found
  case "$1" in
    slow) [[ $2 =~ ^[0-9]+$ ]] && printf '%s\n' "$2" > "$work/slow-delay.new" && mv "$work/slow-delay.new" "$work/slow-delay" ;;
    limit-address-space) limit_program_address_space ;;
    threads) found=$(program_process "$2") && awk '/^Threads:/ { print $2; found = 1 } END { exit !found }' "$found/status" ;;
    *) return 1 ;;
  esac
}

# The running program of this run's prefix gets a limit on its address space
# of what it maps now: Wine can then reserve only within the areas it holds already.
limit_program_address_space() {
  local process kib
  process=$(program_process DiskSpaceQuery.exe) || return 1
  kib=$(awk '/^VmSize:/ {print $2}' "$process/status") && [[ $kib =~ ^[0-9]+$ ]] || return 1
  prlimit --pid "${process#/proc/}" --as="$((kib * 1024)):"
}

if [ "${1:-}" = --inside ]; then
  # Called by the outer run below, inside xvfb-run, with the settings in the environment.
  scenario_settings "$scenario"
  run_inside
  exit
fi

if [ $# -ne 5 ]; then
  echo "usage: $0 SCENARIO DRIVER_EXE PROGRAM_EXE PROBE_EXE ARTIFACT_DIR" >&2
  exit 2
fi
export scenario=$1 driver=$2 program=$3 probe=$4 artifacts=$5
scenario_settings "$scenario"

if [ "$layout" = with-large-drive ] && [ -z "${DSQ_E2E_OWN_MOUNTS:-}" ]; then
  # Again in a mount namespace of its own: the large file system goes away
  # with the run's last process, however the run ends.
  if ! unshare --mount --propagation private true 2>/dev/null; then
    echo "skipped: no private mount namespace for the large drive" >&2
    exit 77
  fi
  DSQ_E2E_OWN_MOUNTS=1 exec unshare --mount --propagation private "$0" "$@"
fi

if [ "$slow" = yes ]; then
  export slow_library="$here/../../build/slow-volumes"
  "$here/../slow/build.sh" "$slow_library"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/dsq-e2e-$scenario.XXXXXX")
shm=$(mktemp -d /dev/shm/dsq-e2e.XXXXXX)
export work shm WINEPREFIX=$work/prefix
cleanup() {
  "$WINESERVER" -k 2>/dev/null || true
  if [ "$layout" = with-large-drive ]; then umount "$work/large" 2>/dev/null || true; fi
  rm -rf "$work" "$shm"
}
trap cleanup EXIT
if [ "$layout" = with-large-drive ]; then
  # tmpfs takes memory only for what is written: nothing here.
  mkdir -p "$work/large"
  if ! mount -t tmpfs -o size=5T dsq-e2e-large "$work/large" 2>/dev/null; then
    echo "skipped: cannot mount the large drive's file system" >&2
    exit 77
  fi
fi
# The cached prefix template and locale are made once, by whichever run
# comes first; parallel runs wait for it.
mkdir -p "$DSQ_CACHE"
{ flock 9; dsq_template_prefix >/dev/null; dsq_gbk_locale >/dev/null; } 9>"$DSQ_CACHE/e2e-setup.lock"
dsq_wine_prefix "$WINEPREFIX"

case "$locale" in
  gbk) locale_settings=$(dsq_gbk_locale) ;;
  western) locale_settings="LC_ALL=C.UTF-8" ;;
esac
# A display number of its own for each run, so parallel runs do not race for one.
display=$((100 + RANDOM % 800))
code_page=$([ "$locale" = gbk ] && echo 936 || echo 1252)
# In the background, so that a TERM to this script stops the run and the
# clean-up still follows.
env $locale_settings DSQ_E2E_CODE_PAGE=$code_page \
  timeout -k 10 "$RUN_LIMIT" \
  xvfb-run -a -n "$display" -s "-screen 0 1920x1080x24" "$0" --inside &
runner=$!
trap 'kill -TERM $runner 2>/dev/null; wait $runner; exit 143' TERM INT
status=0
wait $runner || status=$?
if [ $status -eq 124 ] || [ $status -eq 137 ]; then
  echo "scenario $scenario did not finish within $RUN_LIMIT s" >&2
fi
exit $status
