#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The completion in a bash that has bash-completion loaded, as a terminal would call it:
# a line is cut into words at blanks and at "=", as readline does.
#   check_completion.sh COMPLETION_SCRIPT
set -uo pipefail
script=$(realpath "$1")
loader=/usr/share/bash-completion/bash_completion
[ -r "$loader" ] || { echo "FAIL: bash-completion is not installed (scripts/setup installs it)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/mantelix-completion-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch a.htm b.HTML c.Htm d.php notes.txt site.mtx
mkdir sub
failures=0

# What the completion offers for LINE (the cursor at its end), sorted, one blank apart.
offered() {
  bash --norc --noprofile -c '
    source "$1" && source "$2" || exit 1
    line=$3
    words=()
    for token in $line; do
      while [[ $token == *=* ]]; do
        words+=("${token%%=*}" "=")
        token=${token#*=}
      done
      [[ $token ]] && words+=("$token")
    done
    [[ $line == *" " ]] && words+=("")
    COMP_WORDS=("${words[@]}"); COMP_CWORD=$((${#words[@]} - 1))
    COMP_LINE=$line; COMP_POINT=${#line}
    _mantelix_cli
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$loader" "$script" "$1" | sed 's/ $//'
}

while IFS='|' read -r line expected; do
  [ -z "$line" ] && continue
  got=$(offered "$line")
  [ "$got" = "$expected" ] || { echo "FAIL: \"$line\" offered \"$got\", not \"$expected\"" >&2; failures=$((failures + 1)); }
done <<'CASES'
mantelix-cli en|encrypt
mantelix-cli decrypt --no|--no-backup
mantelix-cli encrypt |a.htm b.HTML c.Htm sub
mantelix-cli check c|c.Htm
mantelix-cli check --j|--jobs
mantelix-cli encrypt --ext php |d.php sub
mantelix-cli encrypt --ext=php,HTM -r |a.htm c.Htm d.php sub
mantelix-cli encrypt --project |site.mtx sub
mantelix-cli encrypt --project=|site.mtx sub
mantelix-cli decrypt --project=s|site.mtx sub
mantelix-cli encrypt --message-file=n|notes.txt
mantelix-cli encrypt --message-file |a.htm b.HTML c.Htm d.php notes.txt site.mtx sub
mantelix-cli check --files-from=|a.htm b.HTML c.Htm d.php notes.txt site.mtx sub
mantelix-cli encrypt --output-dir=|sub
mantelix-cli decrypt --backup-dir |sub
mantelix-cli encrypt --message=|
mantelix-cli encrypt --jobs=|
mantelix-cli save |site.mtx sub
mantelix-cli save p.mtx --message-file=|a.htm b.HTML c.Htm d.php notes.txt site.mtx sub
CASES

[ "$failures" -eq 0 ] || { echo "$failures completion(s) wrong" >&2; exit 1; }
echo "the completion offers what each place takes"
