#!/usr/bin/env bash
# Runs the benchmarks that need Windows under Wine in a virtual display, in a
# throwaway prefix, and prints their figures, for the shipped 32-bit build and
# for the 64-bit build of the same sources:
#   1. start-up until the window is visible: the program beside the same window
#      built plainly (its floor) and a minimal window, alternately; then each
#      start-up step of the program and of the plain window, timed inside them;
#      then the program with a slow fixed disk present beside none;
#   2. one monitoring tick beside what it cannot do without (its floor); a
#      volume call on a drive's worker; a rebuild of both drive lists beside a bare scan;
#   3. how long the window takes to answer (pings every 100 ms) with the chosen
#      drive answering in 2 s and in 20 s, beside none slow;
#   4. CPU time and memory over a stretch of idling while monitoring and while stopped;
#   5. resident memory and threads after 10 s of monitoring with 6 and with 26 drives listed;
#   6. size, sections and imports of both exes.
# The slow drives are S: (network) and T: (fixed), made slow for the
# program's process only by tests/slow (as the end-to-end tests make them).
#
#   bench/run_wine_benchmarks.sh [STARTUP_RUNS] [TICK_RUNS] [IDLE_SECONDS] [LATENCY_SECONDS] [MEMORY_RUNS]
#
# DSQ_BENCH_BEFORE="REV ..." also measures the program as it was at each git
# revision REV (built in a throwaway work tree) beside today's: its start-up
# with a slow disk, its tick, its input latency, its idle cost and its memory.
#
# Defaults: 20 starts of each program, 300 ticks, 30 s for each idle stretch,
# 30 s of pings (60 s with the drive answering in 20 s), 3 memory runs of each
# program with each drive count.
# A quick check: bench/run_wine_benchmarks.sh 3 50 5 5 1
# DSQ_BENCH_SECTIONS (default "startup tick latency idle memory") and DSQ_BENCH_BUILDS
# (default "32 64") choose what runs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/wine-env.sh

startup_runs=${1:-20}
tick_runs=${2:-300}
idle_seconds=${3:-30}
latency_seconds=${4:-30}
memory_runs=${5:-3}
read -r -a befores <<< "${DSQ_BENCH_BEFORE:-}"

# --- inside the virtual display (the script runs itself again there) ---
if [ "${DSQ_BENCH_IN_DISPLAY:-}" = 1 ]; then
  wine_run() { "$WINE64" "$@" 2> >(grep -v 'FS volume label and serial are not available' >&2); }
  # The slow drives answer every call after $1 milliseconds (0: at once).
  slow() { printf '%s\n' "$1" > "$DSQ_SLOW_CONTROL.new" && mv "$DSQ_SLOW_CONTROL.new" "$DSQ_SLOW_CONTROL"; }
  exe_pid=""
  trap '[ -n "$exe_pid" ] && kill "$exe_pid" 2>/dev/null; true' EXIT
  clock_ticks=$(getconf CLK_TCK)

  # The median of each named figure over lines "name value name value ...".
  step_medians() {
    awk '{ for (i = 1; i < NF; i += 2) { names[i] = $i; values[$i] = values[$i] " " $(i + 1) } }
         END {
           for (i = 1; i in names; i += 2) {
             n = split(values[names[i]], v, " ")
             for (a = 1; a <= n; a++) for (b = a + 1; b <= n; b++) if (v[b] < v[a]) { t = v[a]; v[a] = v[b]; v[b] = t }
             m = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
             printf "%s %.2f ms   ", names[i], m
           }
           printf "(medians of %d starts)\n", n
         }'
  }
  # Starts EXE (with ARGUMENTS) RUNS times; each prints one line of steps once its window shows,
  # and only then is the window closed again, so that nothing else starts while it starts.
  step_lines() {
    local runs=$1 exe=$2 run line
    shift 2
    line=$(mktemp)
    for run in $(seq "$runs"); do
      : > "$line"
      "$loader" "$exe" "$@" > "$line" 2>/dev/null &
      local pid=$!
      for _ in $(seq 600); do [ -s "$line" ] && break; sleep 0.05; done
      cat "$line"
      wine_run 'C:\bench\64\window_tool.exe' close >/dev/null || kill "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null || true
    done
    rm -f "$line"
  }

  sections=" ${DSQ_BENCH_SECTIONS:-startup tick latency idle memory} "
  for bits in ${DSQ_BENCH_BUILDS:-32 64}; do
  bench="C:\\bench\\$bits"
  programs=("$bench\\DiskSpaceQuery.exe")
  for i in "${!befores[@]}"; do programs+=("$bench\\before$i\\DiskSpaceQuery.exe"); done
  # The loader of the build's own kind, so that the process watched is the program itself.
  loader=$WINE64
  [ "$bits" = 32 ] && loader=$WINE32
  echo "######## The ${bits}-bit build ########"
  echo
  if [[ $sections == *" startup "* ]]; then
  echo "== Start-up ($startup_runs starts of each, in turn) =="
  echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  wine_run 'C:\bench\64\startup_timer.exe' "$startup_runs" "$bench\\plain_window.exe" "$bench\\DiskSpaceQuery.exe" \
    "$bench\\minimal_window.exe"
  echo "Start-up steps inside each program:"
  printf '  plain window: '; step_lines "$startup_runs" "$bench\\plain_window.exe" --steps | step_medians
  printf '  program:      '; step_lines "$startup_runs" "$bench\\startup_steps.exe" | step_medians
  slow_runs=$(( startup_runs < 5 ? startup_runs : 5 ))
  for delay in 0 2000; do
    echo "With the slow drives answering after $delay ms (S: network, T: fixed; $slow_runs starts each):"
    slow "$delay"
    wine_run 'C:\bench\64\startup_timer.exe' "$slow_runs" "${programs[@]}" | grep -v '^Start-up until'
  done
  slow 0
  echo
  fi

  if [[ $sections == *" tick "* ]]; then
  echo "== Monitoring tick =="
  echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  wine_run "$bench\\tick_cost.exe" "$tick_runs"
  for i in "${!befores[@]}"; do
    echo "The same for the program as it was at ${befores[$i]}:"
    wine_run "$bench\\before$i\\tick_cost.exe" "$tick_runs" | grep -E 'One monitoring tick|MonitorTick|floor'
  done
  echo
  fi

  if [[ $sections == *" latency "* ]]; then
  echo "== Input latency: pings every 100 ms with drive S: chosen =="
  echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  for program in "${programs[@]}"; do
    echo "$program:"
    for delay in 0 2000 20000; do
      seconds=$latency_seconds
      [ "$delay" -ge 20000 ] && seconds=$(( 2 * latency_seconds ))
      slow "$delay"
      printf '  S: answering after %5d ms, %3d s:' "$delay" "$seconds"
      wine_run 'C:\bench\64\input_latency.exe' "$program" "$seconds" S
    done
    slow 0
  done
  echo
  fi

  if [[ $sections == *" idle "* ]]; then
  echo "== Idle cost (${idle_seconds} s monitoring, then ${idle_seconds} s stopped) =="
  echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  # utime + stime of a process, all its threads, in clock ticks.
  cpu_ticks() {
    local line rest
    line=$(cat "/proc/$1/stat" 2>/dev/null) || { echo 0; return; }
    rest=${line##*) }
    set -- $rest
    echo $(( ${12} + ${13} ))
  }
  # The Linux processes of this prefix's Windows programs and of its wineserver.
  prefix_processes() {
    local dir pid command
    for dir in /proc/[0-9]*; do
      pid=${dir#/proc/}
      grep -qzx "WINEPREFIX=$WINEPREFIX" "$dir/environ" 2>/dev/null || continue
      command=$(tr '\0' ' ' < "$dir/cmdline" 2>/dev/null) || continue
      case "$command" in
        [A-Za-z]:\\*|*/wineserver*) echo "$pid" ;;
      esac
    done
  }
  wineserver_pid() {
    local pid
    for pid in $(prefix_processes); do
      case "$(tr '\0' ' ' < "/proc/$pid/cmdline")" in */wineserver*) echo "$pid"; return ;; esac
    done
  }
  others_ticks() {
    local total=0 pid
    for pid in $(prefix_processes); do
      [ "$pid" = "$exe_pid" ] || [ "$pid" = "$server_pid" ] || total=$(( total + $(cpu_ticks "$pid") ))
    done
    echo "$total"
  }
  # Time on a CPU of each of the process's threads, in nanoseconds ("tid ns" lines): finer than
  # clock ticks.
  thread_ns() {
    local task
    for task in /proc/"$1"/task/*; do
      [ -r "$task/schedstat" ] && echo "${task##*/} $(cut -d' ' -f1 "$task/schedstat" 2>/dev/null)" || true
    done
  }
  # CPU time of the threads alive at the end of a stretch since its start (THREADS_BEFORE): a thread
  # that ended within the stretch takes its time with it, which utime+stime keeps.
  cpu_ns_since() {
    { printf '%s\n' "$2" end; thread_ns "$1"; } | awk '
      $1 == "end" { now = 1; next }
      !now { start[$1] = $2; next }
      NF == 2 { total += $2 - ($1 in start ? start[$1] : 0) }
      END { printf "%.0f", total }'
  }
  rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
  # Ticks of the program, of wineserver and of the prefix's other programs over one stretch.
  measure_stretch() {
    local name=$1 exe0 server0 others0 ns0 rss0 start end
    rss0=$(rss_kib "$exe_pid")
    exe0=$(cpu_ticks "$exe_pid"); server0=$(cpu_ticks "$server_pid"); others0=$(others_ticks); ns0=$(thread_ns "$exe_pid")
    start=$(date +%s.%N)
    sleep "$idle_seconds"
    end=$(date +%s.%N)
    eval "${name}_wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')"
    eval "${name}_exe=$(( $(cpu_ticks "$exe_pid") - exe0 ))"
    eval "${name}_server=$(( $(cpu_ticks "$server_pid") - server0 ))"
    eval "${name}_others=$(( $(others_ticks) - others0 ))"
    eval "${name}_ns=$(cpu_ns_since "$exe_pid" "$ns0")"
    eval "${name}_rss0=$rss0 ${name}_rss1=$(rss_kib "$exe_pid")"
  }

  # The idle cost of the program EXE: a stretch monitoring, a stretch stopped.
  idle_cost() {
    "$loader" "$1" 2>/dev/null &
    exe_pid=$!
    wine_run 'C:\bench\64\window_tool.exe' wait
    server_pid=$(wineserver_pid)
    sleep 3  # start-up work out of the way
    measure_stretch monitoring
    wine_run 'C:\bench\64\window_tool.exe' stop
    sleep 3
    measure_stretch stopped
    wine_run 'C:\bench\64\window_tool.exe' close || kill "$exe_pid"
    wait "$exe_pid" 2>/dev/null || true
    exe_pid=""

    row() {
      local label=$1 ticks_a=$2 wall_a=$3 ticks_b=$4 wall_b=$5
      awk -v label="$label" -v a="$ticks_a" -v wa="$wall_a" -v b="$ticks_b" -v wb="$wall_b" -v hz="$clock_ticks" \
        'BEGIN { printf "  %-22s %7.2f s CPU (%5.2f%%)    %7.2f s CPU (%5.2f%%)\n", label, a / hz, 100 * a / hz / wa, b / hz, 100 * b / hz / wb }'
    }
    printf '  %-22s %-28s %s\n' "" "monitoring (${monitoring_wall%.*} s)" "stopped (${stopped_wall%.*} s)"
    row "program" "$monitoring_exe" "$monitoring_wall" "$stopped_exe" "$stopped_wall"
    row "wineserver" "$monitoring_server" "$monitoring_wall" "$stopped_server" "$stopped_wall"
    row "other Wine processes" "$monitoring_others" "$monitoring_wall" "$stopped_others" "$stopped_wall"
    awk -v a="$monitoring_exe" -v b="$stopped_exe" -v s="$monitoring_server" -v hz="$clock_ticks" -v w="$monitoring_wall" \
      'BEGIN {
         printf "  program CPU per second of monitoring beyond stopped: %.2f ms (one tick a second)\n", 1000 * (a - b) / hz / w
         printf "  wineserver CPU per second of monitoring: %.2f ms\n", 1000 * s / hz / w
         if (b > 0) printf "  ratio program monitoring/stopped: %.1f\n", a / b
         else printf "  ratio program monitoring/stopped: stopped used no measurable CPU (resolution %.0f ms)\n", 1000 / hz
       }'
    awk -v a="$monitoring_ns" -v b="$stopped_ns" -v wa="$monitoring_wall" -v wb="$stopped_wall" \
      'BEGIN { printf "  program CPU from schedstat (threads alive at the end): %.1f ms monitoring (%.1f ms a second), %.1f ms stopped (%.2f ms a second)\n",
               a / 1e6, a / 1e6 / wa, b / 1e6, b / 1e6 / wb }'
    echo "  program resident memory: ${monitoring_rss0} KiB -> ${monitoring_rss1} KiB while monitoring," \
         "${stopped_rss0} KiB -> ${stopped_rss1} KiB while stopped"
    echo "  (CPU from /proc/<pid>/stat utime+stime, resolution $(( 1000 / clock_ticks )) ms)"
  }
  idle_cost "$bench\\DiskSpaceQuery.exe"
  for i in "${!befores[@]}"; do
    echo "The same for the program as it was at ${befores[$i]}:"
    idle_cost "$bench\\before$i\\DiskSpaceQuery.exe"
  done
  echo
  fi

  [[ $sections == *" memory "* ]] || continue
  echo "== Resident memory after 10 s of monitoring, with 6 and with 26 drives listed ($memory_runs runs of each, in turn) =="
  echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  # Beside the prefix's C:, E:, S:, T: and Z:, fixed disks mapped live on one folder.
  extra_drives=ABDFGHIJKLMNOPQRUVWXY
  mkdir -p "$WINEPREFIX/extra-drive"
  declare -A memory_rss=() memory_threads=()
  for run in $(seq "$memory_runs"); do
    for drives in 6 26; do
      # (Those not mapped now are not removed.)
      wine_run 'C:\bench\64\window_tool.exe' unmap "$extra_drives" >/dev/null 2>&1 || true
      extra=D
      [ "$drives" = 26 ] && extra=$extra_drives
      wine_run 'C:\bench\64\window_tool.exe' map "$extra" "$WINEPREFIX/extra-drive" >/dev/null
      for program in "${programs[@]}"; do
        "$loader" "$program" 2>/dev/null &
        exe_pid=$!
        wine_run 'C:\bench\64\window_tool.exe' wait
        sleep 10
        read -r rss threads < <(awk '/^VmRSS:/ { r = $2 } /^Threads:/ { t = $2 } END { print r, t }' \
          "/proc/$exe_pid/status")
        wine_run 'C:\bench\64\window_tool.exe' close || kill "$exe_pid"
        wait "$exe_pid" 2>/dev/null || true
        exe_pid=""
        memory_rss["$program $drives"]+=" $rss"
        memory_threads["$program $drives"]+=" $threads"
      done
    done
  done
  wine_run 'C:\bench\64\window_tool.exe' unmap "$extra_drives" >/dev/null 2>&1 || true
  median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
  printf '  %-40s %-26s %-26s %s\n' "" "6 drives: VmRSS (threads)" "26 drives: VmRSS (threads)" "26 less 6"
  for program in "${programs[@]}"; do
    six=$(median <<< "${memory_rss["$program 6"]}")
    all=$(median <<< "${memory_rss["$program 26"]}")
    printf '  %-40s %8s KiB (%3s)%10s %8s KiB (%3s)%10s %6s KiB   runs:%s /%s\n' "$program" "$six" \
      "$(median <<< "${memory_threads["$program 6"]}")" "" "$all" "$(median <<< "${memory_threads["$program 26"]}")" "" \
      "$(( ${all%.*} - ${six%.*} ))" "${memory_rss["$program 6"]}" "${memory_rss["$program 26"]}"
  done
  echo "  (VmRSS and Threads of the program's Linux process, medians; Wine's own threads included)"
  echo
  done
  exit 0
fi

# --- outside: build, prefix, display ---
# The builds are quiet unless one fails.
log=$(mktemp "${TMPDIR:-/tmp}/dsq-bench.XXXXXX.log")
build() {
  local preset=$1
  shift
  if ! { [ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset"; } >"$log" 2>&1 ||
     ! cmake --build --preset "$preset" --target "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    exit 1
  fi
}
tools=(DiskSpaceQuery bench_minimal_window bench_plain_window bench_startup_steps bench_startup_timer
       bench_window_tool bench_tick_cost bench_input_latency)
build win64 "${tools[@]}"
build win32 "${tools[@]}"
before=""
if [ ${#befores[@]} -gt 0 ]; then
  before=$(mktemp -d "${TMPDIR:-/tmp}/dsq-bench-before.XXXXXX")
  for i in "${!befores[@]}"; do
    git worktree add --detach "$before/tree$i" "${befores[$i]}" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
    for preset in win32 win64; do
      (cd "$before/tree$i" && cmake --preset "$preset" && cmake --build --preset "$preset" --target DiskSpaceQuery \
        bench_tick_cost) \
        >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
    done
  done
fi
rm -f "$log"
slow_library=$root/build/slow-volumes
tests/slow/build.sh "$slow_library"

prefix=$(mktemp -d "${TMPDIR:-/tmp}/dsq-bench-prefix.XXXXXX")
display_pid=""
cleanup() {
  WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  # Interrupted: xvfb-run leaves its Xvfb behind when killed, so its children go first, by id.
  if [ -n "$display_pid" ] && kill -0 "$display_pid" 2>/dev/null; then
    local child
    for child in $(ps -o pid= --ppid "$display_pid"); do kill "$child" 2>/dev/null || true; done
    kill "$display_pid" 2>/dev/null || true
  fi
  rm -rf "$prefix"
  if [ -n "$before" ]; then
    for i in "${!befores[@]}"; do git worktree remove --force "$before/tree$i" 2>/dev/null || true; done
    rm -rf "$before"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

dsq_wine_prefix "$prefix"
mkdir -p "$prefix/drive_c/bench/32" "$prefix/drive_c/bench/64" "$prefix/removable"
for bits in 32 64; do
  cp "build/win$bits/DiskSpaceQuery.exe" \
    "build/win$bits"/bench/{minimal_window,plain_window,startup_steps,startup_timer,window_tool,tick_cost,input_latency}.exe \
    "$prefix/drive_c/bench/$bits/"
  for i in "${!befores[@]}"; do
    mkdir -p "$prefix/drive_c/bench/$bits/before$i"
    cp "$before/tree$i/build/win$bits/DiskSpaceQuery.exe" "$before/tree$i/build/win$bits/bench/tick_cost.exe" \
      "$prefix/drive_c/bench/$bits/before$i/"
  done
done
# A removable drive with a medium, so that the tick's removable-drive query
# happens; a share and a fixed disk that answer as slowly as a benchmark asks.
ln -s ../removable "$prefix/dosdevices/e:"
mkdir -p "$prefix/slow/share" "$prefix/slow/disk"
printf 'SLOWDISK\n' > "$prefix/slow/disk/.windows-label"
ln -s ../slow/share "$prefix/dosdevices/s:"
ln -s ../slow/disk "$prefix/dosdevices/t:"
printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives]\n"e:"="floppy"\n"s:"="network"\n"t:"="hd"\n' \
  > "$prefix/drive_c/drives.reg"
WINEPREFIX="$prefix" "$WINE64" regedit /S 'C:\drives.reg' >/dev/null 2>&1
WINEPREFIX="$prefix" /usr/lib/wine/wineserver -w
# The wineserver runs before the slow-drive library is preloaded, so it never has it.
WINEPREFIX="$prefix" /usr/lib/wine/wineserver -p
echo 0 > "$prefix/slow-delay"

echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'); $("$WINE64" --version)"
echo "Programs: the 32-bit and 64-bit builds (build/win32, build/win64), run from C:\\bench\\32 and C:\\bench\\64;"
echo "drives C: (fixed), E: (removable), S: (network), T: (fixed), Z: (/); S: and T: as slow as a benchmark asks"
echo
env $(dsq_gbk_locale) WINEPREFIX="$prefix" DSQ_BENCH_IN_DISPLAY=1 DSQ_BENCH_BEFORE="${DSQ_BENCH_BEFORE:-}" \
  DSQ_BENCH_SECTIONS="${DSQ_BENCH_SECTIONS:-}" DSQ_BENCH_BUILDS="${DSQ_BENCH_BUILDS:-}" \
  LD_PRELOAD="$slow_library/\$LIB/slow_volumes.so" DSQ_SLOW_FOLDER="$prefix/slow" \
  DSQ_SLOW_CONTROL="$prefix/slow-delay" DSQ_SLOW_PROCESS=DiskSpaceQuery \
  xvfb-run -a -s "-screen 0 1920x1080x24" "$root/bench/run_wine_benchmarks.sh" "$startup_runs" "$tick_runs" \
  "$idle_seconds" "$latency_seconds" "$memory_runs" &
display_pid=$!
wait "$display_pid"
display_pid=""
echo

echo "== Size and imports of the shipped 32-bit exe =="
bench/exe_size.sh build/win32/DiskSpaceQuery.exe
echo
echo "== Size and imports of the 64-bit exe =="
bench/exe_size.sh build/win64/DiskSpaceQuery.exe
