#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window's command line: --version and --help answer on the terminal with neither a
# display nor a window; an unknown option is refused before the window opens.
#   check_arguments.sh PROGRAM VERSION
set -uo pipefail
program=$1 version=$2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
# Qt makes a runtime folder where the session has none; this one goes with the test.
runtime=$(mktemp -d "${TMPDIR:-/tmp}/mantelix-runtime-XXXXXX")
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime

out=$("$program" --version) || fail "--version ended with $?"
[ "$out" = "mantelix $version" ] || fail "--version said: $out"
out=$("$program" --help) || fail "--help ended with $?"
grep -q '^Aufruf: mantelix \[PROJEKT.mtx\]' <<<"$out" || fail "--help said: $out"
out=$(QT_QPA_PLATFORM=offscreen timeout 20 "$program" --bogus 2>&1)
rc=$?
[ "$rc" -eq 2 ] || fail "--bogus ended with $rc"
grep -q 'unbekannte Option --bogus ' <<<"$out" || fail "--bogus said: $out"

[ "$failures" -eq 0 ] || exit 1
echo "the command line answers without a window"
