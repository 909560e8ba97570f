// SPDX-License-Identifier: MIT
#pragma once

// The window's and the about box's own texts, in one place so that they can be read
// together. Plain UTF-8. The captions of the window's controls are fixed as they are;
// the texts of the window's own making say "Sicherung" for a backup file, „…“ for a
// quotation and "zurzeit", as the command line does. The reasons of failures come from
// the runs and the project file, which the command line shares; what --help prints is
// in ProgramArguments.cpp.

#include <string>
#include <string_view>

namespace mantelix::texts {

// --- the toolbar ------------------------------------------------------------------------
inline constexpr std::string_view kNew = "&Neu";
inline constexpr std::string_view kNewHint = "Neues Projekt erstellen";
inline constexpr std::string_view kOpen = "Ö&ffnen...";
inline constexpr std::string_view kOpenHint = "Projekt öffnen...";
inline constexpr std::string_view kSave = "&Speichern";
inline constexpr std::string_view kSaveHint = "Projekt speichern";
inline constexpr std::string_view kSaveAs = "Speichern &unter...";
inline constexpr std::string_view kSaveAsHint = "Projekt speichern unter...";
inline constexpr std::string_view kToolbarName = "Projekt";

// --- the pages --------------------------------------------------------------------------
inline constexpr std::string_view kAddPage = "Dateien hinzufügen";
inline constexpr std::string_view kEncryptPage = "Verschlüsseln";
inline constexpr std::string_view kDecryptPage = "Entschlüsseln";
inline constexpr std::string_view kPagesName = "Seiten";

// "Dateien hinzufügen"
inline constexpr std::string_view kAddHeading =
    "Dateien und Verzeichnisse hinzufügen - Dateien markieren und auf \"Hinzufügen\" klicken";
inline constexpr std::string_view kFavourites = "Lieblings Ordner:";
inline constexpr std::string_view kFolderTreeName = "Ordner";
inline constexpr std::string_view kFolderTreeHint = "Der Ordner, dessen Dateien rechts daneben stehen";
inline constexpr std::string_view kShellListName = "Dateien im Ordner";
inline constexpr std::string_view kShellListHint = "Markierte Dateien kommen mit „Hinzufügen“ in die Dateiliste";
inline constexpr std::string_view kTreeListDivider = "Trenner zwischen Ordnern und Dateien im Ordner";
inline constexpr std::string_view kListDivider = "Trenner über der Dateiliste";
inline constexpr std::string_view kAdd = "&Hinzufügen";
inline constexpr std::string_view kDelete = "&Löschen";
inline constexpr std::string_view kFilterName = "Dateityp";
inline constexpr std::string_view kHtmlFiles = "HTML-Dateien";
inline constexpr std::string_view kAllFiles = "Alle Dateien(*.*)";
inline constexpr std::string_view kFileListName = "Dateiliste";
inline constexpr std::string_view kFileListHint = "Die Dateien, die „Go!“ verschlüsselt oder entschlüsselt";

// "Verschlüsseln" and "Entschlüsseln"
inline constexpr std::string_view kEncryptHeading =
    "HTML-Dateien verschlüsseln - Einstellungen überprüfen und auf Go! klicken";
inline constexpr std::string_view kEncryptPanel = "HTML-Dateien verschlüsseln...";
inline constexpr std::string_view kDecryptHeading =
    "HTML-Dateien entschlüsseln - Auf Go! klicken um die Entschlüsselung zu starten.";
inline constexpr std::string_view kDecryptPanel = "HTML-Dateien entschlüsseln...";
inline constexpr std::string_view kBackup = "Backup-Dateien erstellen (*.~htm*)";
inline constexpr std::string_view kBackupHint = "Vor dem Überschreiben eine Sicherung jeder Datei neben ihr ablegen";
inline constexpr std::string_view kGo = "Go!";
inline constexpr std::string_view kEncryptHint = "HTML-Dateien verschlüsseln";
inline constexpr std::string_view kEncryptName = "Go! – HTML-Dateien verschlüsseln";
inline constexpr std::string_view kDecryptHint = "HTML-Dateien entschlüsseln";
inline constexpr std::string_view kDecryptName = "Go! – HTML-Dateien entschlüsseln";
inline constexpr std::string_view kMessageLabel = "Meldung für Besucher, die kein JavaScript aktiviert haben:";

// --- the bottom row and the status bar ----------------------------------------------------
inline constexpr std::string_view kWebHint = "Auf zur Nordquell Homepage...";
inline constexpr std::string_view kUeber = "Ueber";
inline constexpr std::string_view kUeberName = "Über";
inline constexpr std::string_view kUeberHint = "Informationen über das Programm";
inline constexpr std::string_view kEnde = "Ende";
inline constexpr std::string_view kEndeHint = "Hiermit verlassen Sie das Programm";
inline constexpr std::string_view kStatusBarName = "Statusleiste";
inline constexpr std::string_view kProgressName = "Fortschritt";
inline constexpr std::string_view kSizeGripName = "Fenstergröße ändern";

// --- questions ----------------------------------------------------------------------------
inline constexpr std::string_view kQuit =
    "Hiermit beenden Sie das Programm! Alle nicht gespeicherten Daten gehen verloren!";
inline constexpr std::string_view kQuitCaption = "Programm beenden";
inline constexpr std::string_view kLoseUnsaved = "Hiermit gehen alle nicht gespeicherten Informationen verloren.";
inline constexpr std::string_view kNewCaption = "Datei/Neu";
inline constexpr std::string_view kOpenCaption = "Datei/Öffnen";

// --- the open and save dialogs ------------------------------------------------------------
inline constexpr std::string_view kProjectFilter = "Mantelix Dateien (*.mtx)";

// --- the about box ------------------------------------------------------------------------
inline constexpr std::string_view kAboutCaption = "Info";
inline constexpr std::string_view kCopyright = "Copyright © XXXX Nordquell Software";
inline constexpr std::string_view kComments = "Macht den Quelltext Ihrer HTML-Seiten für neugierige Blicke unlesbar.";
inline constexpr std::string_view kMaker = "Nordquell Software";
inline constexpr std::string_view kMakerLine = "Kleine Werkzeuge für Webautoren";
inline constexpr std::string_view kContact =
    "Fragen, Wünsche und Fehlerberichte senden Sie uns bitte über unsere Homepage. Dort finden Sie auch neue "
    "Versionen von Mantelix und weitere Werkzeuge für Ihre Website.";

// --- program start ------------------------------------------------------------------------
inline constexpr std::string_view kNoDisplay =
    "mantelix: Kein Bildschirm (weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt), das Fenster kann hier nicht "
    "starten.\nDieselbe Arbeit macht mantelix-cli auf der Kommandozeile: mantelix-cli --help\n";

inline std::string NoWindowForProject(const std::string& project) {
    return "Konnte kein Fenster für das Projekt " + project + " öffnen!";
}

} // namespace mantelix::texts
