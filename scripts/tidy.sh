#!/usr/bin/env bash
# Static analysis of the product code (shell/, monitor/, controls/, platform/)
# with clang-tidy and the checks in .clang-tidy; any finding fails. Each file is
# read with the compile commands of a build that compiles it: the portable code
# and the fake platform with the native build's, the Windows-only files with
# the 64-bit clang build's (mingw-w64 headers, Windows defines). Both builds
# must have been configured (cmake --preset native, cmake --preset win64-clang).
set -euo pipefail
cd "$(dirname "$0")/.."

native=build/native
windows=build/win64-clang
for build in "$native" "$windows"; do
  if [ ! -f "$build/compile_commands.json" ]; then
    echo "tidy: no $build/compile_commands.json; configure that build first" >&2
    exit 2
  fi
done

windows_files=(platform/win32/*.cpp shell/main_win32.cpp shell/out_of_memory.cpp)
portable_files=()
for file in shell/*.cpp monitor/*.cpp controls/*.cpp platform/*.cpp platform/fake/*.cpp; do
  case " ${windows_files[*]} " in *" $file "*) ;; *) portable_files+=("$file") ;; esac
done

# One file a run, two at a time; every run's findings are printed, and any fails the whole.
status=0
printf '%s\n' "${portable_files[@]}" | xargs -P 2 -n 1 clang-tidy --quiet -p "$native" || status=1
printf '%s\n' "${windows_files[@]}" | xargs -P 2 -n 1 clang-tidy --quiet -p "$windows" || status=1
if [ $status -ne 0 ]; then
  echo "FAIL: clang-tidy findings above"
  exit 1
fi
echo "tidy: no findings in ${#portable_files[@]} portable and ${#windows_files[@]} Windows files"
