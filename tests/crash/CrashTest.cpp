// SPDX-License-Identifier: MIT
#include "encoding/PageEncoder.h"
#include "encoding/VisitorMessage.h"
#include "platform/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace mantelix {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;
using Clock = std::chrono::steady_clock;

#ifdef MANTELIX_CRASH_SMALL
constexpr int kKills = 30;
constexpr std::size_t kLargePage = 3 * 1024 * 1024;
#else
constexpr int kKills = 100;
constexpr std::size_t kLargePage = 12 * 1024 * 1024;
#endif
constexpr const char* kMessage = "Bitte JavaScript";

// One page of the corpus and what it may hold: generation g is its original encoded
// g times. A run moves a page one generation on (encrypt) or back (decrypt), or not at all.
struct Page {
    std::string path;
    std::vector<std::string> chain;
    std::size_t generation = 0;

    const std::string& at(std::size_t g) {
        while (chain.size() <= g)
            chain.push_back(EncodePage(chain.back(), kMessage));
        return chain[g];
    }
};

std::string makeSource(std::mt19937& random, std::size_t size) {
    static const char* words[] = {"<p>", "Seite", "</p>\n", "<a href=\"/x\">", "</a>", "Gr\xC3\xBC\xC3\x9F" "e",
                                  " ", "<div class=\"k\">", "</div>", "Stra\xC3\x9F" "e", "100%", "\"q\""};
    const bool ascii = random() % 2 == 0;
    std::string s = random() % 2 ? "<!DOCTYPE html>\n" : "";
    while (s.size() < size) {
        const char* w = words[random() % std::size(words)];
        if (ascii && (w[0] == 'G' || w[0] == 'S'))
            w = "Seite";
        s += w;
    }
    return s;
}

// Starts the program with `args`, its output thrown away, its messages into `messages`.
pid_t startWith(const std::vector<std::string>& args, int messages) {
    std::vector<char*> argv;
    static std::string program = MANTELIX_CLI;
    argv.push_back(program.data());
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(messages, 2);
        ::signal(SIGPIPE, SIG_DFL);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// The same with the messages into the file `log`.
pid_t start(const std::vector<std::string>& args, const std::string& log = "/dev/null") {
    const int messages = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = startWith(args, messages);
    ::close(messages);
    return pid;
}

bool isRunTemp(const std::string& name) { return name.find(".~mantelix-") != std::string::npos; }
// The whole new page written before an overwrite in place: kept by design, never swept.
bool isWholeCopy(const std::string& name) { return name.find(".~mantelix-copy-") != std::string::npos; }

// Kills runs over a corpus of small and large pages at random moments, with SIGKILL
// and now and then SIGINT, SIGTERM or SIGHUP: afterwards every page is its old or its
// new content (a page with a second name, overwritten in place, may be torn only with
// its whole new content kept beside it), every backup is a whole copy, a signal the
// program listens to leaves nothing behind and ends it with 128 + its number, and the
// next run cleans up.
TEST(CrashTest, KilledRunsNeverTearAPageOrABackup) {
    std::mt19937 random(20261224);
    TempDir site, logs, links;
    std::vector<Page> pages;
    std::vector<std::size_t> sizes;
    for (int i = 0; i < 40; ++i)
        sizes.push_back(100 + random() % (60 * 1024));
    for (int i = 0; i < 3; ++i)
        sizes.push_back(300 * 1024 + random() % (2 * 1024 * 1024));
    sizes.push_back(kLargePage);
    std::shuffle(sizes.begin(), sizes.end(), random);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        Page p;
        p.path = site.file("page" + std::to_string(i) + ".html");
        p.chain.push_back(makeSource(random, sizes[i]));
        WriteFileBytes(p.path, p.chain[0]);
        if (i % 15 == 7) {
            EXPECT_EQ(::link(p.path.c_str(), links.file("page" + std::to_string(i) + ".html").c_str()), 0);
        }
        pages.push_back(std::move(p));
    }
    auto runArgs = [&](bool encrypting, bool backup) {
        std::vector<std::string> args = {encrypting ? "encrypt" : "decrypt"};
        if (!backup)
            args.push_back("--no-backup");
        if (encrypting) {
            args.push_back("--message");
            args.push_back(kMessage);
        }
        for (const Page& p : pages)
            args.push_back(p.path);
        return args;
    };

    int kills = 0, interrupts = 0, torn = 0, badBackups = 0, finished = 0, keptCopies = 0;
    // Checks every page and backup after a run in the given direction, and moves the
    // generations on; backups are checked and removed, so the disk does not fill.
    auto check = [&](bool encrypting) {
        std::map<std::string, Page*> byName;
        std::vector<std::string> copies;
        for (const std::string& name : ListDirectory(site.path()))
            if (isWholeCopy(name))
                copies.push_back(name);
        for (Page& p : pages) {
            const std::string now = ReadFileBytes(p.path);
            const std::size_t g = p.generation;
            const std::size_t next = encrypting ? g + 1 : (g > 0 ? g - 1 : 0);
            if (now == p.at(g)) {
                // not reached
            } else if (now == p.at(next)) {
                p.generation = next;
            } else if (std::any_of(copies.begin(), copies.end(), [&](const std::string& c) {
                           return c.find("." + FileNamePart(p.path) + ".~") == 0 &&
                                  ReadFileBytes(site.file(c)) == p.at(next);
                       })) {
                // Killed while overwriting in place: the user takes the kept copy.
                ++keptCopies;
                WriteFileBytes(p.path, p.at(next));
                p.generation = next;
            } else {
                ++torn;
                ADD_FAILURE() << p.path << " is torn: " << now.size() << " bytes, generation " << g;
                WriteFileBytes(p.path, p.at(g));
            }
            byName[FileNamePart(p.path).substr(0, FileNamePart(p.path).size() - 5)] = &p;
        }
        for (const std::string& name : ListDirectory(site.path())) {
            const auto mark = name.find(".~");
            if (isWholeCopy(name))
                DeleteFile(site.file(name));
            if (isRunTemp(name) || mark == std::string::npos)
                continue;
            Page* p = byName.at(name.substr(0, mark));
            const std::string backup = ReadFileBytes(site.file(name));
            bool whole = false;
            for (std::size_t g = 0; g <= p->generation + 1 && !whole; ++g)
                whole = backup == p->at(g);
            if (!whole) {
                ++badBackups;
                ADD_FAILURE() << name << " is not a whole backup: " << backup.size() << " bytes";
            }
            DeleteFile(site.file(name));
        }
    };
    auto leftovers = [&] {
        std::set<std::string> names;
        for (const std::string& name : ListDirectory(site.path()))
            if (isRunTemp(name))
                names.insert(name);
        return names;
    };
    auto runToEnd = [&](bool encrypting) {
        const auto begin = Clock::now();
        const std::string log = logs.file("run.log");
        const pid_t pid = start(runArgs(encrypting, true), log);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << ReadFileBytes(log);
        check(encrypting);
        return Clock::now() - begin;
    };

    // Whole runs there and back show how long a run takes, so kills spread over all of it.
    const auto there = runToEnd(true);
    const auto duration = std::min(there, runToEnd(false));
    const auto deadline = Clock::now() + std::chrono::seconds(240);
    for (int trial = 0; (kills < kKills || interrupts < kKills / 10) && Clock::now() < deadline; ++trial) {
        bool anyAtTwo = false, anyAtZero = false;
        for (const Page& p : pages) {
            anyAtTwo |= p.generation >= 2;
            anyAtZero |= p.generation == 0;
        }
        const bool encrypting = anyAtTwo ? false : anyAtZero ? true : random() % 2 == 0;
        const bool interrupt = trial % 9 == 8;
        const int caught = (trial / 9) % 3 == 0 ? SIGINT : (trial / 9) % 3 == 1 ? SIGTERM : SIGHUP;
        const auto leftBefore = leftovers();
        const pid_t pid = start(runArgs(encrypting, random() % 2 == 0));
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(duration) *
                           static_cast<long>(random() % 900) / 1000;
        std::this_thread::sleep_for(delay);
        ::kill(pid, interrupt ? caught : SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
            ++kills;
        } else if (interrupt && ((WIFEXITED(status) && WEXITSTATUS(status) == 128 + caught) ||
                                 (WIFSIGNALED(status) && WTERMSIG(status) == caught))) {
            // (Killed by it outright only when it came before the program could listen.)
            ++interrupts;
            // What killed runs left may still be there; nothing of its own.
            for (const std::string& name : leftovers())
                EXPECT_TRUE(leftBefore.count(name)) << "an interrupted run left " << name;
        } else {
            ++finished;
            EXPECT_TRUE(WIFEXITED(status)) << status;
        }
        check(encrypting);
    }
    // The next whole run removes what the killed ones left beside the pages.
    runToEnd(true);
    EXPECT_TRUE(leftovers().empty());
    std::printf("crash test: %d kills (SIGKILL), %d interrupts (SIGINT, SIGTERM, SIGHUP), %d runs that ended "
                "first; %d torn pages, %d truncated backups, %d pages overwritten in place taken from their "
                "kept copy\n",
                kills, interrupts, finished, torn, badBackups, keptCopies);
    EXPECT_GE(kills, kKills);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(badBackups, 0);
}

// A run whose messages go into a pipe that nobody reads any more (`| head -1` that
// ended) stops as on any other signal: 128 + SIGPIPE, every page whole, nothing left.
TEST(CrashTest, AClosedPipeForTheMessagesEndsTheRunCleanly) {
    TempDir site;
    std::vector<std::string> args = {"encrypt", "-j", "1"};
    for (int i = 0; i < 400; ++i) {
        args.push_back(site.file("gone" + std::to_string(i) + ".html"));
        args.push_back(site.file("page" + std::to_string(i) + ".html"));
        WriteFileBytes(args.back(), "<p>" + std::to_string(i));
    }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    const pid_t pid = startWith(args, fds[1]);
    ::close(fds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGPIPE) << status;
    for (const std::string& name : ListDirectory(site.path())) {
        EXPECT_FALSE(isRunTemp(name)) << name;
        const std::string now = ReadFileBytes(site.file(name));
        if (name.find(".~") == std::string::npos) {
            const std::string old = "<p>" + name.substr(4, name.size() - 9);
            EXPECT_TRUE(now == old || now == EncodePage(old, kDefaultVisitorMessage)) << name;
        }
    }
}

} // namespace
} // namespace mantelix
