// SPDX-License-Identifier: MIT
#include "tests/ui/WindowHarness.h"

#include "encoding/VisitorMessage.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/ScopedEnv.h"
#include "ui/shell/ShellFileList.h"
#include "ui/shell/ShellFolderTree.h"
#include "ui/widgets/TwoImageButton.h"

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace mantelix::test {
namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

using MainWindowTest = WindowTest;

TEST_F(MainWindowTest, StartsAsAnUntitledProjectWithEverythingInPlace) {
    TMainForm& w = open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Nordquell Mantelix 1.2 - [Unbenannt.mtx]"));
    EXPECT_EQ(w.programDir(), programDir.path());
    EXPECT_EQ(w.size(), QSize(622, 476));

    struct Texts {
        const char* name;
        const char* text;
        const char* hint;
    };
    for (const Texts& t : std::initializer_list<Texts>{
             {"NewBtn", "&Neu", "Neues Projekt erstellen"},
             {"OpenBtn", "\xC3\x96&ffnen...",
              "Projekt \xC3\xB6"
              "ffnen..."},
             {"SaveBtn", "&Speichern", "Projekt speichern"},
             {"SaveAsBtn", "Speichern &unter...", "Projekt speichern unter..."},
         }) {
        auto* button = control<QToolButton>(t.name);
        EXPECT_EQ(button->text(), QString::fromUtf8(t.text)) << t.name;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(t.hint)) << t.name;
        EXPECT_EQ(button->size(), QSize(121, 25)) << t.name;
    }
    EXPECT_EQ(control<QPushButton>("AddBtn")->text(), QStringLiteral("&Hinzuf\u00fcgen"));
    EXPECT_EQ(control<QPushButton>("DelBtn")->text(), QStringLiteral("&L\u00f6schen"));
    EXPECT_FALSE(control<QPushButton>("DelBtn")->isEnabled());
    EXPECT_TRUE(control<QListWidget>("ImageList")->count() == 0);

    auto* pages = control<QTabWidget>("PageControl2");
    ASSERT_EQ(pages->count(), 3);
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("Dateien hinzuf\u00fcgen"));
    EXPECT_EQ(pages->tabText(1), QStringLiteral("Verschl\u00fcsseln"));
    EXPECT_EQ(pages->tabText(2), QStringLiteral("Entschl\u00fcsseln"));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(pages->tabIcon(i).isNull()) << "tab " << i;

    auto* filter = control<QComboBox>("FilterComboBox1");
    ASSERT_EQ(filter->count(), 2);
    EXPECT_EQ(filter->currentText(), QStringLiteral("HTML-Dateien"));
    EXPECT_EQ(filter->itemText(1), QStringLiteral("Alle Dateien(*.*)"));

    EXPECT_TRUE(control<QCheckBox>("BackupCheck")->isChecked());
    EXPECT_EQ(control<QCheckBox>("BackupCheck")->text(), QStringLiteral("Backup-Dateien erstellen (*.~htm*)"));
    EXPECT_EQ(w.visitorMessage(), kDefaultVisitorMessage);
    EXPECT_EQ(control<QPlainTextEdit>("noscriptED")->size(), QSize(401, 89));
    EXPECT_EQ(control<QPushButton>("wwwBtn")->toolTip(), QStringLiteral("Auf zur Nordquell Homepage..."));
    EXPECT_EQ(w.proStatus(), 0);
}

TEST_F(MainWindowTest, AddCommandAppendsTheSelectedNamesInDisplayOrderAndRemembersTheFolder) {
    TempDir site;
    for (const char* name : {"a.htm", "b.html", "C.HTML", "notes.txt"})
        WriteFileBytes(site.file(name), "<p>x</p>");
    QDir().mkdir(q(site.file("sub")));
    open();

    browse(site.path(), {"a.htm", "b.html", "C.HTML", "sub"});
    auto* list = control<ShellFileList>("JamShellList1");
    EXPECT_FALSE(list->shownNames().contains(QStringLiteral("notes.txt")));

    // Picked in the other order: the list's order counts.
    selectFiles({"b.html", "a.htm"});
    control<QPushButton>("AddBtn")->click();

    auto* lines = control<QListWidget>("ImageList");
    EXPECT_EQ(Lines(*lines), QStringList({q(site.file("a.htm")), q(site.file("b.html"))}));
    EXPECT_EQ(SelectedRows(*lines), std::vector<int>{0});
    EXPECT_TRUE(control<QPushButton>("DelBtn")->isEnabled());
    EXPECT_EQ(Lines(*control<QListWidget>("PrefListBox")).value(0), q(site.path()));

    // The same file twice is listed twice.
    selectFiles({"a.htm"});
    control<QPushButton>("AddBtn")->click();
    EXPECT_EQ(Lines(*lines), QStringList({q(site.file("a.htm")), q(site.file("b.html")), q(site.file("a.htm"))}));
    EXPECT_TRUE(messages.messages.empty());
}

// A folder with pages at two depths, a backup, a temporary file and a file the mask hides.
void makeSubFolder(const TempDir& site) {
    QDir().mkpath(q(site.file("sub/inner")));
    for (const char* name : {"sub/z.htm", "sub/b.htm", "sub/b.~htm", "sub/inner/a.html", "sub/notes.txt",
                             "sub/htm123.tmp", "sub/inner/a.html~"})
        WriteFileBytes(site.file(name), "<p>x</p>");
}

TEST_F(MainWindowTest, AFolderAddsThePagesUnderItThatTheMaskShows) {
    TempDir site;
    WriteFileBytes(site.file("a.htm"), "a");
    makeSubFolder(site);
    open();
    browse(site.path(), {"a.htm", "sub"});
    selectFiles({"a.htm", "sub"});
    control<QPushButton>("AddBtn")->click();
    auto* lines = control<QListWidget>("ImageList");
    // Folders come first in the shell list, and their pages in name order at every depth.
    EXPECT_EQ(Lines(*lines), QStringList({q(site.file("sub/b.htm")), q(site.file("sub/inner/a.html")),
                                          q(site.file("sub/z.htm")), q(site.file("a.htm"))}));
    EXPECT_EQ(Lines(*control<QListWidget>("PrefListBox")).value(0), q(site.path())) << "the tree's folder, as always";

    control<QComboBox>("FilterComboBox1")->setCurrentIndex(1);
    selectFiles({"sub"});
    window().DelallPics();
    control<QPushButton>("AddBtn")->click();
    EXPECT_EQ(Lines(*lines), QStringList({q(site.file("sub/b.htm")), q(site.file("sub/inner/a.html")),
                                          q(site.file("sub/notes.txt")), q(site.file("sub/z.htm"))}))
        << "every file, but never backups or temporary files";
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(MainWindowTest, AFolderLinkAddsNothing) {
    TempDir site;
    TempDir outside;
    WriteFileBytes(outside.file("secret.htm"), "x");
    ASSERT_EQ(::symlink(outside.path().c_str(), site.file("out").c_str()), 0);
    open();
    browse(site.path(), {"out"});
    selectFiles({"out"});
    control<QPushButton>("AddBtn")->click();
    EXPECT_EQ(window().fileList().ItemCount(), 0);
    EXPECT_TRUE(messages.messages.empty());
}

// Root reads every folder: as root, the click is made as an ordinary user (Qt's threads
// run, so no child can take it over), for whom the folder stays shut.
TEST_F(MainWindowTest, AnUnreadableFolderIsReported) {
    TempDir site;
    ASSERT_EQ(::chmod(site.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(site.file("locked").c_str(), 0), 0);
    open();
    browse(site.path(), {"locked"});
    selectFiles({"locked"});
    {
        test::ActingAsOrdinaryUser user;
        ASSERT_TRUE(user.ok());
        control<QPushButton>("AddBtn")->click();
    }
    ::chmod(site.file("locked").c_str(), 0755);
    EXPECT_EQ(messages.errorTexts(),
              std::vector<std::string>{"Konnte den Ordner " + site.file("locked/") + " nicht lesen!"});
}

TEST_F(MainWindowTest, AddWithNoFolderInTheTreeAddsNothingAndKeepsTheFavourites) {
    TempDir site;
    WriteFileBytes(site.file("a.htm"), "a");
    WriteFileBytes(programDir.file("folders.dat"), site.path() + "\r\n");
    open();
    browse(site.path(), {"a.htm"});
    selectFiles({"a.htm"});
    auto* tree = control<ShellFolderTree>("JamShellTree1");
    tree->selectionModel()->clear();
    ASSERT_EQ(tree->selectedFolder(), "");
    control<QPushButton>("AddBtn")->click();
    EXPECT_EQ(window().fileList().ItemCount(), 0);
    EXPECT_EQ(control<QListWidget>("ImageList")->count(), 0);
    EXPECT_EQ(Lines(*control<QListWidget>("PrefListBox")), QStringList({q(site.path())}));
    EXPECT_EQ(ReadFileBytes(programDir.file("folders.dat")), site.path() + "\r\n");
}

// Drops a file manager's list of files onto `target`; the drop action it ends with.
Qt::DropAction dropUrls(QWidget* target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

TEST_F(MainWindowTest, DroppedFilesAndFoldersAreAddedLikeChosenOnes) {
    TempDir site;
    WriteFileBytes(site.file("a.htm"), "a");
    WriteFileBytes(site.file("notes.txt"), "n");
    makeSubFolder(site);
    open();
    auto* lines = control<QListWidget>("ImageList");
    EXPECT_EQ(dropUrls(lines->viewport(), {QUrl::fromLocalFile(q(site.file("notes.txt"))),
                                           QUrl::fromLocalFile(q(site.file("sub"))),
                                           QUrl(QStringLiteral("https://example.org/page.htm")),
                                           QUrl::fromLocalFile(q(site.file("a.htm")))}),
              Qt::CopyAction) << "copied, never moved away from the file manager";
    EXPECT_EQ(Lines(*lines), QStringList({q(site.file("notes.txt")), q(site.file("sub/b.htm")),
                                          q(site.file("sub/inner/a.html")), q(site.file("sub/z.htm")),
                                          q(site.file("a.htm"))}));
    EXPECT_EQ(SelectedRows(*lines), std::vector<int>{0});
    EXPECT_TRUE(control<QPushButton>("DelBtn")->isEnabled());

    // Nothing local in it: refused, nothing added.
    EXPECT_EQ(dropUrls(lines->viewport(), {QUrl(QStringLiteral("https://example.org/"))}), Qt::IgnoreAction);
    EXPECT_EQ(lines->count(), 5);
}

TEST_F(MainWindowTest, AddingWithNothingSelectedStillMovesTheFolderToTheTop) {
    TempDir first;
    TempDir second;
    WriteFileBytes(first.file("a.htm"), "a");
    WriteFileBytes(second.file("b.htm"), "b");
    open();
    addFiles(first.path(), {"a.htm"});
    browse(second.path(), {"b.htm"});
    control<QPushButton>("AddBtn")->click();
    browse(first.path(), {"a.htm"});
    control<ShellFileList>("JamShellList1")->clearSelection();
    control<QPushButton>("AddBtn")->click();

    EXPECT_EQ(Lines(*control<QListWidget>("ImageList")), QStringList({q(first.file("a.htm"))}));
    const QStringList favourites = Lines(*control<QListWidget>("PrefListBox"));
    EXPECT_EQ(favourites.value(0), q(first.path()));
    EXPECT_EQ(favourites.value(1), q(second.path()));
}

TEST_F(MainWindowTest, FilterChoosesBetweenHtmlFilesAndAllFiles) {
    TempDir site;
    for (const char* name : {"index.HTM", "page.html", "style.css", "README"})
        WriteFileBytes(site.file(name), "x");
    open();
    browse(site.path(), {"index.HTM", "page.html"});
    auto* list = control<ShellFileList>("JamShellList1");
    auto* filter = control<QComboBox>("FilterComboBox1");

    filter->setCurrentIndex(1);
    ASSERT_TRUE(WaitFor([&] { return list->shownNames().size() == 4; })) << list->shownNames().join(' ').toStdString();
    EXPECT_TRUE(list->shownNames().contains(QStringLiteral("README"))) << "a name without a dot is a file too";

    filter->setCurrentIndex(0);
    ASSERT_TRUE(WaitFor([&] { return list->shownNames().size() == 2; })) << list->shownNames().join(' ').toStdString();
    EXPECT_FALSE(list->shownNames().contains(QStringLiteral("style.css")));
}

TEST_F(MainWindowTest, DeleteRemovesTheSelectedLinesByButtonDeleteKeyAndEscape) {
    TempDir site;
    for (const char* name : {"1.htm", "2.htm", "3.htm", "4.htm", "5.htm"})
        WriteFileBytes(site.file(name), "x");
    open();
    addFiles(site.path(), {"1.htm", "2.htm", "3.htm", "4.htm", "5.htm"});
    auto* lines = control<QListWidget>("ImageList");
    auto* del = control<QPushButton>("DelBtn");
    ASSERT_EQ(lines->count(), 5);

    lines->clearSelection();
    lines->item(0)->setSelected(true);
    lines->item(2)->setSelected(true);
    del->click();
    EXPECT_EQ(Lines(*lines), QStringList({q(site.file("2.htm")), q(site.file("4.htm")), q(site.file("5.htm"))}));
    EXPECT_EQ(SelectedRows(*lines), std::vector<int>{0}) << "the first line is selected after every refresh";

    // Delete with a shift key held still deletes.
    QTest::keyClick(lines, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(Lines(*lines), QStringList({q(site.file("4.htm")), q(site.file("5.htm"))}));

    // Escape with a modifier is not the cancel key.
    QTest::keyClick(lines, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(lines->count(), 2);
    QTest::keyClick(lines, Qt::Key_Escape);
    EXPECT_EQ(Lines(*lines), QStringList({q(site.file("5.htm"))}));

    // On another page the button cannot be seen, so Escape leaves the list alone.
    control<QTabWidget>("PageControl2")->setCurrentIndex(1);
    QTest::keyClick(&window(), Qt::Key_Escape);
    EXPECT_EQ(lines->count(), 1);
    control<QTabWidget>("PageControl2")->setCurrentIndex(0);

    del->click();
    EXPECT_EQ(lines->count(), 0);
    EXPECT_FALSE(del->isEnabled());
    EXPECT_EQ(window().fileList().ItemCount(), 0);
}

TEST_F(MainWindowTest, FavouritesAreLoadedAtStartAndJumpTheTreeOnDoubleClickOrEnter) {
    TempDir first;
    TempDir second;
    WriteFileBytes(programDir.file("folders.dat"), first.path() + "\r\n" + second.path() + "\r\n");
    open();
    auto* favourites = control<QListWidget>("PrefListBox");
    auto* tree = control<ShellFolderTree>("JamShellTree1");
    ASSERT_EQ(Lines(*favourites), QStringList({q(first.path()), q(second.path())}));
    EXPECT_EQ(tree->selectedFolder(), first.path()) << "the tree starts at the first favourite";

    // A double click without a selected line does nothing.
    favourites->clearSelection();
    favourites->setCurrentRow(-1);
    QTest::mouseDClick(favourites->viewport(), Qt::LeftButton, {}, QPoint(5, 30));
    EXPECT_EQ(tree->selectedFolder(), first.path());

    QTest::mouseClick(favourites->viewport(), Qt::LeftButton, {},
                      favourites->visualItemRect(favourites->item(1)).center());
    QTest::mouseDClick(favourites->viewport(), Qt::LeftButton, {},
                       favourites->visualItemRect(favourites->item(1)).center());
    EXPECT_EQ(tree->selectedFolder(), second.path());

    favourites->setCurrentRow(0);
    QTest::keyClick(favourites, Qt::Key_Return);
    EXPECT_EQ(tree->selectedFolder(), first.path());

    // The current line without its selection is no choice: neither a double click nor Enter jumps.
    favourites->setCurrentRow(1);
    favourites->item(1)->setSelected(false);
    ASSERT_EQ(favourites->currentRow(), 1);
    const QPoint onLine = favourites->visualItemRect(favourites->item(1)).center();
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, onLine, favourites->viewport()->mapToGlobal(onLine),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(favourites->viewport(), &doubleClick);
    EXPECT_EQ(tree->selectedFolder(), first.path());
    QTest::keyClick(favourites, Qt::Key_Return);
    EXPECT_EQ(tree->selectedFolder(), first.path());
}

TEST_F(MainWindowTest, TheAddCommandRewritesFoldersDat) {
    TempDir site;
    TempDir old;
    WriteFileBytes(site.file("a.htm"), "a");
    WriteFileBytes(programDir.file("folders.dat"), old.path() + "\r\n" + site.path() + "\r\n");
    open();
    addFiles(site.path(), {"a.htm"});
    EXPECT_EQ(ReadFileBytes(programDir.file("folders.dat")), site.path() + "\r\n" + old.path() + "\r\n");
    EXPECT_EQ(Lines(*control<QListWidget>("PrefListBox")), QStringList({q(site.path()), q(old.path())}));
}

TEST_F(MainWindowTest, InstalledForEverybodyItKeepsFavouritesAndStartsDialogsInTheUsersFolders) {
    TempDir site;
    TempDir userHome;
    WriteFileBytes(programDir.file("folders.dat"), site.path() + "\r\n");
    if (::geteuid() != 0 || ::chown(programDir.path().c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "only root can give the program's folder to another user";
    ScopedEnv homeEnv("HOME", userHome.path());
    TMainForm& w = open();
    const std::string own = configDir.path() + "mantelix/";
    EXPECT_EQ(w.favouritesFolder(), own);
    EXPECT_EQ(Lines(*control<QListWidget>("PrefListBox")), QStringList({q(site.path())})) << "taken over once";

    TempDir other;
    w.AddToPrefFolders(other.path());
    EXPECT_EQ(ReadFileBytes(own + "folders.dat"), other.path() + "\r\n" + site.path() + "\r\n");
    EXPECT_EQ(ReadFileBytes(programDir.file("folders.dat")), site.path() + "\r\n");

    control<QToolButton>("SaveAsBtn")->click();
    messages.answers = {true};
    control<QToolButton>("OpenBtn")->click();
    EXPECT_EQ(dialogs.savedIn, std::vector<std::string>{userHome.path()});
    EXPECT_EQ(dialogs.openedIn, std::vector<std::string>{userHome.path()});
}

TEST_F(MainWindowTest, ClosingAsksFirstAndCancelKeepsEverything) {
    TempDir site;
    WriteFileBytes(site.file("a.htm"), "a");
    TMainForm& w = open();
    addFiles(site.path(), {"a.htm"});

    messages.answers = {false};
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0],
              (RecordingMessages::Message{RecordingMessages::Kind::Question,
                                          "Hiermit beenden Sie das Programm! Alle nicht gespeicherten Daten gehen "
                                          "verloren!",
                                          "Programm beenden"}));
    EXPECT_EQ(w.fileList().ItemCount(), 1);

    // The exit button asks the same; OK closes.
    messages.answers = {true};
    const QPoint ende = centreOf(control<ImageControl>("EndeBtn"));
    press(ende);
    release(ende);
    EXPECT_EQ(messages.messages.size(), 2u);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(MainWindowTest, WebButtonOpensTheMakersSite) {
    open();
    control<QPushButton>("wwwBtn")->click();
    EXPECT_EQ(desktop.opened, std::vector<std::string>{"https://www.nordquell.de"});
}

TEST_F(MainWindowTest, UntouchedVisitorMessageKeepsItsBytesAndEditedTextGetsCrLf) {
    TMainForm& w = open();
    const std::string odd = "one\ntwo\r\nthree\xA0";
    w.setVisitorMessage(odd);
    EXPECT_EQ(w.visitorMessage(), odd);

    auto* edit = control<QPlainTextEdit>("noscriptED");
    edit->setPlainText(QStringLiteral("Bitte\nJavaScript\u00a0einschalten"));
    EXPECT_EQ(w.visitorMessage(), "Bitte\r\nJavaScript\xC2\xA0"
                                  "einschalten");
}

} // namespace
} // namespace mantelix::test
