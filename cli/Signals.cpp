// SPDX-License-Identifier: MIT
#include "cli/Signals.h"

#include <csignal>

namespace mantelix {

namespace {
std::atomic<bool> g_cancel{false};
std::atomic<int> g_signal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "set from a signal handler");

void onSignal(int signal) {
    g_signal.store(signal);
    g_cancel.store(true);
}
} // namespace

void InstallRunSignals() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // A closed output pipe (`| head`) ends the run the same way.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaction(signal, &action, nullptr);
    // Past a limit on file sizes (ulimit -f) a write then fails with EFBIG, reported for
    // its file, instead of killing the program with the page half written.
    std::signal(SIGXFSZ, SIG_IGN);
}

const std::atomic<bool>* RunCancelFlag() { return &g_cancel; }

int CaughtSignal() { return g_signal.load(); }

} // namespace mantelix
