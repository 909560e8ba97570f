# SPDX-License-Identifier: MIT
# help2man names the sections it writes itself (the name, the description) in the language
# of the build machine's locale, and a machine without a German one would leave them
# English on a German page. Run as: cmake -DPAGE=file.1 -P GermanHeadings.cmake
file(READ "${PAGE}" text)
foreach(pair "NAME=BEZEICHNUNG" "SYNOPSIS=\\(:UBERSICHT" "DESCRIPTION=BESCHREIBUNG" "OPTIONS=OPTIONEN"
             "AUTHOR=AUTOR" "REPORTING BUGS=FEHLER MELDEN" "SEE ALSO=SIEHE AUCH")
  string(REPLACE "=" ";" names "${pair}")
  list(GET names 0 english)
  list(GET names 1 german)
  string(REPLACE "\n.SH ${english}\n" "\n.SH ${german}\n" text "${text}")
  string(REPLACE "\n.SH \"${english}\"\n" "\n.SH \"${german}\"\n" text "${text}")
endforeach()
# The page's header: the kind of page, and the month help2man dates it with.
string(REPLACE "\"User Commands\"" "\"Benutzerbefehle\"" text "${text}")
foreach(pair "January=Januar" "February=Februar" "March=M\\(:arz" "May=Mai" "June=Juni" "July=Juli"
             "October=Oktober" "December=Dezember")
  string(REPLACE "=" ";" names "${pair}")
  list(GET names 0 english)
  list(GET names 1 german)
  string(REPLACE "\"${english} 2" "\"${german} 2" text "${text}")
endforeach()
file(WRITE "${PAGE}" "${text}")
