// SPDX-License-Identifier: MIT
#include "encoding/PageEncoder.h"
#include "platform/File.h"
#include "tests/cli/CliHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mantelix::test {
namespace {

const std::string kCopyFailed = "Fehler beim Kopieren der verschl\xC3\xBCsselten Datei!";

struct Ended {
    std::string how; // "exit N" or "signal N"
    std::string err;
};

// Runs the built program from `folder` in a child whose `resource` is limited to `limit`,
// with the signals' dispositions it would get from a shell.
Ended runLimited(int resource, rlim_t limit, const std::vector<std::string>& args, const std::string& folder) {
    TempDir output;
    const std::string errPath = output.file("err");
    std::vector<std::string> words{MANTELIX_CLI};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_RDWR);
        const rlimit lim{limit, limit};
        if (err < 0 || null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(folder.c_str()) != 0 || std::signal(SIGXFSZ, SIG_DFL) == SIG_ERR ||
            ::setrlimit(resource, &lim) != 0)
            ::_exit(125);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    Ended ended;
    ended.how = pid < 0               ? "no child"
                : WIFEXITED(status)   ? "exit " + std::to_string(WEXITSTATUS(status))
                : WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                      : "?";
    ended.err = ReadFileBytes(errPath);
    return ended;
}

std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string pageOf(std::size_t size, char fill) { return "<p>" + std::string(size, fill) + "</p>\n"; }

class CliLimitsTest : public CliTest {};

// A limit on file sizes (ulimit -f) that the new content of two pages exceeds, one
// built in memory and one encoded from the file in pieces: each is reported for itself
// with the system's reason and stays as it was, the others are done, and the program
// ends with 1 instead of being killed by SIGXFSZ.
TEST_F(CliLimitsTest, PagesPastAFileSizeLimitAreReportedEachAndStayWhole) {
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        TempDir folder(dir.path());
        const std::string site = folder.file("site/");
        std::filesystem::create_directories(site + "sub");
        const std::map<std::string, std::string> small = {
            {"a.htm", pageOf(100, 'a')}, {"b.htm", pageOf(2000, 'b')}, {"sub/c.htm", pageOf(10, 'c')}};
        for (const auto& [name, source] : small)
            WriteFileBytes(site + name, source);
        const std::string inMemory = pageOf(100 * 1024, 'm'), inPieces = pageOf(300 * 1024, 'p');
        WriteFileBytes(site + "sub/m.htm", inMemory);
        WriteFileBytes(site + "p.htm", inPieces);

        const Ended ended = runLimited(RLIMIT_FSIZE, 64 * 1024,
                                       {"encrypt", "-r", "-j", jobs, "--message", "msg", "site"}, folder.path());
        EXPECT_EQ(ended.how, "exit 1");
        const std::string tooLarge = " (Die Datei ist zu gro\xC3\x9F)";
        EXPECT_EQ(sortedLines(ended.err), (std::vector<std::string>{"site/p.htm: " + kCopyFailed + tooLarge,
                                                                    "site/sub/m.htm: " + kCopyFailed + tooLarge}));
        std::map<std::string, std::string> expected = {{"sub/", ""}, {"sub/m.htm", inMemory}, {"p.htm", inPieces}};
        for (const auto& [name, source] : small) {
            expected[name] = EncodePage(source, "msg");
            expected[name.substr(0, name.size() - 3) + "~htm"] = source;
        }
        EXPECT_EQ(Snapshot(site), expected);
    }
}

// Memory that runs out outside any page (here for a list of files larger than what
// the program may take) ends the program with a German message and 1, not with an
// abort.
TEST_F(CliLimitsTest, MemoryThatRunsOutOutsideAPageEndsWithAMessage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
    WriteFileBytes(dir.file("a.htm"), "<p>a");
    // Sparse: it takes no room, but the program reads it into memory at once.
    const std::string list = dir.file("list");
    WriteFileBytes(list, "");
    std::filesystem::resize_file(list, 240u << 20);
    const Ended ended = runLimited(RLIMIT_AS, 160u << 20, {"encrypt", "--files-from", "list"}, dir.path());
    EXPECT_EQ(ended.how, "exit 1");
    EXPECT_EQ(ended.err, "mantelix-cli: Nicht genug Arbeitsspeicher, der Vorgang wurde abgebrochen!\n");
    EXPECT_EQ(ReadFileBytes(dir.file("a.htm")), "<p>a");
#endif
}

// A page that memory runs out for, as the command line reports it: with the reason in
// brackets, and the status that says a file was reported.
TEST_F(CliLimitsTest, APageMemoryRanOutForIsReportedWithTheReason) {
    std::filesystem::create_directories(dir.file("site"));
    WriteFileBytes(dir.file("site/a.htm"), "<p>a");
    WriteFileBytes(dir.file("site/b.htm"), "<p>b");
    // The first allocation is the worker's, the second the first page's.
    mantelix::testing::FailNthCall(mantelix::testing::Call::Allocate, 2, 0);
    const CliResult r =
        run({"encrypt", "-q", "-j", "1", "--no-backup", "--message", "msg", "site/a.htm", "site/b.htm"});
    mantelix::testing::ClearWriteFault();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "site/a.htm: " + kCopyFailed + " (Nicht genug Arbeitsspeicher)\n");
    EXPECT_EQ(ReadFileBytes(dir.file("site/a.htm")), "<p>a");
    EXPECT_EQ(ReadFileBytes(dir.file("site/b.htm")), EncodePage("<p>b", "msg"));
}

} // namespace
} // namespace mantelix::test
