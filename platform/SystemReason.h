// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace mantelix {

// The system's reason for a failure in German, as the command line's lines and the
// window's boxes give it in brackets: an errno, or one of the runtime's own codes
// (IoResult.h). The errors a run over files meets have German texts of their own, so the
// text reads in one language whatever the locale; any other comes from the system in
// the user's language.
std::string SystemReason(int code);

} // namespace mantelix
