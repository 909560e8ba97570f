// SPDX-License-Identifier: MIT
#include "bench/RatioReporter.h"

#include "encoding/SimdTargets.h"

#include <cstdio>

namespace mantelix::bench {

namespace {
std::string baseName(const std::string& name) {
    return name.substr(0, name.find('/'));
}
} // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    benchmark::ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        m_failed = m_failed || run.error_occurred;
        if (run.run_type != Run::RT_Iteration && run.aggregate_name != "median")
            continue;
        if (run.run_type == Run::RT_Iteration && run.repetitions > 1)
            continue; // the median of the repetitions stands for them
        const std::string name = baseName(run.benchmark_name());
        const auto bytes = run.counters.find("bytes_per_second");
        if (bytes != run.counters.end())
            m_speed[name] = bytes->second.value;
        m_time[name] = run.GetAdjustedRealTime();
    }
}

void RatioReporter::addRatio(std::string label, std::string name, std::string baseline, bool byTime) {
    m_ratios.push_back({std::move(label), std::move(name), std::move(baseline), byTime});
}

void RatioReporter::printRatios() const {
    std::printf("\n%-58s %8s\n", "Ratio", "");
    for (const Ratio& r : m_ratios) {
        const auto& values = r.byTime ? m_time : m_speed;
        const auto a = values.find(r.name);
        const auto b = values.find(r.baseline);
        if (a == values.end() || b == values.end() || b->second == 0)
            continue;
        std::printf("%-58s %8.2f\n", r.label.c_str(), a->second / b->second);
    }
    std::fflush(stdout);
}

int RunBenchmarks(int argc, char** argv, const std::vector<OwnFlag>& flags,
                  const std::function<void(RatioReporter&)>& setUp) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        bool own = false;
        for (const OwnFlag& flag : flags) {
            if (i > 0 && arg.substr(0, flag.prefix.size()) == flag.prefix) {
                flag.take(std::string(arg.substr(flag.prefix.size())));
                own = true;
            }
        }
        if (!own)
            args.push_back(argv[i]);
    }
    // A cap that was not understood would measure the wrong instruction set.
    if (const std::string problem = SimdCapProblem(); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 2;
    }
    benchmark::AddCustomContext("SIMD", SimdInUse());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 2;
    RatioReporter reporter;
    setUp(reporter);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}

} // namespace mantelix::bench
