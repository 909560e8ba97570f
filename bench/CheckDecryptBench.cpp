// SPDX-License-Identifier: MIT
// What `check -r` and `decrypt -r` cost against `encrypt -r` over the same site in
// memory (a folder on tmpfs where there is one): mantelix-cli itself, without backups,
// one page at a time, so that the work per page is compared, and at each command's
// default jobs, as a user runs them; with the page faults of each run per page.
//   bench_check_decrypt [--files=N] [--file_kib=K] [--dir=FOLDER] [--cli=PATH] [benchmark flags]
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

namespace fs = std::filesystem;

std::size_t g_files = 1000;
std::size_t g_fileSize = 50 * 1024;
std::string g_dir = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
std::string g_cli = MANTELIX_CLI_PATH;

// Runs mantelix-cli; false unless it ends with status 0. `faults`: its minor page faults.
bool runCli(std::vector<std::string> args, long& faults) {
    args.insert(args.begin(), g_cli);
    rusage usage{};
    const bool ok = RunQuietly(std::move(args), usage);
    faults = usage.ru_minflt;
    return ok;
}

// German pages of `g_fileSize` bytes, each different, and the same site encoded.
struct Site {
    fs::path root, plain, encoded, work;

    Site() {
        std::string pattern = g_dir + "/mantelix-check-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root = pattern;
        plain = root / "plain";
        encoded = root / "encoded";
        work = root / "work";
        fs::create_directories(plain);
        for (std::size_t i = 0; i < g_files; ++i) {
            std::string page = GermanHtmlText(g_fileSize, static_cast<unsigned>(i + 1), false);
            page.resize(page.rfind('>') + 1);
            std::ofstream(plain / ("page" + std::to_string(i) + ".html"), std::ios::binary) << page;
        }
        fs::copy(plain, encoded);
        long faults = 0;
        if (!runCli({"encrypt", "-q", "-r", "--no-backup", encoded.string()}, faults))
            std::abort();
    }
    ~Site() { fs::remove_all(root); }

    void fresh(const fs::path& from) const {
        fs::remove_all(work);
        fs::copy(from, work);
    }
};

Site& site() {
    static Site s;
    return s;
}

enum class Command { Encrypt, Decrypt, Check };

// `jobs`: 0 for the command's default.
void RunSite(benchmark::State& state, Command command, int jobs) {
    const Site& s = site();
    const std::string work = s.work.string();
    long faults = 0;
    if (command == Command::Check)
        s.fresh(s.encoded);
    std::vector<std::string> args = command == Command::Check     ? std::vector<std::string>{"check", "-q", "-r"}
                                    : command == Command::Encrypt ? std::vector<std::string>{"encrypt", "-q", "-r"}
                                                                  : std::vector<std::string>{"decrypt", "-q", "-r"};
    if (command != Command::Check)
        args.push_back("--no-backup");
    if (jobs > 0)
        args.insert(args.end(), {"-j", std::to_string(jobs)});
    args.push_back(work);
    for (auto _ : state) {
        if (command != Command::Check) {
            state.PauseTiming();
            s.fresh(command == Command::Encrypt ? s.plain : s.encoded);
            state.ResumeTiming();
        }
        if (!runCli(args, faults)) {
            state.SkipWithError("mantelix-cli failed");
            return;
        }
    }
    state.counters["faults_per_page"] = static_cast<double>(faults) / static_cast<double>(g_files);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * g_files));
}

} // namespace
} // namespace mantelix::bench

int main(int argc, char** argv) {
    using namespace mantelix::bench;
    return RunBenchmarks(
        argc, argv,
        {{"--files=", [](const std::string& v) { g_files = std::stoul(v); }},
         {"--file_kib=", [](const std::string& v) { g_fileSize = std::stoul(v) * 1024; }},
         {"--dir=", [](const std::string& v) { g_dir = v; }},
         {"--cli=", [](const std::string& v) { g_cli = v; }}},
        [&](RatioReporter& reporter) {
            struct Row {
                const char* name;
                Command command;
                int jobs;
            };
            for (const Row& row :
                 {Row{"Encrypt", Command::Encrypt, 1}, Row{"Decrypt", Command::Decrypt, 1},
                  Row{"Check", Command::Check, 1}, Row{"EncryptDefaultJobs", Command::Encrypt, 0},
                  Row{"DecryptDefaultJobs", Command::Decrypt, 0}, Row{"CheckDefaultJobs", Command::Check, 0}})
                benchmark::RegisterBenchmark(row.name, RunSite, row.command, row.jobs)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            reporter.addRatio("check -r -j 1, time / encrypt -r -j 1 (goal: at most 1.1)", "Check", "Encrypt", true);
            reporter.addRatio("decrypt -r -j 1, time / encrypt -r -j 1 (goal: at most 1.1)", "Decrypt", "Encrypt",
                              true);
            reporter.addRatio("check -r, time / encrypt -r, default jobs (goal: at most 1.1)", "CheckDefaultJobs",
                              "EncryptDefaultJobs", true);
            reporter.addRatio("decrypt -r, time / encrypt -r, default jobs (goal: at most 1.1)", "DecryptDefaultJobs",
                              "EncryptDefaultJobs", true);
            site();
        });
}
