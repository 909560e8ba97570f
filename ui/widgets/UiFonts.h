// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>

namespace mantelix {

// The window's fonts. The names the design was drawn with are Windows fonts; these are
// their nearest free twins (the Liberation fonts keep the widths of Arial and Arial
// Narrow, so texts fit the sizes given).
class UiFonts {
public:
    // "MS Sans Serif", 11 pixels: the window and its controls.
    static QFont window();
    static QFont windowBold();
    // "Segoe UI", 12 pixels: the folder tree, the file list, dialogs and message boxes.
    static QFont shell();
    // "Arial Black", 19 pixels: the captions of the decorative panels.
    static QFont panelCaption();
    // "Arial Narrow" bold, 24 pixels: the about box's headline.
    static QFont productName();
};

} // namespace mantelix
