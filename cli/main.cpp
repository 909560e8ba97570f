// SPDX-License-Identifier: MIT
#include "cli/CliMain.h"
#include "cli/Signals.h"
#include "cli/Texts.h"

#include <cstdio>
#include <new>

int main(int argc, char** argv) {
    mantelix::InstallRunSignals();
    int status = 0;
    try {
        status = mantelix::RunCli(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        // Only from outside a page: memory that runs out for a page is reported by the
        // run for that page, and the run goes on.
        std::fputs(mantelix::cli::text::kOutOfMemory, stderr);
        return 1;
    }
    // A run ended by a signal says so the way the shell expects: 128 + its number.
    if (const int signal = mantelix::CaughtSignal())
        return 128 + signal;
    return status;
}
