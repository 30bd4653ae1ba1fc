#!/usr/bin/env bash
# Builds the slow-drive library (slow_volumes.c) for both kinds of Wine
# process, 64-bit and 32-bit, into OUT/lib/x86_64-linux-gnu and
# OUT/lib/i386-linux-gnu, so that LD_PRELOAD='OUT/$LIB/slow_volumes.so' gives
# each process its own. The 32-bit one only where its compiler is installed.
# Safe to run from several tests at once; builds only what is out of date.
#
#   tests/slow/build.sh OUT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1
mkdir -p "$out/lib/x86_64-linux-gnu" "$out/lib/i386-linux-gnu"
(
  flock 9
  for target in x86_64-linux-gnu:cc i386-linux-gnu:i686-linux-gnu-gcc; do
    folder=${target%%:*} compiler=${target#*:}
    library=$out/lib/$folder/slow_volumes.so
    command -v "$compiler" >/dev/null || continue
    if [ ! -f "$library" ] || [ "$here/slow_volumes.c" -nt "$library" ]; then
      "$compiler" -shared -fPIC -O2 -Wall -Wextra -Werror -o "$library.new" "$here/slow_volumes.c" -ldl
      mv "$library.new" "$library"
    fi
  done
) 9>"$out/build.lock"
