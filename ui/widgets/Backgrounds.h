// SPDX-License-Identifier: MIT
#pragma once

#include <QBrush>
#include <QColor>

#include <functional>

class QWidget;

namespace mantelix {

// What the window's rows and pages paint behind their controls.
void setBackground(QWidget* widget, const QColor& colour);
// A colour of the window's design behind `widget`, whatever the desktop's colours: its
// text then is dark, as the design has it, also on a dark desktop.
void setDesignColour(QWidget* widget, const QColor& colour);
// Calls `apply` now and again each time the application's colours change, for what a
// widget works out from them.
void followPalette(QWidget* widget, std::function<void()> apply);
// The toolbar and the bottom row: a light sheen from top to bottom, following the
// application's colours.
void setSheen(QWidget* widget);
// A run page's own background (pageBackground), following the application's colours.
void setPageBackground(QWidget* widget);
// The sheen of a row `height` high as it lies under a picture `top` pixels down the row.
QBrush sheenUnder(const QColor& base, int top, int height);
// What a run page shows behind its controls, filled in by the page itself so that the
// corners of its image buttons can carry the same.
QBrush pageBackground();

} // namespace mantelix
