// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace mantelix::cli {

// The system's reason for a failure in German, as a line of the command line gives it
// in brackets: an errno, or one of the runtime's own codes (IoResult.h). The errors a
// run over files meets have German texts of their own, so the line reads in one
// language whatever the locale; any other comes from the system in the user's language.
std::string SystemReason(int code);

} // namespace mantelix::cli
