// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>

namespace mantelix {

// SIGINT, SIGTERM, SIGHUP and SIGPIPE end a run cleanly instead of killing it mid-page: the
// handler only raises a flag that the run reads between its steps. SIGXFSZ is ignored.
void InstallRunSignals();
// The flag a run watches; raised once one of those signals came.
const std::atomic<bool>* RunCancelFlag();
// The signal that came, or 0.
int CaughtSignal();

} // namespace mantelix
