// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace mantelix {

// The top left corner for a window whose outer size (frame included) is `frame` on a
// screen whose free area (without panels and docks) is `available`: centred, and where
// it is larger than the area in a direction, at the area's top or left edge, so that
// the title bar and the controls that start there can always be reached.
QPoint PlaceWindow(const QSize& frame, const QRect& available);

// Moves the top-level `window` so, on the screen it opens on (that of `over` where
// given, such as a dialog's parent). Its size is left as it is.
void PlaceOnScreen(QWidget& window, const QWidget* over = nullptr);

} // namespace mantelix
