// SPDX-License-Identifier: MIT
#include "tests/ui/WindowHarness.h"

#include "encoding/PageEncoder.h"
#include "platform/FileSystem.h"
#include "ui/widgets/TwoImageButton.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTabWidget>

namespace mantelix::test {
namespace {

class RunTest : public WindowTest {
protected:
    void clickGo(const char* name, int page) {
        control<QTabWidget>("PageControl2")->setCurrentIndex(page);
        const QPoint on = centreOf(control<ImageControl>(name));
        press(on);
        release(on);
    }
};

TEST_F(RunTest, GoEncryptsTheListWithTheTypedMessageAndReportsEachFailure) {
    TempDir site;
    WriteFileBytes(site.file("a.htm"), "<p>Hallo</p>");
    WriteFileBytes(site.file("b.htm"), "gone");
    WriteFileBytes(site.file("c.htm"), "<b>c</b>");
    open();
    addFiles(site.path(), {"a.htm", "b.htm", "c.htm"});
    DeleteFile(site.file("b.htm"));
    control<QPlainTextEdit>("noscriptED")->setPlainText(QStringLiteral("Bitte JavaScript einschalten.\n"));

    clickGo("GoBtn1", 1);

    // The run's text in front, then the reason in brackets as the command line gives it.
    EXPECT_EQ(messages.messages, (std::vector<RecordingMessages::Message>{{RecordingMessages::Kind::Error,
                                                                           "Konnte die Datei " + site.file("b.htm") +
                                                                               " nicht \xC3\xB6"
                                                                               "ffnen! (Datei oder Verzeichnis nicht "
                                                                               "gefunden)",
                                                                           ""},
                                                                          {RecordingMessages::Kind::Information,
                                                                           "Fertig: Verschl\xC3\xBCsselung beendet.",
                                                                           "Vorgang abgeschlossen"}}));
    const std::string message = "Bitte JavaScript einschalten.\r\n";
    EXPECT_EQ(ReadFileBytes(site.file("a.htm")), EncodePage("<p>Hallo</p>", message));
    EXPECT_EQ(ReadFileBytes(site.file("c.htm")), EncodePage("<b>c</b>", message));
    EXPECT_EQ(ReadFileBytes(site.file("a.~htm")), "<p>Hallo</p>");
    EXPECT_EQ(window().proStatus(), 0) << "the panel goes back to empty after the run";
    EXPECT_EQ(window().fileList().ItemCount(), 3) << "a run leaves the list as it was";
}

TEST_F(RunTest, AFullDiskIsShownWithTheReasonAndThePageItHappenedTo) {
    TempDir site;
    WriteFileBytes(site.file("a.htm"), "<p>Hallo</p>");
    open();
    addFiles(site.path(), {"a.htm"});
    control<QCheckBox>("BackupCheck")->setChecked(false);

    testing::FailNthWrite(1, ENOSPC);
    clickGo("GoBtn1", 1);
    testing::ClearWriteFault();

    ASSERT_EQ(messages.errorTexts().size(), 1u);
    // The copy's text names no file: the box names the page below it.
    EXPECT_EQ(messages.errorTexts()[0], "Fehler beim Kopieren der verschl\xC3\xBCsselten Datei! (Auf dem Ger\xC3\xA4t ist "
                                        "kein Speicherplatz mehr verf\xC3\xBCgbar)\nSeite: " +
                                            site.file("a.htm"));
    EXPECT_EQ(ReadFileBytes(site.file("a.htm")), "<p>Hallo</p>");
}

TEST_F(RunTest, ProgressPanelShowsTheShareOfFilesDoneWhileTheRunGoes) {
    TempDir site;
    for (const char* name : {"1.htm", "2.htm", "3.htm", "4.htm"})
        WriteFileBytes(site.file(name), "x");
    open();
    addFiles(site.path(), {"1.htm", "2.htm", "3.htm", "4.htm"});
    DeleteFile(site.file("2.htm"));
    DeleteFile(site.file("4.htm"));
    std::vector<int> progress;
    messages.seen = [&] { progress.push_back(window().proStatus()); };

    clickGo("GoBtn1", 1);

    EXPECT_EQ(messages.errorTexts().size(), 2u);
    // The failures of files 2 and 4 come when 1 and 3 of the 4 are done; the end at 100 %.
    EXPECT_EQ(progress, (std::vector<int>{25, 75, 100}));
    EXPECT_EQ(window().proStatus(), 0);
}

TEST_F(RunTest, DecryptButtonGivesThePagesBackAndNoBackupWhenUnchecked) {
    TempDir site;
    WriteFileBytes(site.file("index.html"), "<html>Seite</html>\r\n");
    open();
    addFiles(site.path(), {"index.html"});
    control<QCheckBox>("BackupCheck")->setChecked(false);

    clickGo("GoBtn1", 1);
    EXPECT_NE(ReadFileBytes(site.file("index.html")), "<html>Seite</html>\r\n");
    clickGo("GoBtn2", 2);
    EXPECT_EQ(ReadFileBytes(site.file("index.html")), "<html>Seite</html>\r\n");
    EXPECT_EQ(ListFolder(site.path()), "index.html");
    EXPECT_EQ(messages.errorTexts(), std::vector<std::string>{});
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(messages.messages[1].text, "Fertig: Entschl\xC3\xBCsselung beendet.");
}

TEST_F(RunTest, TheBackupBoxIsOneSettingShownOnBothPages) {
    TempDir site;
    WriteFileBytes(site.file("index.html"), "<html>Seite</html>\r\n");
    open();
    addFiles(site.path(), {"index.html"});
    auto* onEncrypt = control<QCheckBox>("BackupCheck");
    auto* onDecrypt = control<QCheckBox>("BackupCheck2");
    EXPECT_TRUE(control<QWidget>("TabSheet3")->isAncestorOf(onDecrypt));
    EXPECT_EQ(onDecrypt->text(), onEncrypt->text());
    EXPECT_TRUE(onDecrypt->isChecked());

    control<QTabWidget>("PageControl2")->setCurrentIndex(2);
    onDecrypt->click();
    EXPECT_FALSE(onEncrypt->isChecked());
    clickGo("GoBtn1", 1);
    EXPECT_EQ(ListFolder(site.path()), "index.html") << "no backup once unchecked on either page";

    onEncrypt->click();
    EXPECT_TRUE(onDecrypt->isChecked());
    clickGo("GoBtn2", 2);
    EXPECT_EQ(ReadFileBytes(site.file("index.html")), "<html>Seite</html>\r\n");
    EXPECT_EQ(ListFolder(site.path()), "index.html index.~html") << "decryption keeps the encoded page";
    EXPECT_EQ(messages.errorTexts(), std::vector<std::string>{});
}

} // namespace
} // namespace mantelix::test
