// SPDX-License-Identifier: MIT
#include "ui/window/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace mantelix {

namespace {

int placeAlong(int size, int start, int room) {
    return size >= room ? start : start + (room - size) / 2;
}

} // namespace

QPoint PlaceWindow(const QSize& frame, const QRect& available) {
    return QPoint(placeAlong(frame.width(), available.left(), available.width()),
                  placeAlong(frame.height(), available.top(), available.height()));
}

QSize FitWindow(const QSize& preferred, const QSize& minimum, const QSize& frame, const QSize& room) {
    return preferred.boundedTo(room - frame).expandedTo(minimum);
}

namespace {

const QScreen* screenOf(const QWidget& window) {
    const QScreen* screen = window.screen();
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

// What the frame adds to the window; none where the desktop does not tell it yet.
QSize frameOf(QWidget& window) {
    (void)window.winId();
    return window.frameGeometry().size().expandedTo(window.size()) - window.size();
}

} // namespace

void FitOnScreen(QWidget& window, const QSize& preferred, const QRect& available) {
    const QSize frame = frameOf(window);
    window.resize(
        FitWindow(preferred, window.minimumSizeHint().expandedTo(window.minimumSize()), frame, available.size()));
    window.move(PlaceWindow(window.size() + frame, available));
}

bool KeepInside(QWidget& window, const QRect& available) {
    if (available.contains(window.frameGeometry()))
        return false;
    FitOnScreen(window, window.size(), available);
    return true;
}

bool KeepInsideOnceFramed(QWidget& window, const QEvent& event, bool& done) {
    if (done || !window.isVisible() || (event.type() != QEvent::Move && event.type() != QEvent::Resize) ||
        window.frameGeometry() == window.geometry())
        return false;
    done = true;
    const QScreen* shown = window.screen();
    return shown != nullptr && KeepInside(window, shown->availableGeometry());
}

QRect FreeAreaFor(const QWidget& window, const QWidget* over) {
    const QScreen* screen = over != nullptr ? over->screen() : nullptr;
    if (screen == nullptr)
        screen = screenOf(window);
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

void FitOnScreen(QWidget& window, const QSize& preferred) {
    if (const QScreen* screen = screenOf(window))
        FitOnScreen(window, preferred, screen->availableGeometry());
}

} // namespace mantelix
