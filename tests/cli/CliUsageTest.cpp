// SPDX-License-Identifier: MIT
#include "project/ProjectFile.h"
#include "tests/cli/CliHarness.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace mantelix {
namespace {

using test::CliResult;
using test::CliTest;
using test::TempDir;
using test::WriteFileBytes;

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    std::string reason; // a part of the error that tells this case from the others
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name << ":";
    for (const std::string& a : c.args)
        *os << " " << a;
}

std::string le32(std::uint32_t n) {
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((n >> (8 * i)) & 0xFF);
    return bytes;
}

void makeSparse(const std::string& path, std::string_view start, std::uint64_t size) {
    WriteFileBytes(path, start);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

// A folder with pages, a site, a project, a FIFO and inputs just over their limits.
class CliUsageTest : public CliTest, public ::testing::WithParamInterface<UsageCase> {
protected:
    void SetUp() override {
        CliTest::SetUp();
        WriteFileBytes(dir.file("a.htm"), "a");
        WriteFileBytes(dir.file("page.html"), "<p>page</p>");
        WriteFileBytes(dir.file("fake.mtx"), "<html>not a project</html>");
        WriteFileBytes(dir.file("msg.txt"), "Nachricht");
        WriteFileBytes(dir.file("p.mtx"), std::string(kProjectMagic) + le32(1) + le32(5) + "a.htm");
        ASSERT_EQ(::mkdir(dir.file("site").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(dir.file("site/sub").c_str(), 0755), 0);
        WriteFileBytes(dir.file("site/index.html"), "<p>i</p>");
        WriteFileBytes(dir.file("site/style.css"), "p{}");
        WriteFileBytes(dir.file("site/sub/a.htm"), "<p>sub</p>");
        ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
        ASSERT_EQ(::mkfifo(dir.file("pipe.MTX").c_str(), 0600), 0);
        makeSparse(large.file("message.txt"), "x", (16u << 20) + 1);
        makeSparse(large.file("project.mtx"), kProjectMagic, (256u << 20) + 1);
    }

    TempDir large;
};

TEST_P(CliUsageTest, RefusedWithStatusTwoAndNothingTouched) {
    const UsageCase& c = GetParam();
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
        if (a.rfind("LARGE/", 0) == 0)
            a = large.file(a.substr(6));
    const auto before = test::Snapshot(dir.path());
    const CliResult r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("mantelix-cli: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(test::Snapshot(dir.path()), before);
    EXPECT_EQ(test::ListFolder(large.path()), "message.txt project.mtx");
}

const UsageCase kUsageCases[] = {
    {"NoCommand", {}, "kein Befehl angegeben"},
    {"UnknownCommand", {"scramble", "a.htm"}, "unbekannter Befehl scramble"},
    {"EncryptWithoutFile", {"encrypt"}, "encrypt verlangt mindestens eine DATEI"},
    {"UnknownOption", {"encrypt", "--bogus", "a.htm"}, "unbekannte Option --bogus f\303\274r encrypt"},
    {"MessageWithoutValue", {"encrypt", "--message"}, "--message verlangt einen Wert: einen TEXT"},
    {"BothMessageOptions", {"encrypt", "--message", "x", "--message-file", "msg.txt", "a.htm"}, "--message und --message-file schlie\303\237en einander aus"},
    {"MessageTwice", {"encrypt", "--message", "x", "--message", "y", "a.htm"}, "--message darf nur einmal stehen"},
    {"MessageFileMissing", {"encrypt", "--message-file", "missing.txt", "a.htm"},
     "Konnte die Meldungsdatei missing.txt nicht lesen (Datei oder Verzeichnis nicht gefunden)"},
    {"MessageFileFifo", {"encrypt", "--message-file", "fifo", "a.htm"}, "die Meldungsdatei fifo ist keine gew\303\266hnliche Datei"},
    {"MessageFileFolder", {"encrypt", "--message-file=site", "a.htm"}, "die Meldungsdatei site ist keine gew\303\266hnliche Datei"},
    {"MessageFileTooLarge", {"encrypt", "--message-file", "LARGE/message.txt", "a.htm"}, "gr\303\266\303\237er als 16 MiB"},
    {"DecryptTakesNoMessage", {"decrypt", "--message", "x", "a.htm"}, "unbekannte Option --message f\303\274r decrypt"},
    {"SaveWithoutProject", {"save"}, "save verlangt eine PROJEKT.mtx"},
    {"SaveWithoutFile", {"save", "p.mtx"}, "save verlangt mindestens eine DATEI"},
    {"SaveTakesNoBackupOption", {"save", "--no-backup", "p.mtx", "a.htm"}, "unbekannte Option --no-backup f\303\274r save"},
    {"SaveTakesNoProjectOption", {"save", "--project", "p.mtx", "a.htm"}, "unbekannte Option --project f\303\274r save"},
    {"SaveMessageWithoutValue", {"save", "p.mtx", "--message"}, "--message verlangt einen Wert"},
    {"SaveOverAPage", {"save", "page.html", "a.htm"}, "page.html endet nicht auf .mtx"},
    {"SaveOverAFileThatIsNoProject", {"save", "fake.mtx", "a.htm"}, "fake.mtx gibt es schon, und es ist keine Projektdatei"},
    {"SaveOverOneOfItsFiles", {"save", "p.mtx", "a.htm", "./p.mtx"}, "p.mtx ist auch eine der Dateien"},
    {"SaveOverAFifo", {"save", "pipe.MTX", "a.htm"}, "pipe.MTX gibt es schon, und es ist keine Projektdatei"},
    {"ProjectWithoutValue", {"encrypt", "--project"}, "--project verlangt einen Wert: eine Projektdatei (.mtx)"},
    {"ProjectAndFiles", {"encrypt", "--project", "p.mtx", "a.htm"}, "dazu keine DATEI angeben"},
    {"ProjectTwice", {"encrypt", "--project", "p.mtx", "--project", "p.mtx"}, "--project darf nur einmal stehen"},
    {"DecryptProjectWithMessage", {"decrypt", "--message", "x", "--project", "p.mtx"}, "unbekannte Option --message"},
    {"ProjectFifo", {"encrypt", "--project", "fifo"}, "das Projekt fifo ist keine gew\303\266hnliche Datei"},
    {"ProjectFolder", {"decrypt", "--project=site"}, "das Projekt site ist keine gew\303\266hnliche Datei"},
    {"ProjectTooLarge", {"encrypt", "--project", "LARGE/project.mtx"}, "gr\303\266\303\237er als 256 MiB"},
    {"FolderWithoutRecursive", {"encrypt", "a.htm", "site"}, "site ist ein Ordner; mit -r werden die Seiten darin genommen"},
    {"DecryptFolderWithoutRecursive", {"decrypt", "site/"}, "site/ ist ein Ordner; mit -r"},
    {"CheckFolderWithoutRecursive", {"check", "site"}, "site ist ein Ordner; mit -r"},
    {"SaveFolderWithoutRecursive", {"save", "new.mtx", "site"}, "site ist ein Ordner; mit -r"},
    {"ExtWithoutRecursive", {"encrypt", "--ext", "htm", "a.htm"}, "--ext gilt nur f\303\274r Ordner, mit -r"},
    {"ExtWithAnEmptyPart", {"encrypt", "-r", "--ext", "htm,,php", "site"}, "--ext verlangt Endungen, durch Kommas getrennt"},
    {"ExtWithAWildcard", {"check", "-r", "--ext=h*", "site"}, "--ext verlangt Endungen"},
    {"NoJobs", {"encrypt", "-j", "0", "a.htm"}, "--jobs verlangt eine Zahl von 1 bis 64, nicht \342\200\2360\342\200\234"},
    {"JobsNotANumber", {"encrypt", "--jobs=many", "a.htm"}, "--jobs verlangt eine Zahl von 1 bis 64, nicht \342\200\236many\342\200\234"},
    {"QuietAndVerbose", {"encrypt", "-q", "-v", "a.htm"}, "--quiet und --verbose schlie\303\237en einander aus"},
    {"FlagWithAValue", {"encrypt", "--no-backup=false", "a.htm"}, "--no-backup nimmt keinen Wert"},
    {"StandardInputWithOtherFiles", {"encrypt", "-", "a.htm"}, "darf nur die einzige DATEI von encrypt oder decrypt sein"},
    {"StandardInputForSave", {"save", "new.mtx", "-"}, "darf nur die einzige DATEI von encrypt oder decrypt sein"},
    {"StandardInputForCheck", {"check", "-"}, "darf nur die einzige DATEI von encrypt oder decrypt sein"},
    {"StandardInputRecursive", {"decrypt", "-r", "-"}, "dazu geh\303\266ren weder -r noch --output-dir"},
    {"StandardInputToAnOutputFolder", {"encrypt", "--output-dir", "out", "-"}, "dazu geh\303\266ren weder -r noch --output-dir"},
    {"SkipEncodedForDecrypt", {"decrypt", "--skip-encoded", "a.htm"}, "unbekannte Option --skip-encoded f\303\274r decrypt"},
    {"InPiecesForDecrypt", {"decrypt", "--in-pieces", "a.htm"}, "unbekannte Option --in-pieces f\303\274r decrypt"},
    {"OutputFolderInsideTheSource", {"encrypt", "-r", "site", "--output-dir", "site/sub/out"},
     "der Ausgabeordner site/sub/out liegt im Quellordner site"},
    {"OutputFolderIsTheSource", {"decrypt", "-r", "site", "--output-dir=site/"}, "liegt im Quellordner site"},
    {"SourceInsideTheOutputFolder", {"encrypt", "-r", "site/sub", "--output-dir", "site"},
     "die Quelle site/sub liegt im Ausgabeordner site"},
    {"FileInsideTheOutputFolder", {"encrypt", "--output-dir", ".", "a.htm"}, "die Quelle a.htm liegt im Ausgabeordner"},
    {"OutputFolderIsAFile", {"encrypt", "--output-dir", "page.html", "a.htm"}, "der Ausgabeordner page.html ist kein Ordner"},
    {"TwoFilesForOneTarget", {"encrypt", "--output-dir", "out", "a.htm", "site/sub/a.htm"},
     "zwei Dateien w\303\274rden nach "},
    {"CheckTakesNoBackupOption", {"check", "--no-backup", "a.htm"}, "unbekannte Option --no-backup f\303\274r check"},
};

INSTANTIATE_TEST_SUITE_P(CommandLines, CliUsageTest, ::testing::ValuesIn(kUsageCases),
                         [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

TEST_F(CliTest, AUsageErrorIsTheProblemAndAPointerToTheHelp) {
    WriteFileBytes(dir.file("a.htm"), "a");
    const CliResult r = run({"encrypt", "--bogus", "a.htm"});
    EXPECT_EQ(r.err, "mantelix-cli: unbekannte Option --bogus f\303\274r encrypt\n"
                     "\342\200\236mantelix-cli --help\342\200\234 zeigt die Hilfe.\n");
}

} // namespace
} // namespace mantelix

namespace mantelix {
namespace {

// The limit itself is still allowed: only what lies beyond it is refused.
TEST_F(CliTest, AMessageFileOfExactlyTheLimitIsTaken) {
    WriteFileBytes(dir.file("a.htm"), "<p>a</p>");
    makeSparse(dir.file("message.txt"), "x", 16u << 20);
    const CliResult r = run({"encrypt", "--no-backup", "-q", "--message-file", "message.txt", "a.htm"});
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("a.htm").c_str(), &st), 0);
    EXPECT_GT(st.st_size, 16 << 20);
}

} // namespace
} // namespace mantelix
