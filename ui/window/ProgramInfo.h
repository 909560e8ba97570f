// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Version.h"

#include <string_view>

namespace mantelix {

// How the system names the program (task bar, captions of the default error box).
inline constexpr std::string_view kApplicationTitle = kProgramTitle;
// The desktop entry the window belongs to (without ".desktop"), and the window class
// that entry names as StartupWMClass.
inline constexpr std::string_view kDesktopFileName = "de.nordquell.mantelix";
inline constexpr std::string_view kWindowClass = "mantelix";
// The maker's site, shown on the web-address buttons and opened by them.
inline constexpr std::string_view kMakerWebAddress = "https://www.nordquell.de";

} // namespace mantelix
