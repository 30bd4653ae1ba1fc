#!/usr/bin/env bash
# Runs a Windows program under Wine in a throwaway prefix and passes on its
# exit code (wine64 hands a 32-bit program to 32-bit Wine). Used as the
# emulator of both Windows builds' tests.
set -euo pipefail
source "$(dirname "$0")/wine-env.sh"
prefix=$(mktemp -d "${TMPDIR:-/tmp}/dsq-prefix.XXXXXX")
trap 'WINEPREFIX="$prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$prefix"' EXIT
dsq_wine_prefix "$prefix"
set +e
WINEPREFIX="$prefix" "$WINE64" "$@"
status=$?
set -e
exit $status
