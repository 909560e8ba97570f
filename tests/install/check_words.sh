#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The German texts outside the window read as one: one word for each thing, German
# quotation marks, and the software centre's German as complete as its English.
#   check_words.sh METAINFO SOURCE...
# A SOURCE is a manual page (NAME.1, read as man shows it), a program (its --help) or a
# catalogue of German texts (a header: its string literals).
set -uo pipefail
# check_text runs at the end of pipelines and must count its failures here.
shopt -s lastpipe
metainfo=$1
shift
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Words a reader meets for the wrong thing, with the one to use.
check_text() { # NAME, text on standard input
  local name=$1 text
  text=$(cat)
  local -a rules=(
    'zur Zeit|zurzeit'
    'Nachricht|Meldung (the text for visitors without JavaScript, as the window names it)'
    '\bBackups?\b|Sicherung (the backup files; the window keeps its own captions)'
    '\b[Oo]ffsets?\b|Stelle'
    'Auszeichnung|HTML-Code (an Auszeichnung is an award)'
    '"[^"]*[[:alpha:]][^"]*"|„…“'
  )
  local rule pattern use hits
  for rule in "${rules[@]}"; do
    pattern=${rule%%|*} use=${rule#*|}
    if hits=$(grep -nP -- "$pattern" <<<"$text"); then
      fail "$name: write $use:"$'\n'"$hits"
    fi
  done
}

for source in "$@"; do
  if [[ $source == *.1 ]]; then
    MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$source" 2>&1 | col -b | check_text "$(basename "$source")"
  elif [[ $source == *.h ]]; then
    # The texts of a catalogue: its string literals (the help is read from the program).
    grep -oP '(?<![R\w])"(?:[^"\\\n]|\\.)*"' "$source" | sed 's/^"//; s/"$//' | check_text "$(basename "$source")"
  elif [ -x "$source" ]; then
    "$source" --help 2>&1 | check_text "$(basename "$source") --help"
  else
    check_text "$(basename "$source")" <"$source"
  fi
done

# The software centre's texts: every English paragraph, summary and caption has its German
# one, and the German reads by the same rules.
count() { grep -c -- "$1" "$metainfo"; }
[ "$(count '<p>')" = "$(count '<p xml:lang="de">')" ] || fail "metainfo: $(count '<p>') paragraphs, $(count '<p xml:lang="de">') in German"
[ "$(count '<summary>')" = "$(count '<summary xml:lang="de">')" ] || fail "metainfo: a summary without its German"
[ "$(count '<caption>')" = "$(count '<caption xml:lang="de">')" ] || fail "metainfo: a caption without its German"
awk '/xml:lang="de"/ { german = 1 } german { print } /<\/(p|summary|caption)>/ { german = 0 }' "$metainfo" |
  sed 's/<[^>]*>//g' | check_text "metainfo (German)"

[ "$failures" -eq 0 ] || { echo "$failures problem(s) in the words" >&2; exit 1; }
echo "the words are German and one for each thing"
