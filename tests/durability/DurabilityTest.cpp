// SPDX-License-Identifier: MIT
// A power cut must leave every replaced file old or whole. That holds only if each new
// file is flushed before it is renamed into place and its folder is flushed after;
// a dropped flush loses nothing in any other test, so here the program's system calls
// are read back from strace and the order is checked for every file put in place.
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace mantelix {
namespace {

using test::TempDir;
using test::WriteFileBytes;

// What the trace says, in order.
struct Event {
    enum Kind { FileSynced, FolderSynced, Renamed } kind;
    std::string folder; // with a trailing separator
    std::string name;   // in it (for a file or a rename's new name)
    std::string from;   // a rename's old name, in `folder`
};

bool haveStrace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

// Runs mantelix-cli with `args` in `dir` under strace; the trace lines.
std::vector<std::string> traced(const std::string& dir, const std::vector<std::string>& args) {
    const std::string log = dir + "trace.log";
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(dir.c_str()) != 0)
            ::_exit(126);
        // The leak checker cannot work under a tracer; the sanitized build's other
        // checks still do.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        std::vector<std::string> all = {"strace", "-f", "-qq", "-o", log,
                                        "-e", "trace=openat,openat2,fcntl,fsync,fdatasync,rename,renameat,renameat2",
                                        MANTELIX_CLI};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp("strace", argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    std::ifstream in(log);
    std::vector<std::string> lines;
    // A call that another thread interrupted comes in two lines; it counts where it ended.
    std::map<std::string, std::string> unfinished;
    for (std::string line; std::getline(in, line);) {
        const std::string pid = line.substr(0, line.find(' '));
        if (const std::size_t cut = line.find(" <unfinished ...>"); cut != std::string::npos) {
            unfinished[pid] = line.substr(0, cut);
            continue;
        }
        if (const std::size_t at = line.find("<... "); at != std::string::npos) {
            const std::size_t end = line.find(" resumed>", at);
            if (end != std::string::npos) {
                line = unfinished[pid] + line.substr(end + 9);
                unfinished.erase(pid);
            }
        }
        lines.push_back(line);
    }
    ::unlink(log.c_str());
    return lines;
}

std::string joined(const std::string& folder, const std::string& name) {
    if (!name.empty() && name.front() == '/')
        return name;
    if (name == ".")
        return folder;
    return folder + name;
}

// Follows the descriptors through the trace: which path each one stands for.
std::vector<Event> readTrace(const std::vector<std::string>& lines, const std::string& cwd) {
    static const std::regex open(R"re(^(\d+) +openat2?\((AT_FDCWD|\d+), "([^"]*)", ([^)]*)\) += (\d+))re");
    static const std::regex dup(R"re(^(\d+) +fcntl\((\d+), F_DUPFD(_CLOEXEC)?, \d+\) += (\d+))re");
    static const std::regex sync(R"re(^(\d+) +f(data)?sync\((\d+)\) += 0)re");
    static const std::regex rename(
        R"re(^(\d+) +renameat2?\((AT_FDCWD|\d+), "([^"]*)", (AT_FDCWD|\d+), "([^"]*)"(, [A-Z_]+)?\) += 0)re");
    static const std::regex plainRename(R"re(^(\d+) +rename\("([^"]*)", "([^"]*)"\) += 0)re");
    std::map<int, std::string> paths; // descriptor -> path (folders end in a separator)
    std::set<int> folders;
    auto base = [&](const std::string& fd) { return fd == "AT_FDCWD" ? cwd : paths[std::stoi(fd)]; };
    std::vector<Event> events;
    for (const std::string& line : lines) {
        std::smatch m;
        if (std::regex_search(line, m, open)) {
            const int fd = std::stoi(m[5]);
            std::string path = joined(base(m[2]), m[3]);
            const bool folder = m[4].str().find("O_DIRECTORY") != std::string::npos;
            if (folder && path.back() != '/')
                path += '/';
            paths[fd] = path;
            if (folder)
                folders.insert(fd);
            else
                folders.erase(fd);
        } else if (std::regex_search(line, m, dup)) {
            const int from = std::stoi(m[2]);
            const int fd = std::stoi(m[4]);
            paths[fd] = paths[from];
            if (folders.count(from) > 0)
                folders.insert(fd);
            else
                folders.erase(fd);
        } else if (std::regex_search(line, m, sync)) {
            const int fd = std::stoi(m[3]);
            const std::string& path = paths[fd];
            if (folders.count(fd) > 0)
                events.push_back({Event::FolderSynced, path, "", ""});
            else
                events.push_back({Event::FileSynced, path.substr(0, path.rfind('/') + 1),
                                  path.substr(path.rfind('/') + 1), ""});
        } else if (std::regex_search(line, m, plainRename)) {
            const std::string from = joined(cwd, m[2]);
            const std::string to = joined(cwd, m[3]);
            events.push_back({Event::Renamed, to.substr(0, to.rfind('/') + 1), to.substr(to.rfind('/') + 1),
                              from.substr(from.rfind('/') + 1)});
        } else if (std::regex_search(line, m, rename)) {
            const std::string from = joined(base(m[2]), m[3]);
            const std::string to = joined(base(m[4]), m[5]);
            events.push_back({Event::Renamed, to.substr(0, to.rfind('/') + 1), to.substr(to.rfind('/') + 1),
                              from.substr(from.rfind('/') + 1)});
        }
    }
    return events;
}

// Every rename into place: its file flushed before, its folder flushed after. Returns
// the names put in place, to be compared with what the case expects.
std::set<std::string> checkOrder(const std::vector<Event>& events) {
    std::set<std::string> placed;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        if (e.kind != Event::Renamed)
            continue;
        bool flushed = false;
        for (std::size_t j = 0; j < i; ++j)
            flushed = flushed || (events[j].kind == Event::FileSynced && events[j].folder == e.folder &&
                                  events[j].name == e.from);
        bool folderAfter = false;
        for (std::size_t j = i + 1; j < events.size(); ++j)
            folderAfter = folderAfter || (events[j].kind == Event::FolderSynced && events[j].folder == e.folder);
        EXPECT_TRUE(flushed) << e.folder << e.from << " renamed to " << e.name << " unflushed";
        EXPECT_TRUE(folderAfter) << e.folder << " not flushed after " << e.name << " was put in place";
        placed.insert(e.folder + e.name);
    }
    return placed;
}

struct DurabilityCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> placed; // relative to the test's folder
};

void PrintTo(const DurabilityCase& c, std::ostream* os) { *os << c.name; }

class DurabilityTest : public ::testing::TestWithParam<DurabilityCase> {};

TEST_P(DurabilityTest, EveryFilePutInPlaceIsFlushedThenRenamedThenItsFolderFlushed) {
    if (!haveStrace())
        GTEST_SKIP() << "strace is not installed";
    const DurabilityCase& c = GetParam();
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("site").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("site/sub").c_str(), 0755), 0);
    WriteFileBytes(dir.file("site/index.html"), "<p>index</p>");
    WriteFileBytes(dir.file("site/sub/c.htm"), "<p>c</p>");
    WriteFileBytes(dir.file("site/style.css"), "p{}");
    ASSERT_EQ(::mkdir(dir.file("site/img").c_str(), 0755), 0);
    WriteFileBytes(dir.file("site/img/logo.png"), "PNG");
    const std::set<std::string> placed = checkOrder(readTrace(traced(dir.path(), c.args), dir.path()));
    std::set<std::string> expected;
    for (const std::string& p : c.placed)
        expected.insert(dir.file(p));
    EXPECT_EQ(placed, expected);
}

// The pages of a batch and their backups are all flushed before the batch's first
// rename: the renames then follow each other without a wait for the disk between them.
TEST(BatchOrder, EveryFileOfABatchIsFlushedBeforeItsFirstRename) {
    if (!haveStrace())
        GTEST_SKIP() << "strace is not installed";
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("site").c_str(), 0755), 0);
    for (const char* name : {"a.html", "b.html", "c.html"})
        WriteFileBytes(dir.file(std::string("site/") + name), "<p>page</p>");
    const std::vector<Event> events =
        readTrace(traced(dir.path(), {"encrypt", "-r", "-j", "1", "site"}), dir.path());
    std::size_t files = 0, renames = 0;
    bool renamed = false;
    for (const Event& e : events) {
        if (e.kind == Event::Renamed) {
            renamed = true;
            ++renames;
        } else if (e.kind == Event::FileSynced) {
            ++files;
            EXPECT_FALSE(renamed) << e.folder << e.name << " flushed after a rename of its batch";
        }
    }
    // Three pages and three backups, each flushed and renamed.
    EXPECT_EQ(files, 6u);
    EXPECT_EQ(renames, 6u);
}

const DurabilityCase kCases[] = {
    {"PagesAndBackups",
     {"encrypt", "-r", "-j", "2", "site"},
     {"site/index.html", "site/index.~html", "site/sub/c.htm", "site/sub/c.~htm"}},
    {"BackupsInTheirOwnFolder",
     {"encrypt", "-r", "--backup-dir", "bak", "site"},
     {"site/index.html", "bak/index.~html", "site/sub/c.htm", "bak/sub/c.~htm"}},
    {"OutputFolder",
     {"encrypt", "-r", "--output-dir", "out", "site"},
     {"out/index.html", "out/style.css", "out/img/logo.png", "out/sub/c.htm"}},
    {"SafeSaveOfAProject", {"save", "site.mtx", "site/index.html"}, {"site.mtx"}},
};

INSTANTIATE_TEST_SUITE_P(Runs, DurabilityTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DurabilityCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace mantelix
