#!/usr/bin/env bash
# Checks a built exe's PE headers: ASLR, no-execute data, for 64 bits high-
# entropy addresses, a relocation table to move by, the GUI subsystem, stack
# protection linked in, no time stamp (so that builds are reproducible), and
# imports of system DLLs only.
#   check_pe.sh OBJDUMP EXE BITS
set -euo pipefail
objdump=$1 exe=$2 bits=$3
headers=$(TZ=UTC "$objdump" -p "$exe")
sections=$("$objdump" -h "$exe")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

characteristics=$(awk '/^DllCharacteristics/ {print $2}' <<<"$headers")
flags=$((16#$characteristics))
(( flags & 0x40 )) || fail "no DYNAMIC_BASE (ASLR) in DllCharacteristics $characteristics"
(( flags & 0x100 )) || fail "no NX_COMPAT (DEP) in DllCharacteristics $characteristics"
if [ "$bits" = 64 ]; then
  (( flags & 0x20 )) || fail "no HIGH_ENTROPY_VA in DllCharacteristics $characteristics"
fi
grep -q ' \.reloc ' <<<"$sections" || fail "no .reloc section: the image cannot be moved"
grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || fail "not a Windows GUI program"
# The stripped exe keeps no symbols; the stack protector's failure routine
# shows by its message, and it is linked only when code calls it.
grep -qa 'stack smashing detected' "$exe" || fail "no stack protection linked in"
stamp=$(awk '/^Time\/Date/ {$1 = ""; print}' <<<"$headers")
grep -q '1970' <<<"$stamp" || fail "a time stamp in the PE header:$stamp"

# Every import must be a DLL that ships with Windows in its system directory
# (advapi32 gives the stack protector its random guard).
allowed='^(kernel32|user32|gdi32|advapi32|msvcrt)\.dll$'
imports=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$headers")
[ -n "$imports" ] || fail "no imports found"
while read -r dll; do
  [[ "$dll" =~ $allowed ]] || fail "imports $dll, which is not a system DLL"
done <<<"$imports"

echo "$exe: DllCharacteristics $characteristics; imports: $(tr '\n' ' ' <<<"$imports")"
[ "$failures" -eq 0 ]
