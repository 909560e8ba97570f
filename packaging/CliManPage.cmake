# SPDX-License-Identifier: MIT
# Finishes the page help2man wrote from `mantelix-cli --help` (in a UTF-8 locale, so the
# help's umlauts and quotation marks arrive whole):
#   cmake -DPAGE=file.1 -DDATE=release-date -P CliManPage.cmake
# help2man names the sections it writes itself in the build machine's language and finds
# the synopsis only behind an English "Usage:"; the date is the release's, as on the
# window's page, not the month of the build.
file(READ "${PAGE}" text)

# The forms of the call ("Aufruf: ...", then "oder: ..." lines) become the synopsis.
string(REGEX MATCH "\n\\.SH DESCRIPTION\nAufruf: ([^\n]*)\n\\.IP\n((oder: [^\n]*\n)*)" forms "${text}")
if(NOT forms)
  message(FATAL_ERROR "${PAGE}: the help does not start with \"Aufruf:\" and its forms")
endif()
set(synopsis "${CMAKE_MATCH_1}\n${CMAKE_MATCH_2}")
string(REGEX REPLACE "(^|\n)oder: " "\\1" synopsis "${synopsis}")
string(REGEX REPLACE "(^|\n)mantelix\\\\-cli" "\\1\\\\fBmantelix\\\\-cli\\\\fR" synopsis "${synopsis}")
string(REGEX REPLACE "\n$" "" synopsis "${synopsis}")
string(REPLACE "\n" "\n.br\n" synopsis "${synopsis}")
string(REPLACE "${forms}" "\n.SH \\(:UBERSICHT\n${synopsis}\n.SH BESCHREIBUNG\n" text "${text}")
string(REPLACE "\n.SH BESCHREIBUNG\n.PP\n" "\n.SH BESCHREIBUNG\n" text "${text}")

foreach(pair "NAME=BEZEICHNUNG" "DESCRIPTION=BESCHREIBUNG" "OPTIONS=OPTIONEN" "AUTHOR=AUTOR"
             "REPORTING BUGS=FEHLER MELDEN" "SEE ALSO=SIEHE AUCH")
  string(REPLACE "=" ";" names "${pair}")
  list(GET names 0 english)
  list(GET names 1 german)
  string(REPLACE "\n.SH ${english}\n" "\n.SH ${german}\n" text "${text}")
  string(REPLACE "\n.SH \"${english}\"\n" "\n.SH \"${german}\"\n" text "${text}")
endforeach()
# The page's header: its date and the kind of page.
string(REGEX REPLACE "\n\\.TH ([^ ]+) \"1\" \"[^\"]*\" " "\n.TH \\1 \"1\" \"${DATE}\" " text "${text}")
string(REPLACE "\"User Commands\"" "\"Benutzerbefehle\"" text "${text}")
string(REPLACE "\n.SS \"Optionen:\"\n" "\n.SH OPTIONEN\n" text "${text}")

# Written as groff's own names, so the page reads right wherever it is formatted, with or
# without a converter in front.
foreach(pair "ä=\\(:a" "ö=\\(:o" "ü=\\(:u" "Ä=\\(:A" "Ö=\\(:O" "Ü=\\(:U" "ß=\\(ss" "„=\\(Bq" "“=\\(lq"
             "”=\\(rq" "‚=\\(bq" "‘=\\(oq" "’=\\(cq" "–=\\(en" "—=\\(em" "…=\\[u2026]" "×=\\(mu" "é=\\('e")
  string(FIND "${pair}" "=" at)
  string(SUBSTRING "${pair}" 0 ${at} character)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${pair}" ${at} -1 name)
  string(REPLACE "${character}" "${name}" text "${text}")
endforeach()
string(REGEX MATCH "[^\t\n -~]+" other "${text}")
if(other)
  message(FATAL_ERROR "${PAGE}: no groff name for \"${other}\": add it to CliManPage.cmake")
endif()
file(WRITE "${PAGE}" "${text}")
