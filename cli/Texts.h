// SPDX-License-Identifier: MIT
#pragma once

// Every text the command line shows, in one place, so they are read and worded together.
// The run's own texts (a page that cannot be opened, the copy that failed, the final
// message) come from the run, the system's reasons from platform/SystemReason.

#include <cstddef>
#include <string>

namespace mantelix::cli::text {

using std::string;

// --- the help --------------------------------------------------------------------------

// The layout that manual page makers read: sub-headings end in a colon, option texts
// start in one column.
inline constexpr const char* kUsage = R"(Aufruf: mantelix-cli encrypt [OPTIONEN] [--message TEXT | --message-file DATEI] DATEI...
  oder: mantelix-cli encrypt [OPTIONEN] [--message TEXT | --message-file DATEI] --project PROJEKT.mtx
  oder: mantelix-cli decrypt [OPTIONEN] DATEI...
  oder: mantelix-cli decrypt [OPTIONEN] --project PROJEKT.mtx
  oder: mantelix-cli save PROJEKT.mtx [OPTIONEN] [--message TEXT | --message-file DATEI] DATEI...
  oder: mantelix-cli check [OPTIONEN] DATEI...
  oder: mantelix-cli --help | --version

Ersetzt jede DATEI an ihrem Ort: encrypt macht aus einer HTML-Seite eine Seite, deren
Skript sie im Browser wieder schreibt; decrypt gibt die ursprüngliche Seite zurück.
Eine DATEI „-“, allein angegeben, liest die Standardeingabe und schreibt das
Ergebnis auf die Standardausgabe.

Optionen:
  --no-backup            (encrypt, decrypt) keine Sicherung (name.~ext) neben jeder
                         Datei anlegen
  -r, --recursive        ein ORDNER steht für die Seiten darin, nach Namen sortiert
  --ext LISTE            die Seiten in einem ORDNER, mit -r: ohne die Option htm,html,
                         in jeder Schreibung
  --files-from LISTE     die DATEIen (auch) aus der Datei LISTE, eine je Zeile, relativ
                         zum aktuellen Ordner; „-“ liest sie von der Standardeingabe
  -0, --null             in der LISTE von --files-from trennt NUL die Namen, wie bei
                         find -print0 und git ls-files -z
  --output-dir ORDNER    (encrypt, decrypt) die Ergebnisse nach ORDNER schreiben, die
                         Quellen unberührt, ohne Sicherungen; mit -r wird der Baum
                         unter jedem ORDNER gespiegelt und seine übrigen Dateien
                         werden unverändert kopiert
  --backup-dir ORDNER    (encrypt, decrypt) die Sicherungen unter ORDNER ablegen, wie
                         der Baum des ORDNERs sie hat, statt neben den Seiten
  --delete               (mit --output-dir) die Dateien im Ausgabeordner entfernen,
                         zu denen es keine Quelle mehr gibt; nach einem Problem
                         wird nichts entfernt
  --skip-encoded         (encrypt) Seiten, die schon verschlüsselt sind, so lassen
  --in-pieces            (encrypt) den Text jeder Seite von mehreren Skripten schreiben
                         lassen, damit der Anfang großer Seiten (ab etwa 1 MB) so
                         früh erscheint wie ohne Verschlüsselung
  --message TEXT         (encrypt, save) der Text für Besucher ohne JavaScript, samt
                         HTML-Code und ohne angehängten Zeilenumbruch
  --message-file DATEI   (encrypt, save) die Meldung aus den Bytes einer Datei, bis
                         16 MiB
  --project DATEI        (encrypt, decrypt) über die Dateien eines Projekts laufen
                         (.mtx, bis 256 MiB), mit dessen Meldung, wenn keine
                         angegeben ist
  -n, --dry-run          (encrypt, decrypt) nur zeigen, was geschehen würde: je Datei
                         eine Zeile auf der Standardausgabe; auf der Platte ändert
                         sich nichts
  -j, --jobs N           (encrypt, decrypt, check) so viele Seiten zugleich, 1 bis 64
                         (Vorgabe: die Prozessoren, die das Programm nutzen darf,
                         höchstens 8)
  -q, --quiet            (encrypt, decrypt, check) nur Probleme ausgeben
  -v, --verbose          (encrypt, decrypt) mit einer Zusammenfassung auf der
                         Standardfehlerausgabe enden, auch wenn sie kein Terminal ist
                         (auf einem Terminal zeigen Läufe über eine Sekunde ihren
                         Fortschritt)
Der Wert einer Option darf auch nach einem Gleichheitszeichen stehen, dann auch leer:
--message-file=DATEI, --message= (eine leere Meldung).

save schreibt eine Projektdatei mit den DATEIen (als absolute Pfade, Dateien im Ordner
des Projekts mit bloßem Namen) und der Meldung, dem vorgegebenen Text, wenn keine
angegeben ist. Es ersetzt nur eine Projektdatei, nie eine andere Datei.

check sagt für jede DATEI, ob sie eine verschlüsselte Seite ist, und in welcher
Form; mit -q nennt es nur die Dateien, die keine sind.

Ende-Status: 0 alle Dateien erledigt (check: alle sind verschlüsselte Seiten),
1 eine Datei wurde gemeldet, ein ORDNER enthält keine Seite oder eine LISTE oder ein
Projekt nennt keine Datei (check: eine DATEI ist keine verschlüsselte Seite), 2 ein
Fehler im Aufruf oder ein Projekt, das nicht gelesen werden konnte; dann wurde nichts
angefasst. 129, 130, 141 und 143: beendet durch SIGHUP, SIGINT, SIGPIPE oder SIGTERM.
)";

inline string version(const string& number) { return "mantelix-cli " + number; }
inline string simdInUse(const string& targets) { return "SIMD: " + targets; }

// --- the call: what an option takes, and what is wrong with a call ----------------------

inline constexpr const char* kTakesFile = "eine Datei";
inline constexpr const char* kTakesExtensions = "Endungen, durch Kommas getrennt, etwa htm,html,php";
inline constexpr const char* kTakesProject = "eine Projektdatei (.mtx)";
inline constexpr const char* kTakesFolder = "einen Ordner";
inline constexpr const char* kTakesJobs = "eine Zahl von 1 bis 64";
inline constexpr const char* kTakesText = "einen TEXT";

// A refused call: the problem, then where help is.
inline string usageError(const string& problem) {
    return "mantelix-cli: " + problem + "\n„mantelix-cli --help“ zeigt die Hilfe.\n";
}
// A problem found once the run has started.
inline string programProblem(const string& problem) { return "mantelix-cli: " + problem; }

inline string noCommand() { return "kein Befehl angegeben"; }
inline string unknownCommand(const string& command) { return "unbekannter Befehl " + command; }
inline string takesNoMoreArguments(const string& arg, const string& next) {
    return arg + " nimmt keine weiteren Argumente, nicht „" + next + "“";
}
inline string helpStandsAlone(const string& command) {
    return "--help steht allein: mantelix-cli " + command + " --help";
}
inline string jobsNotANumber(const string& given) { return "--jobs verlangt eine Zahl von 1 bis 64, nicht „" + given + "“"; }
inline constexpr const char* kMessageAndMessageFile = "--message und --message-file schließen einander aus";
inline constexpr const char* kExtOnlyForFolders = "--ext gilt nur für Ordner, mit -r";
inline constexpr const char* kQuietAndVerbose = "--quiet und --verbose schließen einander aus";
inline constexpr const char* kNullOnlyWithFilesFrom = "-0, --null gilt nur mit --files-from";
inline constexpr const char* kSaveNeedsProject = "save verlangt eine PROJEKT.mtx";
inline constexpr const char* kStdinOnlyFile =
    "„-“ (die Standardeingabe) darf nur die einzige DATEI von encrypt oder decrypt sein";
inline constexpr const char* kStdinGoesToStdout =
    "„-“ (die Standardeingabe) geht auf die Standardausgabe; dazu gehören weder -r noch --output-dir noch "
    "--dry-run";
inline constexpr const char* kBackupDirOnlyInPlace =
    "--backup-dir gilt nur für Sicherungen am Ort der Seiten, nicht mit --output-dir oder --no-backup";
inline constexpr const char* kStdinHasNoBackup =
    "„-“ (die Standardeingabe) macht keine Sicherung; dazu gehört kein --backup-dir";
inline constexpr const char* kDeleteOnlyWithOutputDir = "--delete gilt nur mit --output-dir";
inline constexpr const char* kProjectTakesNoFile = "--project nimmt die Dateien aus dem Projekt; dazu keine DATEI angeben";
inline string needsAFile(const string& command) { return command + " verlangt mindestens eine DATEI"; }

// The option reader's own.
inline string onlyOnce(const string& option) { return option + " darf nur einmal stehen"; }
inline string noEmptyValue(const string& option, const string& takes) {
    return option + " verlangt " + takes + ", keinen leeren Wert";
}
inline string needsValue(const string& option, const string& takes) {
    return option + " verlangt einen Wert: " + takes;
}
inline string unknownOption(const string& option, const string& command) {
    return "unbekannte Option " + option + " für " + command;
}
inline string takesNoValue(const string& option) { return option + " nimmt keinen Wert"; }

// --- what a call names: folders, lists, the message file, projects ----------------------

inline string folderHasNoPage(const string& folder, const string& masks) {
    return "Der Ordner " + folder + " enthält keine Seite (" + masks + ")!";
}
inline string folderNotReadable(const string& folder) { return "der Ordner " + folder + " ist nicht lesbar"; }
inline string folderHoldsNoPage(const string& folder) { return "der Ordner " + folder + " enthält keine Seite"; }
inline string cannotOpenFolder(const string& folder) { return "Konnte den Ordner " + folder + " nicht öffnen!"; }
inline string folderMoved(const string& folder) {
    return "Der Ordner " + folder +
           " wurde während des Vorgangs umbenannt oder ersetzt; sein Name führt nicht mehr zu dem Ordner, mit dem der "
           "Vorgang arbeitet!";
}
inline string isAFolder(const string& arg) { return arg + " ist ein Ordner; mit -r werden die Seiten darin genommen"; }
inline string cannotMakeFolder(const string& folder, const string& reason) {
    return "Konnte den Ordner " + folder + " nicht anlegen (" + reason + ")";
}
inline string linkLeadsOut(const string& link, const string& folder) {
    return "Die Verknüpfung " + link + " führt aus dem Ordner " + folder + " hinaus und wird nicht verfolgt!";
}

inline string cannotReadList(const string& list) { return "Konnte die Liste " + list + " nicht lesen"; }
inline string listTooLarge(const string& list) { return "die Liste " + list + " ist größer als 256 MiB"; }
inline constexpr const char* kStdinListTooLarge = "die Liste auf der Standardeingabe ist größer als 256 MiB";
inline constexpr const char* kCannotReadStdinList = "Konnte die Liste nicht von der Standardeingabe lesen";
inline string listNamesNoFile(const string& list) { return "Die Liste " + list + " nennt keine Datei!"; }

inline string messageFileNotRegular(const string& path) {
    return "die Meldungsdatei " + path + " ist keine gewöhnliche Datei";
}
inline string cannotReadMessageFile(const string& path, const string& reason) {
    return "Konnte die Meldungsdatei " + path + " nicht lesen (" + reason + ")";
}
inline string messageFileTooLarge(const string& path) {
    return "die Meldungsdatei " + path + " ist größer als 16 MiB";
}
inline string messageFileChanged(const string& path) {
    return "die Meldungsdatei " + path + " hat sich beim Lesen verändert";
}

inline string projectNotRegular(const string& path) { return "das Projekt " + path + " ist keine gewöhnliche Datei"; }
inline string projectTooLarge(const string& path) { return "das Projekt " + path + " ist größer als 256 MiB"; }
inline string projectNameWithoutMtx(const string& path) {
    return "der Projektname " + path + " endet nicht auf .mtx (fehlt der Projektname?)";
}
inline string projectIsAFile(const string& path) { return "das Projekt " + path + " ist auch eine der Dateien"; }
inline string notAProjectKept(const string& path) {
    return path + " gibt es schon, und es ist keine Projektdatei; es bleibt, wie es ist";
}
inline string projectNamesNoFile(const string& project) { return "Das Projekt " + project + " nennt keine Datei!"; }

inline constexpr const char* kExtensionsWanted = "--ext verlangt Endungen, durch Kommas getrennt, etwa htm,html,php";

// --- the output folder and the backup folder --------------------------------------------

inline constexpr const char* kOutputFolder = "der Ausgabeordner ";
inline constexpr const char* kBackupFolder = "der Ordner für die Sicherungen ";
inline constexpr const char* kTheOutputFolder = "den Ausgabeordner ";
inline constexpr const char* kTheBackupFolder = "den Ordner für die Sicherungen ";
inline constexpr const char* kInSourceFolder = " liegt im Quellordner ";
inline constexpr const char* kInOutputFolder = " liegt im Ausgabeordner ";
inline constexpr const char* kInBackupFolder = " liegt im Ordner für die Sicherungen ";
inline string outputNotAFolder(const string& folder) { return "der Ausgabeordner " + folder + " ist kein Ordner"; }
inline string backupNotAFolder(const string& folder) {
    return "der Ordner für die Sicherungen " + folder + " ist kein Ordner";
}
inline string cannotOpenNamed(const string& what) { return "Konnte " + what + " nicht öffnen"; }
inline string cannotOpenNamed(const string& what, const string& reason) {
    return "Konnte " + what + " nicht öffnen (" + reason + ")";
}
inline string sourceLiesIn(const string& source, const string& where, const string& folder) {
    return "die Quelle " + source + where + folder;
}
inline string twoFilesToOne(const string& target) { return "zwei Dateien würden nach " + target + " geschrieben"; }
inline string cannotOpenTarget(const string& folder, const string& reason) {
    return "Konnte den Zielordner " + folder + " nicht öffnen (" + reason + ")";
}
inline string targetInUse(const string& folder) {
    return "Der Zielordner " + folder + " wird gerade von einem anderen Vorgang beschrieben";
}
inline string cannotFlushFolder(const string& folder, const string& reason) {
    return "Konnte den Ordner " + folder + " nicht auf die Platte schreiben! (" + reason + ")";
}
inline string cannotOpenFile(const string& path) { return "Konnte die Datei " + path + " nicht öffnen!"; }
inline string cannotCreateFile(const string& path) { return "Konnte die Datei " + path + " nicht erstellen!"; }
inline string cannotDeleteFile(const string& path) { return "Konnte die Datei " + path + " nicht löschen!"; }
inline string linkInTarget(const string& path) {
    return "Auf dem Weg zu " + path +
           " steht eine Verknüpfung oder eine Datei, wo ein Ordner stehen muss; dorthin wird nichts geschrieben!";
}
inline constexpr const char* kDeleteAfterStop = "--delete: Der Vorgang wurde abgebrochen; es wird nichts entfernt";
inline constexpr const char* kDeleteAfterProblems = "--delete: Es wurden Probleme gemeldet; es wird nichts entfernt";
inline string removed(const string& file) { return "Entfernt: " + file; }
inline string notCopied(int backups, int leftovers, int versionControl, int special, int deleted) {
    return "Nicht in den Zielordner kopiert: " + std::to_string(backups) + " Sicherungen, " +
           std::to_string(leftovers) + " Reste eines Laufs, " + std::to_string(versionControl) +
           " Ordner der Versionsverwaltung, " + std::to_string(special) + " besondere Dateien; " +
           std::to_string(deleted) + " Dateien entfernt";
}

// --- files with more than one name ------------------------------------------------------

inline string anotherNameOf(const string& page, const string& first) {
    return "Die Datei " + page + " ist ein weiterer Name der Datei " + first + " und wird nur unter jenem bearbeitet.";
}
inline string namesOutsideTheRun(const string& page) {
    return "Die Datei " + page +
           " hat weitere Namen außerhalb des Vorgangs; sie bekommt eine neue Datei, jene behalten den bisherigen "
           "Inhalt.";
}

// --- check ------------------------------------------------------------------------------

inline string checkEncoded(const string& file, const string& form) { return file + ": verschlüsselt (" + form + ")"; }
inline string checkNotReadable(const string& file, const string& reason) {
    return file + ": nicht lesbar (" + reason + ")";
}
inline string checkNotEncoded(const string& file, const string& why) { return file + ": nicht verschlüsselt: " + why; }
inline string checkFolderNotReadable(const string& folder) { return folder + ": nicht lesbar"; }
inline string checkFolderHoldsNoPage(const string& folder) { return folder + ": enthält keine Seite"; }
inline string wouldPublishBackup(const string& file) { return file + ": würde das Original veröffentlichen (Sicherung)"; }
inline string wouldPublishLeftover(const string& file) {
    return file + ": würde das Original veröffentlichen (Rest eines Laufs)";
}
// The form of an encoded page: its text and what stands in front of its frame.
inline constexpr const char* kFormBom = "BOM";
inline constexpr const char* kFormDeclaration = "Deklaration";
inline string formCharset(const string& charset) { return "charset " + charset; }
inline string formText(const string& charset) { return "Text in " + charset + "; "; }
inline constexpr const char* kFormUtf8 = "UTF-8-Text; ";
inline constexpr const char* kFormBytes = "einzelne Bytes; ";
inline constexpr const char* kFormNothingInFront = "nichts davor";
inline constexpr const char* kFormInFront = "davor: ";
inline string formEnds(const string& where) { return "; endet " + where; }
inline string formInPieces(std::size_t pieces) { return "; in " + std::to_string(pieces) + " Stücken"; }

// --- the dry run ------------------------------------------------------------------------

inline string encryptedOrDecrypted(bool decrypt) { return decrypt ? "entschlüsselt" : "verschlüsselt"; }
inline string wouldCopy(const string& source, const string& target) {
    return source + ": würde unverändert nach " + target + " kopiert";
}
inline string wouldRefuse(const string& file, const string& why) { return file + ": würde abgelehnt: " + why; }
inline string fileInUse(const string& file) {
    return "Die Datei " + file + " wird gerade von einem anderen Vorgang bearbeitet und wurde übersprungen!";
}
inline string notAnEncodedFile(const string& file) { return "Die Datei " + file + " ist keine verschlüsselte HTML-Datei!"; }
inline string would(const string& file) { return file + ": würde "; }
inline string copiedAlreadyEncoded(const string& target) {
    return "unverändert nach " + target + " kopiert (schon verschlüsselt)";
}
inline constexpr const char* kSkippedAlreadyEncoded = "übersprungen (schon verschlüsselt)";
inline string toTarget(const string& target) { return " nach " + target; }
inline string withBackup(const string& backup) { return ", Sicherung: " + backup; }

// --- the filter (standard input to standard output) -------------------------------------

inline constexpr const char* kStdinTooLarge = "die Standardeingabe ist größer als 1 GiB";
inline constexpr const char* kCannotReadStdin = "Fehler beim Lesen der Standardeingabe!";
inline constexpr const char* kStdinNotEncoded = "Die Standardeingabe ist keine verschlüsselte HTML-Datei!";
inline constexpr const char* kCannotWriteStdout = "Fehler beim Schreiben der Standardausgabe!";
inline string copyFailed(bool decrypt) {
    return decrypt ? "Fehler beim Kopieren der entschlüsselten Datei!" : "Fehler beim Kopieren der verschlüsselten Datei!";
}

// --- a run's progress and summary -------------------------------------------------------

inline string progress(int done, int total, const string& bytes, const string& rate) {
    return std::to_string(done) + "/" + std::to_string(total) + " Seiten, " + bytes + ", " + rate + "/s";
}
inline string summary(int done, int skipped, int reported, const string& bytes, const string& seconds) {
    return std::to_string(done) + (done == 1 ? " Seite" : " Seiten") + " erledigt, " + std::to_string(skipped) +
           " übersprungen, " + std::to_string(reported) + " gemeldet; " + bytes + " in " + seconds + " s";
}

inline constexpr const char* kOutOfMemory = "mantelix-cli: Nicht genug Arbeitsspeicher, der Vorgang wurde abgebrochen!\n";

} // namespace mantelix::cli::text
