// SPDX-License-Identifier: MIT
#include "tests/cli/CliHarness.h"
#include "run/EncryptionRun.h"
#include "encoding/PageEncoder.h"
#include "encoding/VisitorMessage.h"
#include "project/ProjectFile.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace mantelix {
namespace {

using test::ListFolder;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

using test::CliResult;
using test::CliTest;

TEST_F(CliTest, EncryptWithTheDefaultMessageAndBackups) {
    WriteFileBytes(dir.file("a.htm"), "<p>a</p>");
    const CliResult r = run({"encrypt", "a.htm"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Fertig: Verschl\xC3\xBCsselung beendet.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFileBytes(dir.file("a.htm")), EncodePage("<p>a</p>", kDefaultVisitorMessage));
    EXPECT_EQ(ReadFileBytes(dir.file("a.~htm")), "<p>a</p>");
}

TEST_F(CliTest, MessageOptionsTakeTheBytesExactly) {
    WriteFileBytes(dir.file("a.htm"), "a");
    WriteFileBytes(dir.file("b.htm"), "b");
    WriteFileBytes(dir.file("msg.txt"), "Zeile 1\r\nZeile 2\n");
    EXPECT_EQ(run({"encrypt", "--no-backup", "--message", "Bitte <b>JS</b>", "a.htm"}).status, 0);
    EXPECT_EQ(run({"encrypt", "--no-backup", "--message-file", "msg.txt", "b.htm"}).status, 0);
    EXPECT_EQ(ReadFileBytes(dir.file("a.htm")), EncodePage("a", "Bitte <b>JS</b>"));
    EXPECT_EQ(ReadFileBytes(dir.file("b.htm")), EncodePage("b", "Zeile 1\r\nZeile 2\n"));
    EXPECT_EQ(ListFolder(dir.path()), "a.htm b.htm msg.txt");
}

TEST_F(CliTest, ReportedFilesGiveStatusOneAndLinesOnStandardError) {
    WriteFileBytes(dir.file("ok.htm"), "x");
    const CliResult r = run({"encrypt", "--no-backup", "gone.htm", "ok.htm"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Konnte die Datei gone.htm nicht \xC3\xB6" "ffnen! (Datei oder Verzeichnis nicht gefunden)\n");
    EXPECT_EQ(r.out, "Fertig: Verschl\xC3\xBCsselung beendet.\n");
}

TEST_F(CliTest, DecryptRoundTrip) {
    WriteFileBytes(dir.file("a.htm"), "<p>\xC3\xA4</p>");
    ASSERT_EQ(run({"encrypt", "--no-backup", "a.htm"}).status, 0);
    const CliResult r = run({"decrypt", "a.htm"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Fertig: Entschl\xC3\xBCsselung beendet.\n");
    EXPECT_EQ(ReadFileBytes(dir.file("a.htm")), "<p>\xC3\xA4</p>");
    EXPECT_EQ(ReadFileBytes(dir.file("a.~htm")), EncodePage("<p>\xC3\xA4</p>", kDefaultVisitorMessage));
}

TEST_F(CliTest, HelpAndDoubleDash) {
    const CliResult help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("mantelix-cli encrypt"), std::string::npos);
    WriteFileBytes(dir.file("-dash.htm"), "d");
    EXPECT_EQ(run({"encrypt", "--no-backup", "--", "-dash.htm"}).status, 0);
    EXPECT_EQ(ReadFileBytes(dir.file("-dash.htm")), EncodePage("d", kDefaultVisitorMessage));
}

std::string le32(std::uint32_t n) {
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((n >> (8 * i)) & 0xFF);
    return bytes;
}

std::string lenString(std::string_view s) {
    return le32(static_cast<std::uint32_t>(s.size())) + std::string(s);
}

Project openProject(const std::string& path) {
    test::RecordingMessages messages;
    std::optional<Project> p = OpenFile(path, messages);
    EXPECT_TRUE(p) << path;
    return p.value_or(Project{});
}

TEST_F(CliTest, SaveWritesAProjectOfAbsolutePathsAndTheMessage) {
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
    const CliResult r = run({"save", "p.mtx", "--message", "Bitte JS", "a.htm", "sub/b.htm", "/srv/c.htm"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFileBytes(dir.file("p.mtx")), std::string(kProjectMagic) + le32(3) + lenString("a.htm") +
                                                    lenString(dir.file("sub/b.htm")) + lenString("/srv/c.htm") +
                                                    lenString("Bitte JS"));

    ASSERT_EQ(run({"save", "q.mtx", "a.htm"}).status, 0);
    EXPECT_EQ(openProject(dir.file("q.mtx")).message, std::string(kDefaultVisitorMessage));
    WriteFileBytes(dir.file("msg.txt"), "aus\r\nDatei");
    ASSERT_EQ(run({"save", "--message-file", "msg.txt", "r.mtx", "a.htm"}).status, 0);
    EXPECT_EQ(openProject(dir.file("r.mtx")).message, "aus\r\nDatei");
}

TEST_F(CliTest, EncryptAndDecryptAProject) {
    WriteFileBytes(dir.file("a.htm"), "<p>a</p>");
    WriteFileBytes(dir.file("b.htm"), "<p>b</p>");
    ASSERT_EQ(run({"save", "p.mtx", "--message", "Projekttext", "a.htm", "b.htm"}).status, 0);

    CliResult r = run({"encrypt", "--no-backup", "--project", "p.mtx"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Fertig: Verschl\xC3\xBCsselung beendet.\n");
    EXPECT_EQ(ReadFileBytes(dir.file("a.htm")), EncodePage("<p>a</p>", "Projekttext"));
    EXPECT_EQ(ReadFileBytes(dir.file("b.htm")), EncodePage("<p>b</p>", "Projekttext"));

    r = run({"decrypt", "--project", "p.mtx"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadFileBytes(dir.file("a.htm")), "<p>a</p>");
    EXPECT_EQ(ReadFileBytes(dir.file("a.~htm")), EncodePage("<p>a</p>", "Projekttext"));

    // A message on the command line wins over the project's.
    EXPECT_EQ(run({"encrypt", "--no-backup", "--message", "Eigener", "--project", "p.mtx"}).status, 0);
    EXPECT_EQ(ReadFileBytes(dir.file("b.htm")), EncodePage("<p>b</p>", "Eigener"));
}

TEST_F(CliTest, ProjectMovedElsewhereAndProjectWithoutMessage) {
    TempDir other;
    WriteFileBytes(other.file("a.htm"), "x");
    // Bare name, no message field: the file lies beside the project, the default text applies.
    WriteFileBytes(other.file("p.mtx"), std::string(kProjectMagic) + le32(1) + lenString("a.htm"));
    const CliResult r = run({"encrypt", "--no-backup", "--project", other.file("p.mtx")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(other.file("a.htm")), EncodePage("x", kDefaultVisitorMessage));
}

TEST_F(CliTest, UnreadableProjectsGiveStatusTwoAndTouchNothing) {
    WriteFileBytes(dir.file("a.htm"), "a");
    const std::string header = std::string(kProjectMagic) + le32(1) + lenString("a.htm");
    const std::string wrongMagic = "Die Datei ist keine g\xC3\xBCltige \"Mantelix 1.1\"-Datei! (p.mtx)\n";
    const std::string damaged = "Projekt \303\266ffnen: Die Datei p.mtx ist besch\303\244digt!\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"missing", "",
         "Projekt \303\266ffnen: Konnte die Datei p.mtx nicht \303\266ffnen! (Datei oder Verzeichnis nicht gefunden)\n"},
        {"wrong magic", "<html>not a project</html>", wrongMagic},
        {"count past the end", std::string(kProjectMagic) + le32(5) + lenString("a.htm"), damaged},
        {"message cut short", header + le32(9) + "abc",
         "Projekt \303\266ffnen: Konnte die Datei p.mtx nicht lesen! (Die Datei endet fr\303\274her als erwartet)\n"},
    };
    for (const Case& c : cases) {
        if (c.bytes.empty())
            ::unlink(dir.file("p.mtx").c_str());
        else
            WriteFileBytes(dir.file("p.mtx"), c.bytes);
        for (const char* command : {"encrypt", "decrypt"}) {
            const CliResult r = run({command, "--project", "p.mtx"});
            EXPECT_EQ(r.status, 2) << c.name << " " << command;
            EXPECT_EQ(r.err, c.err) << c.name << " " << command;
            EXPECT_EQ(r.out, "") << c.name << " " << command;
        }
    }
    EXPECT_EQ(ReadFileBytes(dir.file("a.htm")), "a");
    EXPECT_EQ(ListFolder(dir.path()), "a.htm p.mtx");
}

TEST_F(CliTest, SaveThatCannotCreateIsReported) {
    const CliResult r = run({"save", "missing/p.mtx", "a.htm"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Projekt speichern: Konnte die Datei p.mtx nicht erstellen! (Datei oder Verzeichnis nicht gefunden)\n");
    EXPECT_EQ(ListFolder(dir.path()), "");
}

TEST_F(CliTest, SaveOnAFullDiskNamesTheProjectAndTheReasonAndKeepsTheOldOne) {
    WriteFileBytes(dir.file("a.htm"), "a");
    const std::string old = std::string(kProjectMagic) + le32(0);
    WriteFileBytes(dir.file("p.mtx"), old);
    testing::FailNthWrite(1, ENOSPC);
    const CliResult r = run({"save", "p.mtx", "a.htm"});
    testing::ClearWriteFault();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Projekt speichern: Konnte die Datei p.mtx nicht schreiben! (Auf dem Ger\303\244t ist kein "
                     "Speicherplatz mehr verf\303\274gbar)\n");
    EXPECT_EQ(ReadFileBytes(dir.file("p.mtx")), old);
    EXPECT_EQ(ListFolder(dir.path()), "a.htm p.mtx");
}

TEST_F(CliTest, HelpNamesTheProjectForms) {
    const CliResult help = run({"--help"});
    EXPECT_NE(help.out.find("mantelix-cli save PROJEKT.mtx"), std::string::npos);
    EXPECT_NE(help.out.find("--project PROJEKT.mtx"), std::string::npos);
}

// Pages the version before the comment in front of an XHTML document type wrote (a
// document type of some 850 bytes, then the encoding, within the first kilobyte), kept
// as it wrote them: check takes them and decrypt gives back their sources byte for byte.
TEST_F(CliTest, PagesOfTheVersionBeforeTheXhtmlCommentStillDecode) {
    const std::string fixtures = MANTELIX_SOURCE_DIR "/tests/fixtures/earlier/";
    const std::vector<std::string> names = {"xhtml-utf8-undeclared", "xhtml-windows-1252-undeclared",
                                            "xhtml-latin1-declared"};
    std::vector<std::string> files;
    for (const std::string& name : names) {
        WriteFileBytes(dir.file(name + ".html"), ReadFileBytes(fixtures + name + ".encoded.html"));
        files.push_back(name + ".html");
    }
    std::vector<std::string> check = {"check"};
    check.insert(check.end(), files.begin(), files.end());
    const CliResult checked = run(check);
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    std::vector<std::string> decrypt = {"decrypt", "--no-backup"};
    decrypt.insert(decrypt.end(), files.begin(), files.end());
    const CliResult decrypted = run(decrypt);
    EXPECT_EQ(decrypted.status, 0) << decrypted.err;
    for (const std::string& name : names)
        EXPECT_EQ(ReadFileBytes(dir.file(name + ".html")), ReadFileBytes(fixtures + name + ".html")) << name;
}

} // namespace
} // namespace mantelix
