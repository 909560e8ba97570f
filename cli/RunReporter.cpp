// SPDX-License-Identifier: MIT
#include "cli/RunReporter.h"

#include "cli/Texts.h"

#include "platform/SystemReason.h"

#include <string>

namespace mantelix::cli {

namespace {

using Clock = std::chrono::steady_clock;

// Decimal units, as transfer rates are usually given, with a decimal comma.
std::string size(double bytes) {
    const char* units[] = {"B", "kB", "MB", "GB", "TB"};
    int unit = 0;
    while (bytes >= 1000 && unit < 4) {
        bytes /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    std::string s = text;
    if (const std::size_t dot = s.find('.'); dot != std::string::npos)
        s[dot] = ',';
    return s;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void putLine(std::FILE* f, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fputc('\n', f);
    std::fflush(f);
}

} // namespace

std::string FileErrorLine(std::string_view text, const std::string& shownFile, int code) {
    std::string line;
    // The run's texts name a file between spaces: "Konnte die Datei PATH nicht ...".
    if (!shownFile.empty() && text.find(" " + shownFile + " ") == std::string_view::npos)
        line = shownFile + ": ";
    line += text;
    if (code != 0)
        line += " (" + SystemReason(code) + ")";
    return line;
}

RunReporter::RunReporter(std::FILE* out, std::FILE* err, Settings settings)
    : m_out(out), m_err(err), m_settings(std::move(settings)), m_start(Clock::now()) {}

void RunReporter::clearLine() {
    if (m_lineShown) {
        std::fputs("\r\033[K", m_err);
        std::fflush(m_err);
        m_lineShown = false;
    }
}

void RunReporter::error(std::string_view text, std::string_view) {
    std::lock_guard lock(m_mutex);
    clearLine();
    putLine(m_err, text);
}

void RunReporter::fileError(std::string_view text, std::string_view file, int code) {
    const std::string path(file);
    const std::string line =
        FileErrorLine(m_settings.shown.inText(std::string(text), path), m_settings.shown.shown(path), code);
    std::lock_guard lock(m_mutex);
    clearLine();
    putLine(m_err, line);
}

void RunReporter::information(std::string_view text, std::string_view) {
    std::lock_guard lock(m_mutex);
    // Standard output may be the same terminal.
    clearLine();
    if (!m_settings.quiet)
        putLine(m_out, text);
}

bool RunReporter::confirm(std::string_view, std::string_view) { return true; }

RunProgress RunReporter::progress(const RunSummary& summary) {
    if (!m_settings.terminal || m_settings.quiet)
        return {};
    return [this, &summary](int done, int total) {
        std::lock_guard lock(m_mutex);
        const Clock::time_point now = Clock::now();
        if (now - m_start < m_settings.progressAfter)
            return;
        if (m_lineShown && now - m_drawn < std::chrono::milliseconds(100) && done < total)
            return;
        m_drawn = now;
        const double elapsed = seconds(now - m_start);
        std::fprintf(m_err, "\r%s\033[K",
                     text::progress(done, total, size(double(summary.bytes)),
                                    size(elapsed > 0 ? double(summary.bytes) / elapsed : 0))
                         .c_str());
        std::fflush(m_err);
        m_lineShown = m_progressShown = true;
    };
}

void RunReporter::finish(const RunSummary& summary) {
    std::lock_guard lock(m_mutex);
    clearLine();
    const Clock::duration elapsed = Clock::now() - m_start;
    const bool longRun = m_settings.terminal && !m_settings.quiet && (m_progressShown || elapsed >= m_settings.progressAfter);
    if (!longRun && !m_settings.verbose)
        return;
    char time[32];
    std::snprintf(time, sizeof time, "%.1f", seconds(elapsed));
    std::string took = time;
    if (const std::size_t dot = took.find('.'); dot != std::string::npos)
        took[dot] = ',';
    putLine(m_err, text::summary(summary.done, summary.skipped, summary.reported, size(double(summary.bytes)), took));
}

} // namespace mantelix::cli
