// SPDX-License-Identifier: MIT
// `check` with several workers: the same lines in the same order and the same status as
// one page at a time, whatever page is ready first.
#include "encoding/PageEncoder.h"
#include "platform/File.h"
#include "tests/cli/CliHarness.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/ProgramCopy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mantelix::test {
namespace {

namespace fs = std::filesystem;

std::string page(std::size_t size, char fill) { return "<p>" + std::string(size, fill) + "</p>\n"; }

// Pages of every kind check tells apart, in the folder the test runs in.
void writeMixedPages(const TempDir& dir) {
    WriteFileBytes(dir.file("a.htm"), EncodePage("<!DOCTYPE html><p>\xC3\xA4</p>", "x"));
    WriteFileBytes(dir.file("b.htm"), page(10, 'b'));
    WriteFileBytes(dir.file("c.htm"), EncodePage("<p>\xE4<textarea>x", "x"));
    WriteFileBytes(dir.file("d.htm"), EncodePage("\xEF\xBB\xBF<p>\xC3\xA4</p>", "x"));
    WriteFileBytes(dir.file("t.htm"), EncodePage("<meta charset=windows-1252><p>\x80</p>", "x"));
}

// A large page first and many small ones after it: the small ones are ready long
// before it, yet their lines come after its line.
void writeLargePageFirst(const TempDir& dir) {
    WriteFileBytes(dir.file("big.htm"), EncodePage(page(3 << 20, 'g'), "x"));
    for (int i = 0; i < 40; ++i)
        WriteFileBytes(dir.file("p" + std::to_string(i) + ".htm"),
                       i % 7 == 3 ? page(50, 'n') : EncodePage(page(100 + i, 'p'), "x"));
}

// A site with folders, a page that is none and a backup that would be published.
void writeSite(const TempDir& dir) {
    fs::create_directories(dir.file("site/sub/deeper"));
    for (int i = 0; i < 30; ++i) {
        const std::string folder = i % 3 == 0 ? "site/" : i % 3 == 1 ? "site/sub/" : "site/sub/deeper/";
        WriteFileBytes(dir.file(folder + "p" + std::to_string(i) + ".html"),
                       i == 17 ? page(20, 'n') : EncodePage(page(1000 * static_cast<std::size_t>(i), 'p'), "x"));
    }
    WriteFileBytes(dir.file("site/sub/p4.~html"), page(10, 'b'));
}

void writeEncodedSite(const TempDir& dir) {
    fs::create_directories(dir.file("site/sub"));
    for (int i = 0; i < 25; ++i)
        WriteFileBytes(dir.file((i % 2 ? "site/sub/p" : "site/p") + std::to_string(i) + ".htm"),
                       EncodePage(page(static_cast<std::size_t>(i * 7000), 'e'), "x"));
}

std::vector<std::string> largePageFirstArgs(bool quiet) {
    std::vector<std::string> args{"check"};
    if (quiet)
        args.push_back("-q");
    args.push_back("big.htm");
    for (int i = 0; i < 40; ++i) {
        args.push_back("p" + std::to_string(i) + ".htm");
        if (i == 20)
            args.push_back("gone.htm"); // unreadable, in the middle
    }
    return args;
}

struct SiteCase {
    const char* name;
    std::function<void(const TempDir&)> write;
    std::vector<std::string> args; // without -j
    int status;
};

void PrintTo(const SiteCase& c, std::ostream* os) { *os << c.name; }

const std::vector<SiteCase> kSites = {
    {"MixedPagesAMissingOneAndOneTwice", writeMixedPages,
     {"check", "a.htm", "b.htm", "gone.htm", "c.htm", "d.htm", "t.htm", "a.htm"}, 1},
    {"MixedPagesQuiet", writeMixedPages, {"check", "-q", "a.htm", "b.htm", "gone.htm", "c.htm", "d.htm"}, 1},
    {"LargePageFirst", writeLargePageFirst, largePageFirstArgs(false), 1},
    {"LargePageFirstQuiet", writeLargePageFirst, largePageFirstArgs(true), 1},
    {"SiteWithABackup", writeSite, {"check", "-r", "site"}, 1},
    {"EncodedSite", writeEncodedSite, {"check", "-r", "site", "--ext", "htm"}, 0},
    {"EncodedSiteQuiet", writeEncodedSite, {"check", "-r", "-q", "site/"}, 0},
};

class CheckJobsTest : public CliTest, public ::testing::WithParamInterface<SiteCase> {};

TEST_P(CheckJobsTest, SameLinesOrderAndStatusAtAnyJobs) {
    const SiteCase& c = GetParam();
    c.write(dir);
    std::vector<std::string> one = c.args;
    one.insert(one.begin() + 1, {"-j", "1"});
    const CliResult inTurn = run(one);
    EXPECT_EQ(inTurn.status, c.status) << inTurn.out << inTurn.err;
    EXPECT_EQ(inTurn.err, "");
    for (const std::vector<std::string>& jobs :
         std::vector<std::vector<std::string>>{{"-j", "8"}, {"--jobs=3"}, {"--jobs", "64"}, {}}) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin() + 1, jobs.begin(), jobs.end());
        SCOPED_TRACE(jobs.empty() ? "default jobs" : jobs.back());
        const CliResult r = run(args);
        EXPECT_EQ(r.out, inTurn.out);
        EXPECT_EQ(r.err, inTurn.err);
        EXPECT_EQ(r.status, inTurn.status);
    }
}

INSTANTIATE_TEST_SUITE_P(Sites, CheckJobsTest, ::testing::ValuesIn(kSites),
                         [](const auto& info) { return std::string(info.param.name); });

// What one page at a time prints for the mixed pages, so that the comparison above
// compares with the right lines.
TEST_F(CliTest, CheckPrintsEveryPageInListOrderWithSeveralJobs) {
    writeMixedPages(dir);
    const CliResult r = run({"check", "-j", "8", "a.htm", "b.htm", "gone.htm", "c.htm", "d.htm", "a.htm"});
    EXPECT_EQ(r.out, "a.htm: verschl\xC3\xBCsselt (UTF-8-Text; davor: Deklaration, charset utf-8)\n"
                     "b.htm: nicht verschl\xC3\xBCsselt: die Seite beginnt nicht mit dem Skriptrahmen (Stelle 1)\n"
                     "gone.htm: nicht lesbar (Datei oder Verzeichnis nicht gefunden)\n"
                     "c.htm: verschl\xC3\xBCsselt (einzelne Bytes; nichts davor; endet in einem offenen <textarea>)\n"
                     "d.htm: verschl\xC3\xBCsselt (UTF-8-Text; davor: BOM, charset utf-8)\n"
                     "a.htm: verschl\xC3\xBCsselt (UTF-8-Text; davor: Deklaration, charset utf-8)\n");
    EXPECT_EQ(r.status, 1);
}

// Where the system gives fewer threads than asked for, or none, the check goes on with
// those it has (none: on its own thread), its lines the same.
TEST_F(CliTest, CheckWithFewerThreadsThanAskedForPrintsTheSame) {
    writeLargePageFirst(dir);
    const std::vector<std::string> args = largePageFirstArgs(false);
    std::vector<std::string> one = args, eight = args;
    one.insert(one.begin() + 1, {"-j", "1"});
    eight.insert(eight.begin() + 1, {"-j", "8"});
    const CliResult inTurn = run(one);
    for (int refused : {1, 2, 8}) {
        SCOPED_TRACE("thread " + std::to_string(refused) + " refused");
        testing::FailNthCall(testing::Call::Thread, refused, EAGAIN);
        const CliResult r = run(eight);
        testing::ClearWriteFault();
        EXPECT_EQ(r.out, inTurn.out);
        EXPECT_EQ(r.status, inTurn.status);
    }
}

// Memory that runs out for a worker's checker reaches the caller, as with one job (the
// program then says so and ends with 1), instead of ending the process in a thread.
TEST_F(CliTest, CheckMemoryThatRunsOutInAWorkerReachesTheCaller) {
    writeEncodedSite(dir);
    for (const char* jobs : {"1", "8"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        testing::FailNthCall(testing::Call::Allocate, 2, 0);
        EXPECT_THROW(run({"check", "-j", jobs, "-r", "site"}), std::bad_alloc);
        testing::ClearWriteFault();
        EXPECT_EQ(run({"check", "-j", jobs, "-q", "-r", "site"}).status, 0);
    }
}

TEST_F(CliTest, CheckJobsAreANumberFromOneTo64) {
    writeMixedPages(dir);
    for (const char* jobs : {"0", "65", "viele", ""}) {
        const CliResult r = run({"check", std::string("--jobs=") + jobs, "a.htm"});
        EXPECT_EQ(r.status, 2) << jobs;
        EXPECT_NE(r.err.find("--jobs verlangt eine Zahl von 1 bis 64"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

enum class Output { File, BrokenPipe, Closed };

struct Ran {
    std::string how; // "exit N" or "signal N"
    std::string out, err;
};

// Runs the built program in `folder` with the signals' dispositions a shell gives it,
// its standard output as `output` says; as the ordinary user when `ordinary`.
Ran runProgram(const std::vector<std::string>& args, const std::string& folder, Output output, bool ordinary) {
    TempDir caught;
    const std::string outPath = caught.file("out"), errPath = caught.file("err");
    // As the ordinary user, a copy it can start: the build tree may be shut to it.
    static const test::ProgramCopy copy(MANTELIX_CLI, "--version");
    const bool dropping = ordinary && ::geteuid() == 0;
    if (dropping && !copy.failure().empty())
        return {"no copy: " + copy.failure(), "", ""};
    std::vector<std::string> words{dropping ? copy.path() : std::string(MANTELIX_CLI)};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    // A pipe whose reading end is gone before the program starts: its first write fails.
    int fds[2] = {-1, -1};
    if (output == Output::BrokenPipe && (::pipe(fds) != 0 || ::close(fds[0]) != 0))
        return {"no pipe", "", ""};
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = output == Output::BrokenPipe ? fds[1] : ::open(outPath.c_str(), O_WRONLY | O_CREAT, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT, 0600);
        if (out < 0 || err < 0 || ::dup2(err, 2) < 0 || std::signal(SIGPIPE, SIG_DFL) == SIG_ERR ||
            ::chdir(folder.c_str()) != 0)
            ::_exit(125);
        if (output == Output::Closed ? ::close(1) != 0 : ::dup2(out, 1) < 0)
            ::_exit(125);
        if (dropping &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kOrdinaryUser) != 0 || ::setuid(kOrdinaryUser) != 0))
            ::_exit(125);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (fds[1] >= 0)
        ::close(fds[1]);
    int status = 0;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    Ran ran;
    ran.how = pid < 0               ? "no child"
              : WIFEXITED(status)   ? "exit " + std::to_string(WEXITSTATUS(status))
              : WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                    : "?";
    if (output == Output::File)
        ran.out = ReadFileBytes(outPath);
    ran.err = ReadFileBytes(errPath);
    return ran;
}

// Standard output gone: a broken pipe ends the check as SIGPIPE does (141), a closed
// one leaves the status the pages give; nothing on standard error either way.
TEST_F(CliTest, CheckWithoutItsStandardOutputEndsAsWithOneJob) {
    writeLargePageFirst(dir);
    writeEncodedSite(dir);
    const std::vector<std::string> mixed = largePageFirstArgs(false);
    const std::vector<std::string> quietEncoded = {"check", "-q", "-r", "site"};
    struct Case {
        const char* name;
        Output output;
        std::vector<std::string> args;
        const char* how;
    };
    for (const Case& c : {Case{"broken pipe", Output::BrokenPipe, mixed, "exit 141"},
                          Case{"broken pipe, nothing to say", Output::BrokenPipe, quietEncoded, "exit 0"},
                          Case{"closed", Output::Closed, mixed, "exit 1"},
                          Case{"closed, nothing to say", Output::Closed, quietEncoded, "exit 0"}}) {
        for (const char* jobs : {"1", "8"}) {
            SCOPED_TRACE(std::string(c.name) + ", -j " + jobs);
            std::vector<std::string> args = c.args;
            args.insert(args.begin() + 1, {"-j", jobs});
            const Ran ran = runProgram(args, dir.path(), c.output, false);
            EXPECT_EQ(ran.how, c.how);
            EXPECT_EQ(ran.err, "");
        }
    }
}

// A page the program may not read, between readable ones: its line in its place with
// the system's reason, the others checked, at one job and at eight.
TEST_F(CliTest, CheckReportsAnUnreadablePageInTheMiddle) {
    writeLargePageFirst(dir);
    ASSERT_TRUE(GiveToOrdinaryUser(dir.path()));
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
        ASSERT_TRUE(GiveToOrdinaryUser(entry.path().string()));
    ASSERT_EQ(::chmod(dir.file("p20.htm").c_str(), 0), 0);
    std::vector<std::string> args = largePageFirstArgs(false);
    args.insert(args.begin() + 1, {"-j", "1"});
    const Ran inTurn = runProgram(args, dir.path(), Output::File, true);
    EXPECT_EQ(inTurn.how, "exit 1");
    const std::string refused = "p20.htm: nicht lesbar (Keine Berechtigung)\n";
    const std::size_t at = inTurn.out.find(refused);
    ASSERT_NE(at, std::string::npos) << inTurn.out;
    EXPECT_EQ(inTurn.out.substr(at + refused.size()).rfind("gone.htm: nicht lesbar", 0), 0u) << inTurn.out;
    EXPECT_EQ(inTurn.out.rfind("big.htm: verschl\xC3\xBCsselt", 0), 0u) << inTurn.out;
    args[2] = "8";
    const Ran parallel = runProgram(args, dir.path(), Output::File, true);
    EXPECT_EQ(parallel.how, inTurn.how);
    EXPECT_EQ(parallel.out, inTurn.out);
    EXPECT_EQ(parallel.err, "");
}

} // namespace
} // namespace mantelix::test
