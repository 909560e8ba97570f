#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Reads the built manual pages as man shows them: German throughout, umlauts and
# quotation marks whole, a synopsis, and the release's date on every page.
#   check_man_pages.sh RELEASE_DATE PAGE...
set -euo pipefail
date=$1
shift
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for page in "$@"; do
  name=$(basename "$page")
  [ -s "$page" ] || { fail "$name is missing or empty"; continue; }
  shown=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$page" 2>&1 | col -b)
  # A character the locale of the build could not take comes out as "?".
  if lines=$(grep -n '??' <<<"$shown"); then
    fail "$name has characters lost to \"?\":"$'\n'"$lines"
  fi
  grep -q '[äöüÄÖÜß]' <<<"$shown" || fail "$name shows no umlaut at all"
  grep -q '^troff\|^man:' <<<"$shown" && fail "$name: $(grep '^troff\|^man:' <<<"$shown")"
  # The synopsis: its heading, then at least one call of the program.
  synopsis=$(awk '/^[^ ]/ { in_section = ($0 == "ÜBERSICHT") } in_section && /^ / { print }' <<<"$shown")
  program=${name%.1}
  grep -q "^ *$program\( \|$\)" <<<"$synopsis" || fail "$name has no synopsis (ÜBERSICHT) that calls $program"
  # English prose: words no German sentence holds, outside of names such as --files-from.
  if english=$(grep -nwiE '(the|and|of|is|are|you|your|with|to|this|that|which|when|from|into|be)' <<<"$shown" |
    grep -viE '(-|/)(the|and|of|is|are|you|your|with|to|this|that|which|when|from|into|be)\b|\b(the|and|of|is|are|you|your|with|to|this|that|which|when|from|into|be)-'); then
    fail "$name has English prose:"$'\n'"$english"
  fi
  th_date=$(sed -n 's/^\.TH [^ ]* "\{0,1\}1"\{0,1\} "\([^"]*\)".*/\1/p' "$page")
  [ "$th_date" = "$date" ] || fail "$name is dated \"$th_date\", the release \"$date\""
done

[ "$failures" -eq 0 ] || { echo "$failures problem(s) in the manual pages" >&2; exit 1; }
echo "the manual pages read right"
