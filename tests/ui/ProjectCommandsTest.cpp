// SPDX-License-Identifier: MIT
#include "tests/ui/WindowHarness.h"

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "project/ProjectFile.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <cerrno>
#include <unistd.h>

namespace mantelix::test {
namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

const char* const kLoseUnsaved = "Hiermit gehen alle nicht gespeicherten Informationen verloren.";

class ProjectCommandsTest : public WindowTest {
protected:
    void click(const char* name) { control<QToolButton>(name)->click(); }
    QString title() { return window().windowTitle(); }

    // A project with two files and a message, written by the project file's own writer.
    std::string writeProject(const TempDir& dir, const std::string& name) {
        Project project;
        project.items = {dir.file("eins.htm"), "/elsewhere/zwei.html"};
        project.message = "Gespeicherte Nachricht\r\n";
        RecordingMessages quiet;
        EXPECT_TRUE(SaveFile(dir.file(name), project, quiet));
        return dir.file(name);
    }
};

// `mantelix site.mtx`: the list and the message come up with the window; a project that
// cannot be read gets the open command's message and leaves an untitled window.
TEST_F(ProjectCommandsTest, AProjectNamedOnTheCommandLineIsOpened) {
    TempDir site;
    writeProject(site, "site.mtx");
    WriteFileBytes(site.file("damaged.mtx"), "MantelixWriter 0.9 and then nothing");
    struct Case {
        const char* argument;
        const char* expectedError; // nullptr: loaded
    };
    const Case cases[] = {
        {"site.mtx", nullptr},
        {"./site.mtx", nullptr},
        {"missing.mtx", "Projekt \xC3\xB6"
                        "ffnen: Konnte die Datei missing.mtx nicht \xC3\xB6"
                        "ffnen! (Datei oder Verzeichnis nicht gefunden)"},
        {"damaged.mtx", "Die Datei ist keine g\xC3\xBCltige \"Mantelix 1.1\"-Datei! (damaged.mtx)"},
    };
    const std::string before = CurrentDirectory();
    ASSERT_EQ(::chdir(site.path().c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        messages.messages.clear();
        TMainForm& w = open();
        w.OpenProjectArgument(c.argument);
        EXPECT_TRUE(w.isVisible());
        if (c.expectedError == nullptr) {
            EXPECT_TRUE(messages.messages.empty());
            EXPECT_EQ(w.savedFileName(), site.file("site.mtx")) << "the name is made absolute";
            EXPECT_EQ(title(), QStringLiteral("Nordquell Mantelix 1.2 - [site.mtx]"));
            EXPECT_EQ(w.fileList().Items(), (std::vector<std::string>{site.file("eins.htm"), "/elsewhere/zwei.html"}));
            EXPECT_EQ(w.visitorMessage(), "Gespeicherte Nachricht\r\n");
        } else {
            EXPECT_EQ(messages.errorTexts(), std::vector<std::string>{c.expectedError});
            EXPECT_EQ(w.savedFileName(), "");
            EXPECT_EQ(w.fileList().ItemCount(), 0);
        }
    }
    ASSERT_EQ(::chdir(before.c_str()), 0);
}

TEST_F(ProjectCommandsTest, SaveAsNamesTheProjectAndSaveThenWritesWithoutAsking) {
    TempDir site;
    WriteFileBytes(site.file("a.htm"), "a");
    WriteFileBytes(site.file("b.htm"), "b");
    open();
    addFiles(site.path(), {"a.htm"});

    click("SaveBtn"); // untitled: this is "save as", and the dialog is cancelled
    EXPECT_EQ(dialogs.savedIn, std::vector<std::string>{programDir.path()});
    EXPECT_EQ(title(), QStringLiteral("Nordquell Mantelix 1.2 - [Unbenannt.mtx]"));

    const std::string path = site.file("web.mtx");
    dialogs.saveAnswers = {path};
    click("SaveAsBtn");
    EXPECT_EQ(title(), QStringLiteral("Nordquell Mantelix 1.2 - [web.mtx]"));
    EXPECT_EQ(window().savedFileName(), path);
    ASSERT_TRUE(FileExists(path));
    const std::string first = ReadFileBytes(path);

    addFiles(site.path(), {"b.htm"});
    click("SaveBtn");
    EXPECT_EQ(dialogs.savedIn.size(), 2u) << "a titled project is saved without the dialog";
    EXPECT_GT(ReadFileBytes(path).size(), first.size());
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ProjectCommandsTest, NewAsksFirstAndClearsTheListButNotTheMessage) {
    TempDir site;
    WriteFileBytes(site.file("a.htm"), "a");
    open();
    addFiles(site.path(), {"a.htm"});
    dialogs.saveAnswers = {site.file("p.mtx")};
    click("SaveAsBtn");
    window().setVisitorMessage("Eigene Nachricht\r\n");

    messages.answers = {false};
    click("NewBtn");
    EXPECT_EQ(window().fileList().ItemCount(), 1);
    EXPECT_EQ(title(), QStringLiteral("Nordquell Mantelix 1.2 - [p.mtx]"));

    messages.answers = {true};
    click("NewBtn");
    EXPECT_EQ(window().fileList().ItemCount(), 0);
    EXPECT_EQ(control<QListWidget>("ImageList")->count(), 0);
    EXPECT_FALSE(control<QPushButton>("DelBtn")->isEnabled());
    EXPECT_EQ(title(), QStringLiteral("Nordquell Mantelix 1.2 - [Unbenannt.mtx]"));
    EXPECT_EQ(window().savedFileName(), "");
    EXPECT_EQ(window().visitorMessage(), "Eigene Nachricht\r\n");
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(messages.messages[0],
              (RecordingMessages::Message{RecordingMessages::Kind::Question, kLoseUnsaved, "Datei/Neu"}));
}

TEST_F(ProjectCommandsTest, OpenReplacesTheListAndTheMessageAndNamesTheProject) {
    TempDir store;
    const std::string path = writeProject(store, "alt.mtx");
    open();

    messages.answers = {false};
    click("OpenBtn");
    EXPECT_TRUE(dialogs.openedIn.empty()) << "Cancel at the question shows no dialog";

    messages.answers = {true};
    dialogs.openAnswers = {path};
    click("OpenBtn");
    EXPECT_EQ(dialogs.openedIn, std::vector<std::string>{programDir.path()});
    EXPECT_EQ(messages.messages.back(), (RecordingMessages::Message{RecordingMessages::Kind::Question, kLoseUnsaved,
                                                                    "Datei/\xC3\x96"
                                                                    "ffnen"}));
    auto* lines = control<QListWidget>("ImageList");
    EXPECT_EQ(Lines(*lines), QStringList({q(store.file("eins.htm")), QStringLiteral("/elsewhere/zwei.html")}));
    EXPECT_EQ(SelectedRows(*lines), std::vector<int>{0});
    EXPECT_TRUE(control<QPushButton>("DelBtn")->isEnabled());
    EXPECT_EQ(window().visitorMessage(), "Gespeicherte Nachricht\r\n");
    EXPECT_EQ(control<QPlainTextEdit>("noscriptED")->toPlainText(), QStringLiteral("Gespeicherte Nachricht\n"));
    EXPECT_EQ(title(), QStringLiteral("Nordquell Mantelix 1.2 - [alt.mtx]"));
}

TEST_F(ProjectCommandsTest, AFileThatIsNoProjectChangesNothing) {
    TempDir store;
    const std::string project = writeProject(store, "gut.mtx");
    WriteFileBytes(store.file("falsch.mtx"), "MantelixWriter 0.9 and more bytes");
    open();
    window().OpenFile(project);

    window().OpenFile(store.file("falsch.mtx"));
    EXPECT_EQ(messages.errorTexts(),
              std::vector<std::string>{"Die Datei ist keine g\xC3\xBCltige \"Mantelix 1.1\"-Datei! (falsch.mtx)"});
    EXPECT_EQ(messages.messages.back().caption, "Fehler");
    EXPECT_EQ(window().fileList().ItemCount(), 2);
    EXPECT_EQ(title(), QStringLiteral("Nordquell Mantelix 1.2 - [gut.mtx]"));
}

TEST_F(ProjectCommandsTest, AnIoErrorIsShownByTheDefaultHandlerAndTheWindowGoesOn) {
    TempDir store;
    // Magic, one entry, and a message that claims 50 bytes but has 3.
    const std::string entry = "/web/neu.htm";
    WriteFileBytes(store.file("kurz.mtx"), std::string("MantelixWriter 1.0") + std::string("\x01\0\0\0", 4) +
                                               std::string("\x0C\0\0\0", 4) + entry + std::string("\x32\0\0\0", 4) +
                                               "abc");
    TMainForm& w = open();
    w.OpenFile(writeProject(store, "voll.mtx"));
    ASSERT_EQ(w.fileList().ItemCount(), 2);
    messages.messages.clear();

    w.OpenFile(store.file("kurz.mtx"));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0],
              (RecordingMessages::Message{RecordingMessages::Kind::Error,
                                          "Projekt \xC3\xB6"
                                          "ffnen: Konnte die Datei kurz.mtx nicht lesen! (Die Datei endet fr\xC3\xBC"
                                          "her als erwartet)",
                                          "Mantelix 1.2"}));
    // Whatever the reader got to, the list box shows the list, line for line.
    QStringList items;
    for (const std::string& item : w.fileList().Items())
        items << q(item);
    EXPECT_EQ(Lines(*control<QListWidget>("ImageList")), items);
    EXPECT_EQ(control<QPushButton>("DelBtn")->isEnabled(), w.fileList().ItemCount() > 0);
    EXPECT_EQ(title(), QStringLiteral("Nordquell Mantelix 1.2 - [voll.mtx]")) << "the broken project is not named";
}

TEST_F(ProjectCommandsTest, SaveFailuresLeaveTheTitleAlone) {
    TempDir store;
    open();

    dialogs.saveAnswers = {store.file("missing/p.mtx")};
    click("SaveAsBtn");
    EXPECT_EQ(messages.messages.back(),
              (RecordingMessages::Message{RecordingMessages::Kind::Error,
                                          "Projekt speichern: Konnte die Datei p.mtx nicht erstellen! (Datei oder "
                                          "Verzeichnis nicht gefunden)",
                                          "Fehler"}));

    dialogs.saveAnswers = {store.file("p.mtx")};
    testing::FailNthWrite(1, ENOSPC);
    click("SaveAsBtn");
    testing::ClearWriteFault();
    EXPECT_EQ(messages.messages.back(),
              (RecordingMessages::Message{RecordingMessages::Kind::Error,
                                          "Projekt speichern: Konnte die Datei p.mtx nicht schreiben! (Auf dem "
                                          "Ger\xC3\xA4t ist kein Speicherplatz mehr verf\xC3\xBCgbar)",
                                          "Mantelix 1.2"}));
    EXPECT_EQ(title(), QStringLiteral("Nordquell Mantelix 1.2 - [Unbenannt.mtx]"));
    EXPECT_EQ(window().savedFileName(), "");
}

} // namespace
} // namespace mantelix::test
