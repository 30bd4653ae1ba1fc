#!/usr/bin/env bash
# The format check: every line of C++ changed since the style was written down
# in .clang-format must be laid out as clang-format lays it out. Lines older
# than that stay as they were written; a line touched later is held to it.
set -euo pipefail
cd "$(dirname "$0")/.."
# The last commit before the style was written down.
base=552a15cdd59650c90bafef0f619b827c4c07920d
if ! git cat-file -e "$base^{commit}" 2>/dev/null; then
  echo "format check: this clone lacks commit $base; clone with its history" >&2
  exit 1
fi
report=$(git clang-format --diff --extensions cpp,h "$base" 2>&1)
case "$report" in
  *"did not modify any files"* | *"no modified files to format"*)
    echo "format: every line changed since ${base:0:7} is as clang-format lays it out"
    exit 0 ;;
esac
printf '%s\n' "$report"
echo "FAIL: the lines above are not formatted; 'git clang-format ${base:0:7}' formats them"
exit 1
