#include "cli/CliMain.h"
#include "encoding/EncryptionRun.h"
#include "encoding/PageEncoder.h"
#include "encoding/VisitorMessage.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace mantelix {
namespace {

using test::ListFolder;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

struct CliResult {
    int status;
    std::string out;
    std::string err;
};

std::string readStream(std::FILE* f) {
    std::rewind(f);
    std::string s;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        s.append(buffer, n);
    std::fclose(f);
    return s;
}

CliResult run(const std::vector<std::string>& args) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = RunCli(args, out, err);
    return {status, readStream(out), readStream(err)};
}

// Runs inside the test's folder, so relative names resolve there.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        char* cwd = ::getcwd(nullptr, 0);
        m_oldCwd = cwd;
        std::free(cwd);
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(::chdir(m_oldCwd.c_str()), 0); }

    TempDir dir;

private:
    std::string m_oldCwd;
};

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
    EXPECT_EQ(r.err, "Konnte die Datei " + dir.file("gone.htm") + " nicht \xC3\xB6" "ffnen!\n");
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

TEST_F(CliTest, UsageErrorsTouchNothing) {
    WriteFileBytes(dir.file("a.htm"), "a");
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"scramble", "a.htm"},
        {"encrypt"},
        {"encrypt", "--bogus", "a.htm"},
        {"encrypt", "--message"},
        {"encrypt", "--message", "x", "--message-file", "y", "a.htm"},
        {"encrypt", "--message-file", "missing.txt", "a.htm"},
        {"decrypt", "--message", "x", "a.htm"},
    };
    for (const auto& args : bad) {
        const CliResult r = run(args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(r.err.find("mantelix-cli: "), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(ReadFileBytes(dir.file("a.htm")), "a");
    EXPECT_EQ(ListFolder(dir.path()), "a.htm");
}

TEST_F(CliTest, HelpAndDoubleDash) {
    const CliResult help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("mantelix-cli encrypt"), std::string::npos);
    WriteFileBytes(dir.file("-dash.htm"), "d");
    EXPECT_EQ(run({"encrypt", "--no-backup", "--", "-dash.htm"}).status, 0);
    EXPECT_EQ(ReadFileBytes(dir.file("-dash.htm")), EncodePage("d", kDefaultVisitorMessage));
}

} // namespace
} // namespace mantelix
