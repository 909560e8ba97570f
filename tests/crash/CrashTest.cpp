// SPDX-License-Identifier: MIT
#include "encoding/PageEncoder.h"
#include "encoding/VisitorMessage.h"
#include "platform/FileSystem.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <map>
#include <optional>
#include <pwd.h>
#include <random>
#include <set>
#include <sys/ioctl.h>
#include <sys/stat.h>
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

// Who a run works as: an ordinary user that a child of a test run by root drops to, and
// the copy of the program that user can reach.
struct Account {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string program;
};

// Starts the program with `args`, its output thrown away, its messages into `messages`;
// `env` entries ("NAME=value") are put before the test's own, `as` drops to that user.
pid_t startWith(const std::vector<std::string>& args, int messages, const std::vector<std::string>& env = {},
                const Account* as = nullptr) {
    std::vector<char*> argv;
    static const std::string built = MANTELIX_CLI;
    const std::string& program = as != nullptr ? as->program : built;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Made before the fork: the child only calls what is safe after one.
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    for (char** e = environ; *e != nullptr; ++e)
        if (std::none_of(env.begin(), env.end(), [&](const std::string& mine) {
                return std::strncmp(*e, mine.c_str(), mine.find('=') + 1) == 0;
            }))
            envp.push_back(*e);
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(messages, 2);
        ::signal(SIGPIPE, SIG_DFL);
        if (as != nullptr && (::setgroups(0, nullptr) != 0 || ::setgid(as->gid) != 0 || ::setuid(as->uid) != 0))
            ::_exit(126);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// The same with the messages into the file `log`.
pid_t start(const std::vector<std::string>& args, const std::string& log = "/dev/null",
            const std::vector<std::string>& env = {}, const Account* as = nullptr) {
    const int messages = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = startWith(args, messages, env, as);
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

// A signal stops a run before its next page: the run is held up writing its messages
// about the missing files in front (into a pipe that is full), then signalled; none of
// the pages behind them is touched, and it ends with 128 + the signal's number. A run
// that only noted the signal and went on to the end would encode them all.
TEST(CrashTest, ASignalStopsTheRunBeforeItsNextPage) {
    TempDir site;
    std::vector<std::string> args = {"encrypt", "-j", "1", "--no-backup"};
    for (int i = 0; i < 1500; ++i)
        args.push_back(site.file("missing-page-with-a-long-name-" + std::to_string(i) + ".html"));
    std::vector<std::string> pages;
    for (int i = 0; i < 50; ++i) {
        pages.push_back(site.file("page" + std::to_string(i) + ".html"));
        WriteFileBytes(pages.back(), "<p>" + std::to_string(i));
        args.push_back(pages.back());
    }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    (void)::fcntl(fds[1], F_SETPIPE_SZ, 4096); // fills sooner; the default holds less than the messages too
    const pid_t pid = startWith(args, fds[1]);
    ::close(fds[1]);
    // Held up: the pipe stops filling.
    int held = 0, last = -1;
    for (const auto deadline = Clock::now() + std::chrono::seconds(30); held < 10 && Clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        int queued = 0;
        ASSERT_EQ(::ioctl(fds[0], FIONREAD, &queued), 0);
        held = queued == last && queued > 0 ? held + 1 : 0;
        last = queued;
    }
    ASSERT_EQ(held, 10) << "the run was not held up by its messages: " << last << " bytes of them";
    for (std::size_t i = 0; i < pages.size(); ++i)
        ASSERT_EQ(ReadFileBytes(pages[i]), "<p>" + std::to_string(i)) << "done before the signal came";
    ::kill(pid, SIGTERM);
    char buffer[4096];
    while (::read(fds[0], buffer, sizeof buffer) > 0) {
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    for (std::size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(ReadFileBytes(pages[i]), "<p>" + std::to_string(i)) << pages[i] << " was done after the signal";
    for (const std::string& name : ListDirectory(site.path()))
        EXPECT_FALSE(isRunTemp(name)) << name;
}

#ifdef MANTELIX_CRASH_SMALL
constexpr int kDeployKills = 24;
constexpr std::size_t kDeployLarge = 1024 * 1024;
#else
constexpr int kDeployKills = 40;
constexpr std::size_t kDeployLarge = 4 * 1024 * 1024;
#endif
// Whatever the kills, a test stops trying once this is spent.
constexpr auto kDeployTime = std::chrono::seconds(25);

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

// Every regular file under `root`, by its path below it.
Tree readTree(const std::string& root) {
    Tree tree;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && !e.is_symlink())
            tree[fs::relative(e.path(), root).string()] = ReadFileBytes(e.path().string());
    return tree;
}

// Every name under `root` that is a run's own temporary file, folders included.
std::vector<std::string> runTempsUnder(const std::string& root) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (isRunTemp(e.path().filename().string()))
            found.push_back(fs::relative(e.path(), root).string());
    return found;
}

std::string randomBytes(std::mt19937& random, std::size_t size) {
    std::string s(size, '\0');
    for (char& c : s)
        c = static_cast<char>(random());
    return s;
}

// What a deploy of `site` must leave in its folder: pages encoded, every other file as
// it is, backups and version control left out. Hidden names are never pages.
Tree mirrorOf(const Tree& site, const std::string& message) {
    Tree mirror;
    for (const auto& [path, content] : site) {
        const fs::path p(path);
        bool hidden = false, versionControl = false;
        for (const auto& part : p) {
            hidden |= part.string().front() == '.';
            versionControl |= part == ".git";
        }
        const std::string name = p.filename().string();
        if (versionControl || name.find(".~") != std::string::npos)
            continue;
        std::string ext = p.extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        mirror[path] = !hidden && (ext == ".html" || ext == ".htm") ? EncodePage(content, message) : content;
    }
    return mirror;
}

// Kills `--output-dir` runs over a whole site (pages of up to a few MB, hidden files, a
// large file copied as it is) at random moments, each over a site changed since the run
// before, so that pages are encoded and files copied when the kill comes. Meanwhile
// every file in DIR is its old or its complete new content; after the same command run
// to its end, DIR is exactly the mirror, with nothing of the run's own, and the site is
// as the test wrote it.
TEST(CrashTest, KilledDeploysLeaveTheWholeMirrorAfterTheNextRun) {
    std::mt19937 random(20270119);
    TempDir site, out, logs;
    const std::string dir = out.file("public");
    Tree source;
    const char* folders[] = {"", "news/", "news/2026/", "shop/"};
    for (int i = 0; i < 18; ++i) {
        const std::string name = std::string(folders[i % 4]) + "page" + std::to_string(i) + (i % 3 ? ".html" : ".HTM");
        const std::size_t size = i < 14 ? 50 + random() % (40 * 1024) : 200 * 1024 + random() % (800 * 1024);
        source[name] = makeSource(random, size);
    }
    source["index.html"] = makeSource(random, kDeployLarge);
    source["media/film.bin"] = randomBytes(random, kDeployLarge + kDeployLarge / 2);
    source["media/logo.png"] = randomBytes(random, 20 * 1024);
    source[".htaccess"] = "RewriteEngine On\n";
    source[".well-known/security.txt"] = "Contact: mailto:web@example.org\n";
    source[".well-known/acme-challenge/t0k3n"] = "t0k3n.abc\n";
    source[".well-known/hidden.html"] = "<p>not a page";
    source["style.css"] = "p { color: red }\n";
    source["data.tmp"] = "kept";
    source["notes~"] = "kept too";
    source["index.~html"] = "<p>the original";
    source["news/page1.~0html"] = "<p>an older original";
    source[".git/config"] = "[core]\n";
    source[".git/objects/ab/cdef"] = randomBytes(random, 300);
    auto write = [&](const std::string& path) {
        fs::create_directories(fs::path(site.file(path)).parent_path());
        WriteFileBytes(site.file(path), source.at(path));
    };
    for (const auto& entry : source)
        write(entry.first);

    const std::string messages[] = {"Bitte JavaScript einschalten", "Ohne JavaScript bleibt die Seite leer"};
    auto runArgs = [&](const std::string& message) {
        return std::vector<std::string>{"encrypt", "-r", "--delete", "--message", message, "--output-dir", dir,
                                        site.path()};
    };
    int completeFailures = 0;
    auto runToEnd = [&](const std::string& message) {
        const auto begin = Clock::now();
        const std::string log = logs.file("run.log");
        int status = 0;
        ::waitpid(start(runArgs(message), log), &status, 0);
        const auto took = Clock::now() - begin;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << ReadFileBytes(log);
        const Tree now = readTree(dir), want = mirrorOf(source, message);
        for (const auto& [path, content] : want) {
            const auto it = now.find(path);
            if (it == now.end())
                ADD_FAILURE() << path << " is missing from the output folder";
            else if (it->second != content)
                ADD_FAILURE() << path << " in the output folder: " << it->second.size() << " bytes, not its "
                              << content.size();
        }
        for (const auto& entry : now)
            if (want.count(entry.first) == 0)
                ADD_FAILURE() << entry.first << " should not be in the output folder";
        completeFailures += now != want;
        EXPECT_TRUE(runTempsUnder(dir).empty());
        return took;
    };

    // The run after a kill has less to do than a killed one: kills come early rather than late.
    auto duration = runToEnd(messages[0]);
    int kills = 0, finished = 0, leftovers = 0, inDoubt = 0, changedSources = 0;
    const auto deadline = Clock::now() + kDeployTime;
    for (int trial = 1; kills < kDeployKills && Clock::now() < deadline; ++trial) {
        // Every page gets a new result; the large file and two others change a little,
        // and now and then a page and a file come or go, for --delete.
        const std::string& message = messages[trial % 2];
        std::string& film = source.at("media/film.bin");
        const std::size_t at = random() % (film.size() - 4096);
        film.replace(at, 4096, randomBytes(random, 4096));
        write("media/film.bin");
        for (int i = 0; i < 2; ++i) {
            auto it = std::next(source.begin(), static_cast<long>(random() % source.size()));
            it->second += "<p>" + std::to_string(trial);
            write(it->first);
        }
        for (const char* extra : {"shop/extra.html", "old/gone.css"})
            if (random() % 4 == 0) {
                if (source.erase(extra) > 0) {
                    DeleteFile(site.file(extra));
                } else {
                    source[extra] = "<p>extra " + std::to_string(trial);
                    write(extra);
                }
            }

        const Tree before = readTree(dir), want = mirrorOf(source, message);
        const pid_t pid = start(runArgs(message));
        std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(duration) *
                                    static_cast<long>(random() % 1000) / 1000);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            ++kills;
        else
            ++finished;
        for (const auto& [path, content] : readTree(dir)) {
            if (isRunTemp(fs::path(path).filename().string())) {
                ++leftovers;
                continue;
            }
            const auto old = before.find(path), next = want.find(path);
            if ((old == before.end() || old->second != content) && (next == want.end() || next->second != content)) {
                ++inDoubt;
                ADD_FAILURE() << path << " after a kill is neither its old nor its new content: " << content.size()
                              << " bytes";
            }
        }
        duration = runToEnd(message);
        changedSources += readTree(site.path()) != source;
    }
    std::printf("deploy crash test: %d kills (SIGKILL), %d runs that ended first; %d leftovers of killed runs in the "
                "output folder, all gone after the next run; %d files torn, %d mirrors not whole after the next run, "
                "%d times the site changed\n",
                kills, finished, leftovers, inDoubt, completeFailures, changedSources);
    EXPECT_GE(kills, kDeployKills / 2);
    EXPECT_EQ(changedSources, 0);
}

bool startsWith(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// A run's own copy in the temporary folder: "mantelix-" and the number of its process.
bool isTempFolderCopy(const std::string& name) {
    std::size_t at = std::string_view("mantelix-").size();
    const std::size_t digits = at;
    while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at])))
        ++at;
    return startsWith(name, "mantelix-") && at > digits && at < name.size() && name[at] == '-';
}

// Kills runs over pages whose folder takes no new name, so that each page is overwritten
// in place from a copy in $TMPDIR (a private folder here), at random moments. As root the
// runs drop to an ordinary user, for whom the folder's bits hold. Every page stays its old
// or new content, or holds, torn, its whole new content in the copy kept for that
// (`mantelix-copy-...`); the copies of killed runs (`mantelix-PID-...`) are gone after
// the next whole run, and so are the temporary files of backups in --backup-dir.
TEST(CrashTest, KilledRunsInAFolderWithoutRoomLeaveNoCopyInTheTemporaryFolder) {
    Account user;
    const Account* as = nullptr;
    std::optional<test::ProgramCopy> copy;
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr || nobody->pw_uid == 0)
            GTEST_SKIP() << "running as root with no user \"nobody\" to drop to, for whom a folder's bits hold";
        // Not MANTELIX_CLI itself: the build tree may be shut to that user.
        copy.emplace(MANTELIX_CLI, "--version");
        if (!copy->failure().empty())
            GTEST_SKIP() << "the ordinary user cannot start the program: " << copy->failure();
        user = {nobody->pw_uid, nobody->pw_gid, copy->path()};
        as = &user;
    }
    std::mt19937 random(20270219);
    TempDir base, logs;
    ASSERT_EQ(::chmod(base.path().c_str(), 0755), 0);
    const std::string site = base.file("site/"), tmp = base.file("tmp/"), backups = base.file("backups/");
    for (const std::string& dir : {site, tmp, backups})
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    std::vector<Page> pages;
    for (int i = 0; i < 10; ++i) {
        Page p;
        p.path = site + "page" + std::to_string(i) + ".html";
        p.chain.push_back(makeSource(random, i < 7   ? 100 + random() % (30 * 1024)
                                             : i < 9 ? 200 * 1024 + random() % (600 * 1024)
                                                     : kDeployLarge / 2));
        WriteFileBytes(p.path, p.chain[0]);
        pages.push_back(std::move(p));
    }
    auto own = [&](const std::string& path) {
        if (as != nullptr) {
            EXPECT_EQ(::chown(path.c_str(), as->uid, as->gid), 0) << path;
        }
    };
    for (const std::string& dir : {site, tmp, backups})
        own(dir);
    for (const Page& p : pages)
        own(p.path);
    ASSERT_EQ(::chmod(site.c_str(), 0555), 0);
    // The folder must refuse the run's user a new name, or this tests the wrong path.
    const pid_t probe = ::fork();
    if (probe == 0) {
        if (as != nullptr && (::setgroups(0, nullptr) != 0 || ::setgid(as->gid) != 0 || ::setuid(as->uid) != 0))
            ::_exit(2);
        ::_exit(::open((site + "probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600) < 0 && errno == EACCES ? 0 : 1);
    }
    int probed = 0;
    ::waitpid(probe, &probed, 0);
    if (WIFEXITED(probed) && WEXITSTATUS(probed) == 2)
        GTEST_SKIP() << "cannot drop to an ordinary user here";
    ASSERT_TRUE(WIFEXITED(probed) && WEXITSTATUS(probed) == 0) << "the folder takes new names for the run's user";

    const std::vector<std::string> env = {"TMPDIR=" + tmp};
    auto runArgs = [&](bool encrypting, bool backup) {
        std::vector<std::string> args = {encrypting ? "encrypt" : "decrypt", "-r"};
        if (encrypting) {
            args.push_back("--message");
            args.push_back(kMessage);
        }
        if (backup) {
            args.push_back("--backup-dir");
            args.push_back(backups);
        } else {
            args.push_back("--no-backup");
        }
        args.push_back(site);
        return args;
    };
    auto namesIn = [](const std::string& dir, bool (*which)(const std::string&)) {
        std::vector<std::string> names;
        for (const std::string& name : ListDirectory(dir))
            if (which(name))
                names.push_back(name);
        return names;
    };

    int kills = 0, finished = 0, wholeRuns = 0, torn = 0, badBackups = 0, keptCopies = 0, keptSeen = 0,
        badKept = 0, leftInTemp = 0, leftWithBackups = 0, notSwept = 0;
    // Checks every page, kept copy and backup after a run in the given direction and
    // moves the generations on; what the user would clear away (kept copies, backups) goes.
    auto check = [&](bool encrypting) {
        const std::vector<std::string> kept = namesIn(tmp, [](const std::string& n) {
            return startsWith(n, "mantelix-copy-");
        });
        keptSeen += static_cast<int>(kept.size());
        std::vector<std::size_t> next(pages.size());
        for (std::size_t i = 0; i < pages.size(); ++i) {
            Page& p = pages[i];
            const std::string prefix = "mantelix-copy-" + FileNamePart(p.path) + "-";
            const std::size_t g = p.generation;
            next[i] = encrypting ? g + 1 : (g > 0 ? g - 1 : 0);
            const std::string now = ReadFileBytes(p.path);
            if (now == p.at(g)) {
                // not reached
            } else if (now == p.at(next[i])) {
                p.generation = next[i];
            } else if (std::any_of(kept.begin(), kept.end(), [&](const std::string& c) {
                           return startsWith(c, prefix) && ReadFileBytes(tmp + c) == p.at(next[i]);
                       })) {
                ++keptCopies;
                WriteFileBytes(p.path, p.at(next[i]));
                p.generation = next[i];
            } else {
                ++torn;
                ADD_FAILURE() << p.path << " is torn: " << now.size() << " bytes, generation " << g;
                WriteFileBytes(p.path, p.at(g));
            }
        }
        for (const std::string& c : kept) {
            const auto page = std::find_if(pages.begin(), pages.end(), [&](const Page& p) {
                return startsWith(c, "mantelix-copy-" + FileNamePart(p.path) + "-");
            });
            if (page == pages.end() ||
                ReadFileBytes(tmp + c) != page->at(next[static_cast<std::size_t>(page - pages.begin())])) {
                ++badKept;
                ADD_FAILURE() << c << " is kept, but is not the whole new content of its page";
            }
            DeleteFile(tmp + c);
        }
        for (const std::string& name : ListDirectory(backups)) {
            if (isRunTemp(name))
                continue;
            const auto page = std::find_if(pages.begin(), pages.end(), [&](const Page& p) {
                const std::string n = FileNamePart(p.path);
                return startsWith(name, n.substr(0, n.size() - 5) + ".~");
            });
            bool whole = false;
            for (std::size_t g = 0; page != pages.end() && g <= page->generation + 1 && !whole; ++g)
                whole = ReadFileBytes(backups + name) == page->at(g);
            if (!whole) {
                ++badBackups;
                ADD_FAILURE() << name << " is not a whole backup";
            }
            DeleteFile(backups + name);
        }
        EXPECT_EQ(ListDirectory(site).size(), pages.size()) << "the folder took a new name";
    };
    auto atZero = [&] {
        return std::any_of(pages.begin(), pages.end(), [](const Page& p) { return p.generation == 0; });
    };
    auto direction = [&] {
        const bool anyAtTwo = std::any_of(pages.begin(), pages.end(), [](const Page& p) { return p.generation >= 2; });
        return anyAtTwo ? false : atZero() ? true : random() % 2 == 0;
    };
    // A whole run goes the way no page refuses, with the backups where killed runs put
    // theirs, so it has every leftover to sweep.
    auto runToEnd = [&] {
        const bool encrypting = atZero() || direction();
        const std::string log = logs.file("run.log");
        const auto begin = Clock::now();
        int status = 0;
        ::waitpid(start(runArgs(encrypting, true), log, env, as), &status, 0);
        const auto took = Clock::now() - begin;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << ReadFileBytes(log);
        ++wholeRuns;
        check(encrypting);
        for (const std::string& name : namesIn(tmp, isTempFolderCopy)) {
            ++notSwept;
            ADD_FAILURE() << "a whole run left " << name << " in the temporary folder";
        }
        for (const std::string& name : namesIn(backups, isRunTemp)) {
            ++notSwept;
            ADD_FAILURE() << "a whole run left " << name << " among the backups";
        }
        return took;
    };

    auto duration = runToEnd();
    const auto deadline = Clock::now() + kDeployTime;
    for (int trial = 0; kills < kDeployKills && Clock::now() < deadline; ++trial) {
        const bool encrypting = direction();
        // Decrypting reports the pages a kill left unencoded.
        const int refused = !encrypting && atZero() ? 1 : 0;
        const pid_t pid = start(runArgs(encrypting, random() % 2 == 0), "/dev/null", env, as);
        std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(duration) *
                                    static_cast<long>(random() % 1000) / 1000);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
            ++kills;
        } else {
            ++finished;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == refused) << status;
        }
        check(encrypting);
        // What a killed run left is the next whole run's to sweep; killed runs in a row
        // leave theirs to it as well.
        const int inTemp = static_cast<int>(namesIn(tmp, isTempFolderCopy).size());
        const int withBackups = static_cast<int>(namesIn(backups, isRunTemp).size());
        leftInTemp += inTemp;
        leftWithBackups += withBackups;
        if (inTemp + withBackups > 0 || trial % 3 == 2)
            duration = runToEnd();
    }
    runToEnd();
    std::printf("temporary folder crash test: %d kills (SIGKILL), %d runs that ended first, %d whole runs; killed "
                "runs left %d copies in $TMPDIR and %d temporary files among the backups, %d of them not swept by "
                "the next whole run; %d torn pages, %d truncated backups; %d copies kept "
                "for an overwrite, %d of them not whole, %d pages taken from theirs\n",
                kills, finished, wholeRuns, leftInTemp, leftWithBackups, notSwept, torn, badBackups, keptSeen, badKept,
                keptCopies);
    EXPECT_GE(kills, kDeployKills / 2);
}

} // namespace
} // namespace mantelix
