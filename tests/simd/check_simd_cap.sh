#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: check_simd_cap.sh PATH-TO-mantelix-cli PATH-TO-encoding_tests
set -uo pipefail
cli=$1
tests=$2
failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}

# Best first: the line --version shows for each value, and the kernel target it names.
levels=("avx512-vbmi2|AVX-512 VBMI2|AVX3_DL" "avx512|AVX-512|AVX3" "avx2|AVX2|AVX2" "sse4|SSE4|SSE4"
  "ssse3|SSSE3|SSSE3" "scalar|skalar (ohne Vektorbefehle)|SCALAR")

# Where a line stands in the list, or nothing.
rank() {
  local i
  for i in "${!levels[@]}"; do
    IFS='|' read -r _ shown _ <<<"${levels[$i]}"
    [ "$shown" = "$1" ] && echo "$i" && return
  done
}

best=$(env -u MANTELIX_SIMD "$cli" --version | sed -n 's/^SIMD: //p')
best_rank=$(rank "$best")
[ -n "$best_rank" ] || fail "--version names no known instruction set: '$best'"

for i in "${!levels[@]}"; do
  IFS='|' read -r cap shown target <<<"${levels[$i]}"
  for spelling in "$cap" "${cap^^}"; do
    out=$(MANTELIX_SIMD=$spelling "$cli" --version 2>&1)
    line=$(sed -n 's/^SIMD: //p' <<<"$out")
    # The cap or, where the processor stops lower, the best it has.
    want=$shown
    [ "$best_rank" -gt "$i" ] && want=$best
    [ "$line" = "$want" ] || fail "MANTELIX_SIMD=$spelling: '$line' instead of '$want'"
    [ "$(wc -l <<<"$out")" -eq 2 ] || fail "MANTELIX_SIMD=$spelling: more than two lines: $out"
  done
  # The kernel tests reach nothing above the cap.
  listed=$(MANTELIX_SIMD=$cap "$tests" --gtest_list_tests --gtest_filter='Targets/EscapeKernel.*' | sed -n 's/.*GetParam() = "\(.*\)"/\1/p' | sort -u)
  for j in "${!levels[@]}"; do
    IFS='|' read -r _ _ above <<<"${levels[$j]}"
    if [ "$j" -lt "$i" ] && grep -qx "$above" <<<"$listed"; then
      fail "MANTELIX_SIMD=$cap: the tests still run on $above"
    fi
  done
  grep -qx SCALAR <<<"$listed" || fail "MANTELIX_SIMD=$cap: the tests no longer run the plain C++ target"
  # And the kernels run where the tests say, whatever asked Highway for its targets before.
  if ! report=$(MANTELIX_SIMD=$cap "$tests" --gtest_filter='SimdTargets.*' 2>&1); then
    fail "MANTELIX_SIMD=$cap: a kernel ran on another instruction set: $(grep -A3 Failure <<<"$report")"
  fi
done

# An unknown value is named and left out.
out=$(MANTELIX_SIMD=avx-2 "$cli" --version 2>&1 >/dev/null)
[[ $out == *"Unbekannter Wert avx-2 in MANTELIX_SIMD"* ]] || fail "unknown value not named: $out"
line=$(MANTELIX_SIMD=avx-2 "$cli" --version 2>/dev/null | sed -n 's/^SIMD: //p')
[ "$line" = "$best" ] || fail "an unknown value changed the instruction set: $line"

exit $failed
