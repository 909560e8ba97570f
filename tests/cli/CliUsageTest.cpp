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
    {"NoCommand", {}, "no command given"},
    {"UnknownCommand", {"scramble", "a.htm"}, "unknown command scramble"},
    {"EncryptWithoutFile", {"encrypt"}, "encrypt needs at least one FILE"},
    {"UnknownOption", {"encrypt", "--bogus", "a.htm"}, "unknown option --bogus for encrypt"},
    {"MessageWithoutValue", {"encrypt", "--message"}, "--message: 1 required"},
    {"BothMessageOptions", {"encrypt", "--message", "x", "--message-file", "msg.txt", "a.htm"}, "excludes"},
    {"MessageTwice", {"encrypt", "--message", "x", "--message", "y", "a.htm"}, "--message: At Most 1"},
    {"MessageFileMissing", {"encrypt", "--message-file", "missing.txt", "a.htm"},
     "cannot read the message file missing.txt"},
    {"MessageFileFifo", {"encrypt", "--message-file", "fifo", "a.htm"}, "message file fifo is not a regular file"},
    {"MessageFileFolder", {"encrypt", "--message-file=site", "a.htm"}, "message file site is not a regular file"},
    {"MessageFileTooLarge", {"encrypt", "--message-file", "LARGE/message.txt", "a.htm"}, "larger than 16 MiB"},
    {"DecryptTakesNoMessage", {"decrypt", "--message", "x", "a.htm"}, "unknown option --message for decrypt"},
    {"SaveWithoutProject", {"save"}, "save needs a PROJECT.mtx"},
    {"SaveWithoutFile", {"save", "p.mtx"}, "save needs at least one FILE"},
    {"SaveTakesNoBackupOption", {"save", "--no-backup", "p.mtx", "a.htm"}, "unknown option --no-backup for save"},
    {"SaveTakesNoProjectOption", {"save", "--project", "p.mtx", "a.htm"}, "unknown option --project for save"},
    {"SaveMessageWithoutValue", {"save", "p.mtx", "--message"}, "--message: 1 required"},
    {"SaveOverAPage", {"save", "page.html", "a.htm"}, "page.html does not end in .mtx"},
    {"SaveOverAFileThatIsNoProject", {"save", "fake.mtx", "a.htm"}, "fake.mtx exists and is not a project file"},
    {"SaveOverOneOfItsFiles", {"save", "p.mtx", "a.htm", "./p.mtx"}, "p.mtx is also one of the files"},
    {"SaveOverAFifo", {"save", "pipe.MTX", "a.htm"}, "pipe.MTX exists and is not a project file"},
    {"ProjectWithoutValue", {"encrypt", "--project"}, "--project: 1 required"},
    {"ProjectAndFiles", {"encrypt", "--project", "p.mtx", "a.htm"}, "give no FILE with it"},
    {"ProjectTwice", {"encrypt", "--project", "p.mtx", "--project", "p.mtx"}, "--project: At Most 1"},
    {"DecryptProjectWithMessage", {"decrypt", "--message", "x", "--project", "p.mtx"}, "unknown option --message"},
    {"ProjectFifo", {"encrypt", "--project", "fifo"}, "the project fifo is not a regular file"},
    {"ProjectFolder", {"decrypt", "--project=site"}, "the project site is not a regular file"},
    {"ProjectTooLarge", {"encrypt", "--project", "LARGE/project.mtx"}, "larger than 256 MiB"},
    {"FolderWithoutRecursive", {"encrypt", "a.htm", "site"}, "site is a folder; give -r"},
    {"DecryptFolderWithoutRecursive", {"decrypt", "site/"}, "site/ is a folder; give -r"},
    {"CheckFolderWithoutRecursive", {"check", "site"}, "site is a folder; give -r"},
    {"SaveFolderWithoutRecursive", {"save", "new.mtx", "site"}, "site is a folder; give -r"},
    {"ExtWithoutRecursive", {"encrypt", "--ext", "htm", "a.htm"}, "--ext only applies to folders, with -r"},
    {"ExtWithAnEmptyPart", {"encrypt", "-r", "--ext", "htm,,php", "site"}, "--ext takes extensions"},
    {"ExtWithAWildcard", {"check", "-r", "--ext=h*", "site"}, "--ext takes extensions"},
    {"NoJobs", {"encrypt", "-j", "0", "a.htm"}, "--jobs: Value 0 not in range"},
    {"JobsNotANumber", {"encrypt", "--jobs=many", "a.htm"}, "--jobs"},
    {"QuietAndVerbose", {"encrypt", "-q", "-v", "a.htm"}, "--quiet and --verbose exclude each other"},
    {"FlagWithAValue", {"encrypt", "--no-backup=false", "a.htm"}, "disallowed flag override"},
    {"StandardInputWithOtherFiles", {"encrypt", "-", "a.htm"}, "may only be the one FILE"},
    {"StandardInputForSave", {"save", "new.mtx", "-"}, "may only be the one FILE of encrypt or decrypt"},
    {"StandardInputForCheck", {"check", "-"}, "may only be the one FILE of encrypt or decrypt"},
    {"StandardInputRecursive", {"decrypt", "-r", "-"}, "takes no -r or --output-dir"},
    {"StandardInputToAnOutputFolder", {"encrypt", "--output-dir", "out", "-"}, "takes no -r or --output-dir"},
    {"SkipEncodedForDecrypt", {"decrypt", "--skip-encoded", "a.htm"}, "unknown option --skip-encoded for decrypt"},
    {"OutputFolderInsideTheSource", {"encrypt", "-r", "site", "--output-dir", "site/sub/out"},
     "the output folder site/sub/out lies inside the source folder site"},
    {"OutputFolderIsTheSource", {"decrypt", "-r", "site", "--output-dir=site/"}, "lies inside the source folder site"},
    {"SourceInsideTheOutputFolder", {"encrypt", "-r", "site/sub", "--output-dir", "site"},
     "the source site/sub lies inside the output folder site"},
    {"FileInsideTheOutputFolder", {"encrypt", "--output-dir", ".", "a.htm"}, "the source a.htm lies inside"},
    {"OutputFolderIsAFile", {"encrypt", "--output-dir", "page.html", "a.htm"}, "page.html is not a folder"},
    {"TwoFilesForOneTarget", {"encrypt", "--output-dir", "out", "a.htm", "site/sub/a.htm"},
     "two files would be written to"},
    {"CheckTakesNoBackupOption", {"check", "--no-backup", "a.htm"}, "unknown option --no-backup for check"},
};

INSTANTIATE_TEST_SUITE_P(CommandLines, CliUsageTest, ::testing::ValuesIn(kUsageCases),
                         [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

TEST_F(CliTest, AUsageErrorIsTheProblemAndAPointerToTheHelp) {
    WriteFileBytes(dir.file("a.htm"), "a");
    const CliResult r = run({"encrypt", "--bogus", "a.htm"});
    EXPECT_EQ(r.err, "mantelix-cli: unknown option --bogus for encrypt\nTry 'mantelix-cli --help'.\n");
}

} // namespace
} // namespace mantelix
