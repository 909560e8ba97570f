// SPDX-License-Identifier: MIT
// The whole encryption run, with backups, against plain copies of the same files.
//   bench_run [--files=N] [--file_kib=K] [benchmark flags]
#include "bench/HtmlText.h"
#include "encoding/PageEnd.h"
#include "encoding/PageFormScanner.h"
#include "bench/RatioReporter.h"
#include "run/EncryptionRun.h"
#include "encoding/PageEncoder.h"
#include "encoding/VisitorMessage.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/MessageSink.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace mantelix::bench {
namespace {

std::size_t g_files = 1000;
std::size_t g_fileSize = 50 * 1024;

// Counts what a run reports; the benchmark fails on any error.
class CountingMessages : public MessageSink {
public:
    void error(std::string_view, std::string_view) override { ++errors; }
    void information(std::string_view, std::string_view) override {}
    bool confirm(std::string_view, std::string_view) override { return true; }
    int errors = 0;
};

// A folder of `g_files` pages of `g_fileSize` bytes, each different, in the system's
// temporary folder, where the runs also put their temporary files.
class Site {
public:
    Site() {
        std::string pattern = TempDirectory() + "mantelix-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_dir = pattern + "/";
        const std::string text = HtmlLikeText(g_fileSize * 4 + g_files * 61);
        for (std::size_t i = 0; i < g_files; ++i) {
            m_paths.push_back(m_dir + "page" + std::to_string(i) + ".html");
            std::string page = text.substr(i * 61 % (text.size() - g_fileSize), g_fileSize);
            // Up to a tag after which nothing is left open: a page cut inside something
            // is named, and the benchmark fails on any message.
            while (!page.empty() && !PageEndText(FindPageEnd(page)).empty())
                page.resize(page.rfind('>', page.size() - 2) + 1);
            m_contents.push_back(std::move(page));
        }
    }
    ~Site() { std::filesystem::remove_all(m_dir); }

    const std::vector<std::string>& paths() const { return m_paths; }
    const std::string& content(std::size_t i) const { return m_contents[i]; }

    // Puts the pages back as they were and removes every backup.
    void reset() {
        for (const auto& entry : std::filesystem::directory_iterator(m_dir)) {
            if (entry.path().extension().string().rfind(".~", 0) == 0)
                std::filesystem::remove(entry.path());
        }
        for (std::size_t i = 0; i < m_paths.size(); ++i) {
            File f;
            if (!f.open(m_paths[i], File::Mode::Create) || !f.write(m_contents[i].data(), m_contents[i].size()))
                std::abort();
        }
    }

private:
    std::string m_dir;
    std::vector<std::string> m_paths;
    std::vector<std::string> m_contents;
};

Site& site() {
    static Site s;
    return s;
}

void finish(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_files * g_fileSize));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * g_files));
}

void EncryptionRun(benchmark::State& state, int jobs) {
    Site& s = site();
    RunOptions options;
    options.message = kDefaultVisitorMessage;
    options.jobs = jobs;
    for (auto _ : state) {
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
        CountingMessages messages;
        EncryptFiles(s.paths(), options, messages);
        if (messages.errors != 0)
            state.SkipWithError("the run reported a file");
    }
    finish(state);
}

// What any tool that keeps backups must do at least: copy each file to its backup
// and write a file of the same size over it, through the same file class. With
// `grown`, what is written over it is as long as the file's encoded page.
void PlainCopies(benchmark::State& state, bool grown) {
    Site& s = site();
    const std::size_t written = grown ? EncodePage(s.content(0), kDefaultVisitorMessage).size() : g_fileSize;
    auto buffer = std::make_unique<char[]>(std::max<std::size_t>(64 * 1024, written));
    for (auto _ : state) {
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
        for (const std::string& path : s.paths()) {
            File source, backup;
            std::uint64_t size = 0;
            if (!source.open(path, File::Mode::ReadWrite) || !source.size(size) ||
                !backup.open(BackupName(path), File::Mode::CreateNew)) {
                state.SkipWithError("cannot open");
                return;
            }
            for (;;) {
                std::size_t got = 0;
                if (!source.read(buffer.get(), 64 * 1024, got) || (got > 0 && !backup.write(buffer.get(), got))) {
                    state.SkipWithError("cannot copy");
                    return;
                }
                if (got == 0)
                    break;
            }
            if (!source.seek(0)) {
                state.SkipWithError("cannot seek");
                return;
            }
            for (std::uint64_t left = grown ? written : size; left > 0;) {
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, 64 * 1024));
                if (!source.write(buffer.get(), n)) {
                    state.SkipWithError("cannot write");
                    return;
                }
                left -= n;
            }
        }
    }
    finish(state);
}

// The same file traffic as a run with the same durability, by the shortest road: for
// each page a backup and a new file of the encoded page's size, each written beside
// the page, flushed and renamed into place, and the folder flushed once per page.
void DurableCopies(benchmark::State& state) {
    Site& s = site();
    const std::size_t written = EncodePage(s.content(0), kDefaultVisitorMessage).size();
    auto buffer = std::make_unique<char[]>(std::max<std::size_t>(64 * 1024, written));
    auto fail = [&](const char* what) { state.SkipWithError(what); };
    for (auto _ : state) {
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
        for (const std::string& path : s.paths()) {
            File source, backup, page;
            std::string backupTemp, pageTemp;
            std::size_t got = 0;
            if (!source.open(path, File::Mode::Read) || !source.read(buffer.get(), written, got))
                return fail("cannot read");
            if (!CreateUniqueFile(DirectoryPart(path), ".b", backup, backupTemp) || !backup.write(buffer.get(), got) ||
                !backup.sync() || !RenameNoReplace(backupTemp, BackupName(path)))
                return fail("cannot back up");
            if (!CreateUniqueFile(DirectoryPart(path), ".p", page, pageTemp) || !page.write(buffer.get(), written) ||
                !page.sync() || !ReplaceFile(pageTemp, path))
                return fail("cannot replace");
            SyncDirectory(DirectoryPart(path));
        }
    }
    finish(state);
}

// The floor for a run that flushes a batch at once: the same traffic and durability,
// with the files of every 16 pages all flushed before the first of their renames and
// the folder flushed once per batch, as a run batches its pages.
void BatchedDurableCopies(benchmark::State& state) {
    Site& s = site();
    const std::size_t written = EncodePage(s.content(0), kDefaultVisitorMessage).size();
    auto buffer = std::make_unique<char[]>(std::max<std::size_t>(64 * 1024, written));
    auto fail = [&](const char* what) { state.SkipWithError(what); };
    constexpr std::size_t kBatch = 16;
    for (auto _ : state) {
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
        const std::vector<std::string>& paths = s.paths();
        for (std::size_t from = 0; from < paths.size(); from += kBatch) {
            const std::size_t to = std::min(paths.size(), from + kBatch);
            std::vector<File> files(2 * (to - from));
            std::vector<std::string> temps(2 * (to - from));
            for (std::size_t i = from; i < to; ++i) {
                File source;
                std::size_t got = 0;
                File& backup = files[2 * (i - from)];
                File& page = files[2 * (i - from) + 1];
                if (!source.open(paths[i], File::Mode::Read) || !source.read(buffer.get(), written, got))
                    return fail("cannot read");
                if (!CreateUniqueFile(DirectoryPart(paths[i]), ".b", backup, temps[2 * (i - from)]) ||
                    !backup.write(buffer.get(), got) ||
                    !CreateUniqueFile(DirectoryPart(paths[i]), ".p", page, temps[2 * (i - from) + 1]) ||
                    !page.write(buffer.get(), written))
                    return fail("cannot write");
                backup.startWriteback();
                page.startWriteback();
            }
            for (File& f : files)
                if (!f.sync())
                    return fail("cannot flush");
            for (std::size_t i = from; i < to; ++i) {
                if (!RenameNoReplace(temps[2 * (i - from)], BackupName(paths[i])) ||
                    !ReplaceFile(temps[2 * (i - from) + 1], paths[i]))
                    return fail("cannot rename");
            }
            SyncDirectory(DirectoryPart(paths[from]));
        }
    }
    finish(state);
}

} // namespace
} // namespace mantelix::bench

int main(int argc, char** argv) {
    using namespace mantelix::bench;
    return RunBenchmarks(
        argc, argv,
        {{"--files=", [](const std::string& v) { g_files = std::stoul(v); }},
         {"--file_kib=", [](const std::string& v) { g_fileSize = std::stoul(v) * 1024; }}},
        [&](RatioReporter& reporter) {
            benchmark::RegisterBenchmark("PlainCopies", PlainCopies, false)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark("PlainCopiesGrown", PlainCopies, true)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark("DurableCopies", DurableCopies)->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark("BatchedDurableCopies", BatchedDurableCopies)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark("EncryptionRun", EncryptionRun, 1)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            const int jobs = static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
            benchmark::RegisterBenchmark("EncryptionRunParallel", EncryptionRun, jobs)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            reporter.addRatio("Encryption run with backups, time / the same traffic with the same durability",
                              "EncryptionRun", "DurableCopies", true);
            reporter.addRatio("Encryption run with backups, time / the same traffic flushed a batch at once",
                              "EncryptionRun", "BatchedDurableCopies", true);
            reporter.addRatio("Encryption run with backups, " + std::to_string(jobs) +
                                  " pages at once, time / one at a time",
                              "EncryptionRunParallel", "EncryptionRun", true);
            reporter.addRatio("Encryption run with backups, time / plain copies", "EncryptionRun", "PlainCopies", true);
            reporter.addRatio("Encryption run with backups, time / plain copies, page-sized overwrite", "EncryptionRun",
                              "PlainCopiesGrown", true);
            site();
        });
}
