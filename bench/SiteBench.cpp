// SPDX-License-Identifier: MIT
// The whole process on a German site in UTF-8 against the same site written in ASCII,
// and against the same site in windows-1252 (which declares it, so that its pages are
// written as their text): `mantelix-cli encrypt --no-backup` over every page, each run
// on a fresh copy; by the clock, and by processor time one page at a time.
//   bench_site [--files=N] [--file_kib=K] [--cli=PATH] [benchmark flags]
#include "bench/HtmlText.h"
#include "bench/QuietRun.h"
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace mantelix::bench {
namespace {

std::size_t g_files = 1000;
std::size_t g_fileSize = 50 * 1024;
std::string g_cli = MANTELIX_CLI_PATH;

namespace fs = std::filesystem;

// The pages of one site in `pristine`, copied into `work` before each run.
enum class Kind { German, Ascii, Windows1252 };

class Site {
public:
    Site(const fs::path& root, Kind kind)
        : m_pristine(root / (kind == Kind::Ascii ? "ascii" : kind == Kind::German ? "german" : "windows-1252")),
          m_work(m_pristine) {
        m_work += "-run";
        fs::create_directories(m_pristine);
        for (std::size_t i = 0; i < g_files; ++i) {
            const std::string name = "page" + std::to_string(i) + ".html";
            std::string page = GermanHtmlText(g_fileSize, static_cast<unsigned>(i + 1), kind == Kind::Ascii);
            // Up to its last tag: a page cut inside one is named, and the run ends with status 1.
            page.resize(page.rfind('>') + 1);
            if (kind == Kind::Windows1252)
                page = Windows1252Page(page);
            std::ofstream(m_pristine / name, std::ios::binary) << page;
            m_paths.push_back((m_work / name).string());
        }
    }

    void copy() const {
        fs::remove_all(m_work);
        fs::copy(m_pristine, m_work);
    }
    const std::vector<std::string>& paths() const { return m_paths; }

private:
    fs::path m_pristine, m_work;
    std::vector<std::string> m_paths;
};

struct Sites {
    fs::path root;
    Site german, ascii, windows1252;
    ~Sites() { fs::remove_all(root); }
};

fs::path makeRoot() {
    std::string pattern = (fs::temp_directory_path() / "mantelix-site-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

Sites& sites() {
    static Sites s = [] {
        const fs::path root = makeRoot();
        return Sites{root, Site(root, Kind::German), Site(root, Kind::Ascii), Site(root, Kind::Windows1252)};
    }();
    return s;
}

// Runs the command line tool; false unless it ends with status 0. `cpu` receives the
// processor time it took (user and system). With `oneAtATime`, one page after the other.
bool runCli(const std::vector<std::string>& files, bool oneAtATime, double& cpu) {
    std::vector<std::string> args = {g_cli, "encrypt", "--no-backup"};
    if (oneAtATime)
        args.insert(args.end(), {"-j", "1"});
    args.insert(args.end(), files.begin(), files.end());
    rusage usage{};
    const bool ok = RunQuietly(std::move(args), usage);
    cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    return ok;
}

// With `cpu`, the time counted is the processor time of the tool, one page after the
// other, instead of the time on the clock, which waits for the disk and moves with
// whatever else uses it (and with several pages at once, for the workers' waits).
void EncryptSite(benchmark::State& state, Kind kind, bool cpu) {
    const Site& site = kind == Kind::Ascii ? sites().ascii : kind == Kind::German ? sites().german : sites().windows1252;
    for (auto _ : state) {
        state.PauseTiming();
        site.copy();
        state.ResumeTiming();
        double seconds = 0;
        if (!runCli(site.paths(), cpu, seconds)) {
            state.SkipWithError("mantelix-cli encrypt failed");
            return;
        }
        if (cpu)
            state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_files * g_fileSize));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * g_files));
}

} // namespace
} // namespace mantelix::bench

int main(int argc, char** argv) {
    using namespace mantelix::bench;
    return RunBenchmarks(argc, argv,
                         {{"--files=", [](const std::string& v) { g_files = std::stoul(v); }},
                          {"--file_kib=", [](const std::string& v) { g_fileSize = std::stoul(v) * 1024; }},
                          {"--cli=", [](const std::string& v) { g_cli = v; }}},
                         [&](RatioReporter& reporter) {
                             benchmark::RegisterBenchmark("SiteAscii", EncryptSite, Kind::Ascii, false)
                                 ->Unit(benchmark::kMillisecond)
                                 ->UseRealTime();
                             benchmark::RegisterBenchmark("SiteGerman", EncryptSite, Kind::German, false)
                                 ->Unit(benchmark::kMillisecond)
                                 ->UseRealTime();
                             benchmark::RegisterBenchmark("SiteWindows1252", EncryptSite, Kind::Windows1252, false)
                                 ->Unit(benchmark::kMillisecond)
                                 ->UseRealTime();
                             benchmark::RegisterBenchmark("SiteAsciiCpu", EncryptSite, Kind::Ascii, true)
                                 ->Unit(benchmark::kMillisecond)
                                 ->UseManualTime();
                             benchmark::RegisterBenchmark("SiteGermanCpu", EncryptSite, Kind::German, true)
                                 ->Unit(benchmark::kMillisecond)
                                 ->UseManualTime();
                             benchmark::RegisterBenchmark("SiteWindows1252Cpu", EncryptSite, Kind::Windows1252, true)
                                 ->Unit(benchmark::kMillisecond)
                                 ->UseManualTime();
                             reporter.addRatio("German site (UTF-8), time / the same site in ASCII", "SiteGerman",
                                               "SiteAscii", true);
                             reporter.addRatio("the same with -j 1, processor time of mantelix-cli", "SiteGermanCpu",
                                               "SiteAsciiCpu", true);
                             reporter.addRatio("windows-1252 site as text, time / the German site in UTF-8 (goal: at most 1.3)",
                                               "SiteWindows1252", "SiteGerman", true);
                             reporter.addRatio("the same with -j 1, processor time of mantelix-cli",
                                               "SiteWindows1252Cpu", "SiteGermanCpu", true);
                             sites();
                         });
}
