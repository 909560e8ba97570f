// SPDX-License-Identifier: MIT
#pragma once

#include "cli/ShownPaths.h"
#include "run/EncryptionRun.h"
#include "platform/MessageSink.h"

#include <chrono>
#include <cstdio>
#include <mutex>

namespace mantelix::cli {

// The messages of a run as lines: errors on standard error, the final message on
// standard output (left out when quiet). A line about a file names it as the user gave
// it, in front when the message itself does not, and ends with the system's reason in
// brackets where there is one. On a terminal a run that takes longer than
// `progressAfter` keeps a progress line on standard error, cleared before every other
// line, and ends with a summary; `verbose` prints the summary anywhere.
class RunReporter : public MessageSink {
public:
    struct Settings {
        bool quiet = false;
        bool verbose = false;
        bool terminal = false;
        std::chrono::milliseconds progressAfter{1000};
        ShownPaths shown;
    };
    RunReporter(std::FILE* out, std::FILE* err, Settings settings);

    void error(std::string_view text, std::string_view caption = {}) override;
    void fileError(std::string_view text, std::string_view file, int code) override;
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

// "PATH: " in front of `text` unless `text` names the file, and " (REASON)" behind it
// for a system error `code`: the line the command line prints for a file's error.
std::string FileErrorLine(std::string_view text, const std::string& shownFile, int code);

} // namespace mantelix::cli
