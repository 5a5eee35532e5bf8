#!/usr/bin/env bash
# The placement the x87 kernel's precision switch depends on, checked on
# built machine code (an object file or a linked program) with GNU objdump.
# Every fldcw of the in-register step loads one of two control words from
# the step's slots: the 53-bit word (control53) or the 64-bit word
# (control64), at the offsets the compiler gave them, read from the object of
# kernel/x87_places.cpp (its lines for the header x87_places.h). Each
# function that holds such sites must have them all in one 4 KiB page, with address bits
# a4 ^ a5 ^ a11 equal to 0 at every 53-bit site and 1 at every 64-bit site,
# so that the processor's prediction of the loaded word never mixes the two.
# In an object file the addresses are offsets in their section; the section
# must then be aligned to at least 4096 bytes, so that the link keeps every
# offset modulo 4096.
#
# Usage: x87_placement_check.sh OBJDUMP BINARY X87_PLACES_OBJECT
set -euo pipefail
objdump=$1
binary=$2
places=$3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

slotOffset() {
  local offset
  offset=$(grep -a -o "#define X87_SLOT_$1 \"[0-9]*(%\[s\])\"" "$places" | grep -o '"[0-9]*' | tr -d '"')
  [[ -n $offset ]] || fail "no '#define X87_SLOT_$1 \"N(%[s])\"' in $places"
  echo "$offset"
}
offset53=$(slotOffset control53)
offset64=$(slotOffset control64)
"$objdump" --version | grep -q "GNU objdump" || fail "$objdump is not GNU objdump"

# One line per fldcw: section, function, address, operand.
sites=$("$objdump" -d --no-show-raw-insn "$binary" | awk '
  /^Disassembly of section / { section = $4; sub(/:$/, "", section) }
  /^[0-9a-f]+ <.*>:$/ { symbol = $2; gsub(/^<|>:$/, "", symbol) }
  $2 == "fldcw" { address = $1; sub(/:$/, "", address); print section, symbol, address, $3 }')

declare -A kindOf=([$(printf '0x%x' "$offset53")]=53 [$(printf '0x%x' "$offset64")]=64)
declare -A pageOf count53 count64 sections
checked=0
while read -r section function address operand; do
  [[ -n ${section:-} ]] || continue
  displacement=${operand%%(*}
  base=${operand#*(}
  # The slots are reached through a register that holds their address; a
  # stack slot is another fldcw (the kernel's control word set per run).
  [[ $base != %rsp\) && -n ${kindOf[$displacement]:-} ]] || continue
  kind=${kindOf[$displacement]}
  a=$((16#$address))
  page=$((a >> 12))
  if [[ -z ${pageOf[$function]:-} ]]; then
    pageOf[$function]=$page
    count53[$function]=0
    count64[$function]=0
  elif ((pageOf[$function] != page)); then
    fail "$function: the fldcw at 0x$address is in page 0x$(printf %x "$page"), the first site in page 0x$(printf %x "${pageOf[$function]}")"
  fi
  bit=$((((a >> 4) ^ (a >> 5) ^ (a >> 11)) & 1))
  want=$((kind == 53 ? 0 : 1))
  ((bit == want)) ||
    fail "$function: the fldcw of the $kind-bit word at 0x$address ($section) has a4^a5^a11 = $bit, not $want"
  if ((kind == 53)); then
    count53[$function]=$((count53[$function] + 1))
  else
    count64[$function]=$((count64[$function] + 1))
  fi
  checked=$((checked + 1))
  sections[$section]=1
done <<<"$sites"

((checked > 0)) || fail "no fldcw of the slots at offsets $offset53 and $offset64 in $binary"
# The counts, by function, are what bench/README.md quotes.
demangled() { c++filt "$1" 2>/dev/null || echo "$1"; }
for function in "${!pageOf[@]}"; do
  ((count53[$function] > 0 && count64[$function] > 0)) ||
    fail "$(demangled "$function"): ${count53[$function]} sites of the 53-bit word and ${count64[$function]} of the 64-bit word"
  echo "$(demangled "$function"): ${count53[$function]} sites of the 53-bit word, ${count64[$function]} of the 64-bit word, all in page 0x$(printf %x "${pageOf[$function]}")"
done

# An object's addresses are section offsets: the link keeps them modulo 4096
# only in a section aligned to 4096 or more.
header=$("$objdump" -f "$binary")
if [[ $header == *HAS_RELOC* && $header != *EXEC_P* && $header != *DYNAMIC* ]]; then
  headers=$("$objdump" -h "$binary")
  for section in "${!sections[@]}"; do
    alignment=$(awk -v name="$section" '$2 == name { sub(/^2\*\*/, "", $7); print $7 }' <<<"$headers")
    [[ -n $alignment ]] || fail "no section $section in $binary"
    ((alignment >= 12)) || fail "section $section is aligned to 2**$alignment only: the link may move the sites"
    echo "section $section aligned to 2**$alignment: its offsets are the addresses modulo 4096"
  done
fi
echo "OK: $checked fldcw sites in ${#pageOf[@]} functions of $binary"
