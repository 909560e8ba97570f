// SPDX-License-Identifier: MIT
#pragma once

namespace mantelix {

// What a screen reader is told about the window's own kinds of control: the window is a
// frame (AT-SPI would call a plain widget a filler), the toolbar row a tool bar, the
// status bar a status bar whose progress panel is a progress bar with its value, the
// size grip a grip; the pictures of the decorative panels are left out, as decoration.
// Once per process; later calls do nothing.
void InstallAccessibility();

} // namespace mantelix
