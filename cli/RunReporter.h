// SPDX-License-Identifier: MIT
#pragma once

#include "encoding/EncryptionRun.h"
#include "platform/MessageSink.h"

#include <chrono>
#include <cstdio>
#include <mutex>

namespace mantelix::cli {

// The messages of a run as lines: errors on standard error, the final message on
// standard output (left out when quiet). On a terminal a run that takes longer than
// `progressAfter` keeps a progress line on standard error, cleared before each message,
// and ends with a summary; `verbose` prints the summary anywhere.
class RunReporter : public MessageSink {
public:
    struct Settings {
        bool quiet = false;
        bool verbose = false;
        bool terminal = false;
        std::chrono::milliseconds progressAfter{1000};
    };
    RunReporter(std::FILE* out, std::FILE* err, const Settings& settings);

    void error(std::string_view text, std::string_view caption = {}) override;
    void information(std::string_view text, std::string_view caption = {}) override;
    bool confirm(std::string_view text, std::string_view caption) override;

    // For RunOptions::progress; reads `summary` as the run fills it.
    RunProgress progress(const RunSummary& summary);
    // The run is over: the progress line goes, the summary comes where it is due.
    void finish(const RunSummary& summary);

private:
    void clearLine();

    std::FILE* m_out;
    std::FILE* m_err;
    Settings m_settings;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_drawn;
    bool m_lineShown = false;
    bool m_progressShown = false;
    std::mutex m_mutex;
};

} // namespace mantelix::cli
