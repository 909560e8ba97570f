// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QEvent;
class QWidget;

namespace mantelix {

// The top left corner for a window whose outer size (frame included) is `frame` on a
// screen whose free area (without panels and docks) is `available`: centred, and where
// it is larger than the area in a direction, at the area's top or left edge, so that
// the title bar and the controls that start there can always be reached.
QPoint PlaceWindow(const QSize& frame, const QRect& available);

// The size for a window that would be `preferred` large, whose frame adds `frame` and
// whose free area is `room`: the preferred size, made smaller where the frame would not
// fit, though never smaller than `minimum`.
QSize FitWindow(const QSize& preferred, const QSize& minimum, const QSize& frame, const QSize& room);

// The free area of the screen `window` opens on: that of `over` where given (such as a
// dialog's owner), else its own or the primary one; empty where there is no screen.
QRect FreeAreaFor(const QWidget& window, const QWidget* over = nullptr);

// Gives the top-level `window` the size `preferred`, or less so that it and its frame
// fit the free area of its screen (or `available` where given), and places it there as
// PlaceWindow does.
void FitOnScreen(QWidget& window, const QSize& preferred);
void FitOnScreen(QWidget& window, const QSize& preferred, const QRect& available);

// Fits `window` into `available` once more where its frame lies outside it, as on a
// desktop that tells the frame only once the window is shown (its title bar then under
// a panel); a window inside is left alone. True when it was fitted.
bool KeepInside(QWidget& window, const QRect& available);

// For a window's event handler: on the first move or resize of the shown window once the
// desktop has told its frame, KeepInside on its screen's free area, and `done` set so it
// happens only once; later moves are the user's. True when it was fitted.
bool KeepInsideOnceFramed(QWidget& window, const QEvent& event, bool& done);

} // namespace mantelix
