// SPDX-License-Identifier: MIT
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mantelix::bench {

// The console reporter, which also keeps each benchmark's speed so that main can
// print each one against the baseline it was run next to.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;

    // `name` is a benchmark's name up to the first '/', `baseline` likewise. A ratio
    // above 1 means faster than the baseline (for speeds) or more (for times).
    void addRatio(std::string label, std::string name, std::string baseline, bool byTime = false);
    void printRatios() const;
    // Whether a benchmark stopped with an error.
    bool failed() const { return m_failed; }

private:
    struct Ratio {
        std::string label, name, baseline;
        bool byTime;
    };
    std::map<std::string, double> m_speed; // bytes per second, or real time for byTime
    std::map<std::string, double> m_time;
    std::vector<Ratio> m_ratios;
    bool m_failed = false;
};

// A flag of a benchmark program's own, "--name=value", taken off the command line
// before the benchmark library reads the rest.
struct OwnFlag {
    std::string_view prefix; // "--name="
    std::function<void(const std::string& value)> take;
};

// The whole main of a benchmark program: takes its own flags, lets `setUp` register
// the benchmarks and ratios (and make the inputs), runs them and prints the ratios.
// Returns the exit status.
int RunBenchmarks(int argc, char** argv, const std::vector<OwnFlag>& flags,
                  const std::function<void(RatioReporter&)>& setUp);

} // namespace mantelix::bench
