// SPDX-License-Identifier: MIT
#include "run/MessagesWithReasons.h"

#include "platform/SystemReason.h"

namespace mantelix {

std::string FileErrorBoxText(std::string_view text, std::string_view file, int code) {
    std::string box(text);
    if (code != 0)
        box += " (" + SystemReason(code) + ")";
    // The run's texts name a file between spaces: "Konnte die Datei PATH nicht ...".
    if (!file.empty() && text.find(" " + std::string(file) + " ") == std::string_view::npos)
        box += "\nSeite: " + std::string(file);
    return box;
}

} // namespace mantelix
