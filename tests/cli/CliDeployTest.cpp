// SPDX-License-Identifier: MIT
// What a deploy script relies on: values taken as written, lines that name their file
// and reason, a clean terminal, workers that fit the machine, loud empty inputs, a
// dry run that touches nothing, and lists of files from a file or a pipe.
#include "cli/Processors.h"
#include "encoding/PageEncoder.h"
#include "encoding/VisitorMessage.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "project/ProjectFile.h"
#include "tests/cli/CliHarness.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace mantelix {
namespace {

using test::CliResult;
using test::CliTest;
using test::Encoded;
using test::ReadFileBytes;
using test::Snapshot;
using test::TempDir;
using test::WriteFileBytes;

const std::string kDone = "Fertig: Verschl\xC3\xBCsselung beendet.\n";

CliResult withInput(const std::vector<std::string>& args, const std::string& input) {
    return test::RunCliWithInput(args, input);
}

// ---- Values are values ------------------------------------------------------------

struct ValueCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    // For status 0: files and the bytes they must hold afterwards. For status 2: a part
    // of the error; nothing may have changed.
    std::map<std::string, std::string> after;
    std::string error;
};

void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name << ":";
    for (const std::string& a : c.args)
        *os << " " << a;
}

class ValueTest : public CliTest, public ::testing::WithParamInterface<ValueCase> {
protected:
    void SetUp() override {
        CliTest::SetUp();
        WriteFileBytes(dir.file("a.htm"), "a");
        WriteFileBytes(dir.file("b.htm"), "b");
        WriteFileBytes(dir.file("msg.txt"), "M");
        WriteFileBytes(dir.file("list.txt"), "b.htm\n");
        ASSERT_EQ(::mkdir(dir.file("s").c_str(), 0755), 0);
        WriteFileBytes(dir.file("s/c.htm"), "c");
        Project project;
        project.items = {dir.file("a.htm")};
        project.message = "P";
        test::RecordingMessages messages;
        ASSERT_TRUE(SaveFile(dir.file("p.mtx"), project, messages));
    }
};

TEST_P(ValueTest, TakenAsWrittenNeverTheNextArgument) {
    const ValueCase& c = GetParam();
    const auto before = Snapshot(dir.path());
    const CliResult r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status != 0) {
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_EQ(Snapshot(dir.path()), before);
        return;
    }
    EXPECT_EQ(r.err, "");
    for (const auto& [file, bytes] : c.after)
        EXPECT_EQ(ReadFileBytes(dir.file(file)), bytes) << file;
}

const std::string kDefault(kDefaultVisitorMessage);
const ValueCase kValueCases[] = {
    {"EmptyMessage", {"encrypt", "--no-backup", "--message=", "a.htm", "b.htm"}, 0,
     {{"a.htm", Encoded("a", "")}, {"b.htm", Encoded("b", "")}}, ""},
    {"MessageSpaced", {"encrypt", "--no-backup", "--message", "-x", "a.htm"}, 0,
     {{"a.htm", Encoded("a", "-x")}, {"b.htm", "b"}}, ""},
    {"MessageFileEquals", {"encrypt", "--no-backup", "--message-file=msg.txt", "a.htm"}, 0,
     {{"a.htm", Encoded("a", "M")}}, ""},
    {"MessageFileSpaced", {"encrypt", "--no-backup", "--message-file", "msg.txt", "a.htm"}, 0,
     {{"a.htm", Encoded("a", "M")}}, ""},
    {"EmptyMessageFile", {"encrypt", "--message-file=", "a.htm", "b.htm"}, 2, {},
     "--message-file verlangt eine Datei, keinen leeren Wert"},
    {"ProjectEquals", {"encrypt", "--no-backup", "--project=p.mtx"}, 0, {{"a.htm", Encoded("a", "P")}}, ""},
    {"ProjectSpaced", {"encrypt", "--no-backup", "--project", "p.mtx"}, 0, {{"a.htm", Encoded("a", "P")}}, ""},
    {"EmptyProject", {"encrypt", "--project=", "a.htm"}, 2, {},
     "--project verlangt eine Projektdatei (.mtx), keinen leeren Wert"},
    {"OutputDirEquals", {"encrypt", "--output-dir=out", "a.htm"}, 0, {{"out/a.htm", Encoded("a")}, {"a.htm", "a"}}, ""},
    {"OutputDirSpaced", {"encrypt", "--output-dir", "out", "a.htm"}, 0, {{"out/a.htm", Encoded("a")}}, ""},
    {"EmptyOutputDir", {"encrypt", "--output-dir=", "a.htm", "b.htm"}, 2, {},
     "--output-dir verlangt einen Ordner, keinen leeren Wert"},
    {"ExtEquals", {"encrypt", "--no-backup", "-r", "--ext=htm", "s"}, 0, {{"s/c.htm", Encoded("c")}}, ""},
    {"ExtSpaced", {"encrypt", "--no-backup", "-r", "--ext", "htm", "s"}, 0, {{"s/c.htm", Encoded("c")}}, ""},
    {"EmptyExt", {"encrypt", "-r", "--ext=", "s"}, 2, {}, "--ext verlangt Endungen, durch Kommas getrennt"},
    {"JobsGlued", {"encrypt", "--no-backup", "-j2", "a.htm"}, 0, {{"a.htm", Encoded("a")}}, ""},
    {"JobsShortSpaced", {"encrypt", "--no-backup", "-j", "2", "a.htm"}, 0, {{"a.htm", Encoded("a")}}, ""},
    {"JobsEquals", {"encrypt", "--no-backup", "--jobs=2", "a.htm"}, 0, {{"a.htm", Encoded("a")}}, ""},
    {"JobsSpaced", {"encrypt", "--no-backup", "--jobs", "2", "a.htm"}, 0, {{"a.htm", Encoded("a")}}, ""},
    {"EmptyJobs", {"encrypt", "--jobs=", "a.htm"}, 2, {}, "--jobs verlangt eine Zahl von 1 bis 64"},
    {"JobsAlone", {"encrypt", "a.htm", "-j"}, 2, {}, "-j verlangt einen Wert: eine Zahl von 1 bis 64"},
    {"TooManyJobs", {"encrypt", "--jobs", "65", "a.htm"}, 2, {}, "--jobs verlangt eine Zahl von 1 bis 64"},
    {"FilesFromEquals", {"encrypt", "--no-backup", "--files-from=list.txt"}, 0,
     {{"b.htm", Encoded("b")}, {"a.htm", "a"}}, ""},
    {"FilesFromSpaced", {"encrypt", "--no-backup", "a.htm", "--files-from", "list.txt"}, 0,
     {{"a.htm", Encoded("a")}, {"b.htm", Encoded("b")}}, ""},
    {"EmptyFilesFrom", {"encrypt", "--files-from=", "a.htm"}, 2, {}, "--files-from verlangt eine Datei, keinen leeren"},
    {"MissingFilesFrom", {"check", "--files-from", "gone.txt"}, 2, {},
     "Konnte die Liste gone.txt nicht lesen (Datei oder Verzeichnis nicht gefunden)"},
    {"NullWithoutList", {"encrypt", "-0", "a.htm"}, 2, {}, "-0, --null gilt nur mit --files-from"},
    {"FilesFromWithProject", {"encrypt", "--project", "p.mtx", "--files-from", "list.txt"}, 2, {},
     "--project nimmt die Dateien aus dem Projekt"},
    {"FilesFromAndStandardInput", {"encrypt", "--files-from", "list.txt", "-"}, 2, {}, "die einzige DATEI"},
    {"DryRunOfStandardInput", {"encrypt", "-n", "-"}, 2, {}, "weder -r noch --output-dir noch --dry-run"},
    {"DryRunForCheck", {"check", "--dry-run", "a.htm"}, 2, {}, "unbekannte Option --dry-run f\xC3\xBCr check"},
    {"VersionWithMore", {"--version", "a.htm"}, 2, {}, "--version nimmt keine weiteren Argumente"},
    {"HelpWithMore", {"help", "encrypt"}, 2, {}, "help nimmt keine weiteren Argumente"},
    {"CommandHelpWithMore", {"encrypt", "--help", "a.htm"}, 2, {}, "--help steht allein"},
    {"GroupedFlagsAndValue", {"encrypt", "-rj1", "--no-backup", "s"}, 0, {{"s/c.htm", Encoded("c")}}, ""},
};

INSTANTIATE_TEST_SUITE_P(CommandLines, ValueTest, ::testing::ValuesIn(kValueCases),
                         [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// ---- Lines that name their file and reason ----------------------------------------

struct LineCase {
    const char* name;
    std::function<void()> plant; // the failure, planted just before the run
    std::vector<std::string> args;
    std::string line; // the one line on standard error
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineTest : public CliTest, public ::testing::WithParamInterface<LineCase> {
protected:
    void SetUp() override {
        CliTest::SetUp();
        ASSERT_EQ(::mkdir(dir.file("site").c_str(), 0755), 0);
        WriteFileBytes(dir.file("site/a.htm"), "<p>a</p>");
        WriteFileBytes(dir.file("site/b.htm"), "<p>b</p>");
    }
    void TearDown() override {
        testing::ClearWriteFault();
        CliTest::TearDown();
    }
};

TEST_P(LineTest, OneLineWithTheFileAsGivenAndTheReason) {
    const LineCase& c = GetParam();
    c.plant();
    const CliResult r = run(c.args);
    testing::ClearWriteFault();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.line + "\n");
}

const std::string kCopy = "Fehler beim Kopieren der verschl\xC3\xBCsselten Datei!";
const LineCase kLineCases[] = {
    {"MissingFile", [] {}, {"encrypt", "--no-backup", "site/a.htm", "site/gone.htm"},
     "Konnte die Datei site/gone.htm nicht \xC3\xB6" "ffnen! (Datei oder Verzeichnis nicht gefunden)"},
    // Both pages are prepared, then flushed in turn: the second flush is the second page's.
    {"FailingFlushOfTheSecondPage", [] { testing::FailNthCall(testing::Call::Sync, 2, EIO); },
     {"encrypt", "--no-backup", "-j", "1", "site/a.htm", "site/b.htm"},
     "site/b.htm: " + kCopy + " (Eingabe-/Ausgabefehler)"},
    {"FullDisk", [] { testing::FailNthWrite(1, ENOSPC); }, {"encrypt", "--no-backup", "-j", "1", "-r", "site"},
     "site/a.htm: " + kCopy + " (Auf dem Ger\xC3\xA4t ist kein Speicherplatz mehr verf\xC3\xBCgbar)"},
    {"ShortWrite", [] { testing::FailNthWrite(1, 0); }, {"encrypt", "--no-backup", "-j", "1", "./site/a.htm"},
     "./site/a.htm: " + kCopy + " (Der Datentr\xC3\xA4ger ist voll)"},
    {"FailingRename", [] { testing::FailNthCall(testing::Call::Rename, 1, EXDEV); },
     {"encrypt", "--no-backup", "-j", "1", "site/a.htm"},
     "site/a.htm: " + kCopy + " (Ung\xC3\xBCltiger Link \xC3\xBC" "ber Ger\xC3\xA4tegrenzen hinweg)"},
    // The page's new content is made first, its backup second.
    {"BackupNotMade", [] { testing::FailNthCall(testing::Call::Create, 2, EACCES); },
     {"encrypt", "-j", "1", "site/a.htm"}, "site/a.htm: Konnte die Datei site/a.~htm nicht erstellen! (Keine Berechtigung)"},
    {"TargetNotMade", [] { testing::FailNthCall(testing::Call::Create, 1, EROFS); },
     {"encrypt", "-j", "1", "--output-dir", "out", "-r", "site/"},
     "site/a.htm: Konnte die Datei out/a.htm nicht erstellen! (Das Dateisystem ist nur lesbar)"},
    {"NotAnEncodedPage", [] {}, {"decrypt", "--no-backup", "site/a.htm"},
     "Die Datei site/a.htm ist keine verschl\xC3\xBCsselte HTML-Datei!"},
};

INSTANTIATE_TEST_SUITE_P(PlantedFailures, LineTest, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// ---- A clean terminal --------------------------------------------------------------

TEST_F(CliTest, OnATerminalTheFinalLineStandsOnALineOfItsOwn) {
    for (const char* name : {"a.htm", "b.htm"})
        WriteFileBytes(dir.file(name), "<p>page</p>");
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo terminal on this system";
    std::FILE* terminal = std::fopen(::ptsname(master), "w");
    ASSERT_NE(terminal, nullptr);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    // Standard output and standard error on the one terminal, as in an interactive shell.
    CliStreams streams;
    streams.out = terminal;
    streams.err = terminal;
    streams.progressAfter = std::chrono::milliseconds(0);
    EXPECT_EQ(RunCli({"encrypt", "--no-backup", "-j", "1", "a.htm", "b.htm"}, streams), 0);
    std::fclose(terminal);
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<std::size_t>(n));
    ::close(master);
    EXPECT_NE(shown.find("2/2 Seiten"), std::string::npos) << shown;
    const std::size_t done = shown.find("Fertig: ");
    ASSERT_NE(done, std::string::npos) << shown;
    // The progress line was cleared right before it, not glued to it.
    EXPECT_EQ(shown.substr(done >= 4 ? done - 4 : 0, 4), "\r\033[K") << shown;
}

// ---- Workers that fit the machine -------------------------------------------------

TEST(Processors, TheAffinityMaskBoundsTheWorkers) {
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    const int usable = cli::UsableProcessors();
    ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(usable, 1);
    EXPECT_LE(cli::UsableProcessors(), CPU_COUNT(&all));
}

TEST(Processors, ACgroupQuotaBoundsThemToo) {
    TempDir root;
    const std::string v2 = root.file("v2");
    const std::string self = root.file("self");
    std::filesystem::create_directories(v2 + "/outer/inner");
    std::filesystem::create_directories(root.file("v1/cpu,cpuacct/docker/x"));
    struct Case {
        const char* name;
        std::string cgroup;                         // /proc/self/cgroup
        std::map<std::string, std::string> files;   // under the root
        int limit;
    };
    const std::vector<Case> cases = {
        {"no quota", "0::/outer/inner\n", {{"v2/outer/inner/cpu.max", "max 100000\n"}}, 0},
        {"a quota rounded up", "0::/outer/inner\n", {{"v2/outer/inner/cpu.max", "250000 100000\n"}}, 3},
        {"a tighter parent", "0::/outer/inner\n",
         {{"v2/outer/inner/cpu.max", "400000 100000\n"}, {"v2/outer/cpu.max", "150000 100000\n"}}, 2},
        {"less than one", "0::/outer/inner\n", {{"v2/outer/inner/cpu.max", "20000 100000\n"}}, 1},
        {"first version", "4:cpu,cpuacct:/docker/x\n",
         {{"v1/cpu,cpuacct/docker/x/cpu.cfs_quota_us", "200000\n"},
          {"v1/cpu,cpuacct/docker/x/cpu.cfs_period_us", "100000\n"}}, 2},
        {"first version without quota", "4:cpu,cpuacct:/docker/x\n",
         {{"v1/cpu,cpuacct/docker/x/cpu.cfs_quota_us", "-1\n"},
          {"v1/cpu,cpuacct/docker/x/cpu.cfs_period_us", "100000\n"}}, 0},
    };
    for (const Case& c : cases) {
        for (const char* stale : {"v2/outer/inner/cpu.max", "v2/outer/cpu.max", "v1/cpu,cpuacct/docker/x/cpu.cfs_quota_us",
                                  "v1/cpu,cpuacct/docker/x/cpu.cfs_period_us"})
            ::unlink(root.file(stale).c_str());
        WriteFileBytes(self, c.cgroup);
        for (const auto& [name, text] : c.files)
            WriteFileBytes(root.file(name), text);
        const std::string base = c.cgroup.rfind("0::", 0) == 0 ? v2 : root.file("v1");
        EXPECT_EQ(cli::CgroupProcessorLimit(base, self), c.limit) << c.name;
    }
}

// ---- Nothing to do is an error ----------------------------------------------------

TEST_F(CliTest, AFolderWithoutPagesIsReported) {
    ASSERT_EQ(::mkdir(dir.file("empty").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("css").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("site").c_str(), 0755), 0);
    WriteFileBytes(dir.file("css/style.css"), "p{}");
    WriteFileBytes(dir.file("site/a.htm"), "<p>a</p>");
    const std::string noPage = " enth\xC3\xA4lt keine Seite (*.htm, *.html)!\n";

    CliResult r = run({"encrypt", "--no-backup", "-r", "empty/", "site", "css"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Der Ordner empty/" + noPage + "Der Ordner css" + noPage);
    EXPECT_EQ(ReadFileBytes(dir.file("site/a.htm")), Encoded("<p>a</p>"));

    // A folder inside another one given is not empty for that.
    r = run({"check", "-r", "site", "./site"});
    EXPECT_EQ(r.status, 0) << r.out;

    r = run({"check", "-r", "css"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "css: enth\xC3\xA4lt keine Seite\n");
    r = run({"encrypt", "-r", "--ext", "php", "site"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Der Ordner site enth\xC3\xA4lt keine Seite (*.php)!\n");
    r = run({"save", "p.mtx", "-r", "empty"});
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(FileExists(dir.file("p.mtx")));

    r = withInput({"encrypt", "--files-from", "-", "-0"}, std::string("\0\0", 2));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Die Liste - nennt keine Datei!\n");
}

// ---- A dry run --------------------------------------------------------------------

// What the system keeps of each name under `dir` besides its bytes: inode, mode and
// times (of a folder not the access time, which listing it sets, as any walk does).
// Nothing is read, so taking it changes no access time.
std::map<std::string, std::string> metadata(const std::string& dir) {
    std::map<std::string, std::string> state;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        struct stat st {};
        EXPECT_EQ(::lstat(entry.path().c_str(), &st), 0) << entry.path();
        auto time = [](const struct timespec& t) { return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec); };
        state[entry.path().string()] = std::to_string(st.st_ino) + "|" + std::to_string(st.st_mode) + "|" +
                                       (S_ISDIR(st.st_mode) ? std::string() : time(st.st_atim)) + "|" +
                                       time(st.st_mtim) + "|" + time(st.st_ctim);
    }
    return state;
}

TEST_F(CliTest, ADryRunSaysWhatWouldBeDoneAndTouchesNothing) {
    ASSERT_EQ(::mkdir(dir.file("site").c_str(), 0755), 0);
    WriteFileBytes(dir.file("site/a.htm"), "<p>a</p>");
    WriteFileBytes(dir.file("site/a.~htm"), "old backup");
    WriteFileBytes(dir.file("site/b.htm"), Encoded("<p>b</p>"));
    WriteFileBytes(dir.file("site/style.css"), "p{}");
    ASSERT_EQ(::mkfifo(dir.file("fifo.htm").c_str(), 0600), 0);
    const auto bytes = Snapshot(dir.path());
    // Times in the past, so that any read would give a file a new access time.
    for (const char* name : {"site/a.htm", "site/a.~htm", "site/b.htm", "site/style.css"}) {
        const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.file(name).c_str(), times, 0), 0);
    }
    const auto before = metadata(dir.path());
    const std::string w = ": w\xC3\xBCrde ";
    const std::string fifoRefused = "fifo.htm" + w + "abgelehnt: Konnte die Datei fifo.htm nicht \xC3\xB6" "ffnen! "
                                    "(Keine gew\xC3\xB6hnliche Datei)\n";

    CliResult r = run({"encrypt", "-n", "-r", "--skip-encoded", "site", "fifo.htm"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "site/a.htm" + w + "verschl\xC3\xBCsselt, Sicherung: site/a.~0htm\n"
                     "site/b.htm" + w + "\xC3\xBC" "bersprungen (schon verschl\xC3\xBCsselt)\n" + fifoRefused);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(metadata(dir.path()), before);

    r = run({"decrypt", "--dry-run", "--no-backup", "-q", "-r", "site", "fifo.htm"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "site/a.htm" + w + "abgelehnt: Die Datei site/a.htm ist keine verschl\xC3\xBCsselte HTML-Datei!\n" +
                         fifoRefused);
    EXPECT_EQ(metadata(dir.path()), before);

    r = run({"encrypt", "--dry-run", "-r", "site", "--output-dir=www"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "site/style.css" + w + "unver\xC3\xA4ndert nach www/style.css kopiert\n"
                     "site/a.htm" + w + "verschl\xC3\xBCsselt nach www/a.htm\n"
                     "site/b.htm" + w + "verschl\xC3\xBCsselt nach www/b.htm\n");
    EXPECT_EQ(metadata(dir.path()), before);
    EXPECT_EQ(Snapshot(dir.path()), bytes);
}

// ---- Lists of files ---------------------------------------------------------------

TEST_F(CliTest, FilesFromAListOrAPipe) {
    ASSERT_EQ(::mkdir(dir.file("site").c_str(), 0755), 0);
    const std::vector<std::string> names = {"site/with space.htm", "site/new\nline.htm", "site/plain.htm"};
    for (const std::string& name : names)
        WriteFileBytes(dir.file(name), "<p>" + name + "</p>");
    WriteFileBytes(dir.file("list.txt"), "site/plain.htm\n\nsite/with space.htm\n");

    CliResult r = run({"check", "--files-from", "list.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.substr(0, r.out.find(':')), "site/plain.htm");
    EXPECT_NE(r.out.find("\nsite/with space.htm: nicht verschl"), std::string::npos) << r.out;

    // As find -print0 writes it, from standard input.
    const std::string nul("site/new\nline.htm\0site/with space.htm\0", 38);
    r = withInput({"encrypt", "--no-backup", "-0", "--files-from", "-"}, nul);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kDone);
    EXPECT_EQ(ReadFileBytes(dir.file(names[0])), Encoded("<p>" + names[0] + "</p>"));
    EXPECT_EQ(ReadFileBytes(dir.file(names[1])), Encoded("<p>" + names[1] + "</p>"));
    EXPECT_EQ(ReadFileBytes(dir.file(names[2])), "<p>site/plain.htm</p>");

    WriteFileBytes(dir.file("list0"), std::string("site/plain.htm\0site/gone.htm\0", 29));
    r = run({"encrypt", "--no-backup", "--null", "--files-from=list0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Konnte die Datei site/gone.htm nicht \xC3\xB6" "ffnen! (Datei oder Verzeichnis nicht gefunden)\n");
    EXPECT_EQ(ReadFileBytes(dir.file(names[2])), Encoded("<p>site/plain.htm</p>"));
}

} // namespace
} // namespace mantelix
