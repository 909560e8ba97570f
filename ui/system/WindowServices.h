// SPDX-License-Identifier: MIT
#pragma once

#include "platform/MessageSink.h"
#include "ui/system/Clock.h"
#include "ui/system/Desktop.h"
#include "ui/system/Dialogs.h"

#include <string>

namespace mantelix {

// Everything outside the window that it talks to; the program passes the real ones,
// tests their own, so no test ever waits for a user.
struct WindowServices {
    MessageSink& messages;
    Dialogs& dialogs;
    Desktop& desktop;
    const Clock& clock;
    // The folder of the program. When it is the user's own, folders.dat lives there and
    // the dialogs start there.
    std::string programDir;
    // The user's configuration folder, for folders.dat when the program's folder is not
    // the user's; empty for the system's ($XDG_CONFIG_HOME or ~/.config).
    std::string configDir = {};
};

} // namespace mantelix
