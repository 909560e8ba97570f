// SPDX-License-Identifier: MIT
#include "cli/CliMain.h"
#include "cli/Signals.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    mantelix::InstallRunSignals();
    const int status = mantelix::RunCli(args);
    // A run ended by a signal says so the way the shell expects: 128 + its number.
    if (const int signal = mantelix::CaughtSignal())
        return 128 + signal;
    return status;
}
