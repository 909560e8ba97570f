// SPDX-License-Identifier: MIT
#include "ui/widgets/Backgrounds.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPalette>
#include <QWidget>

namespace mantelix {

namespace {

void addSheenStops(QGradient& sheen, const QColor& base) {
    sheen.setColorAt(0.0, base.lighter(108));
    sheen.setColorAt(1.0, base.darker(104));
}

} // namespace

void setBackground(QWidget* widget, const QColor& colour) {
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, colour);
    widget->setPalette(pal);
}

void setDesignColour(QWidget* widget, const QColor& colour) {
    setBackground(widget, colour);
    QPalette pal = widget->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        pal.setColor(group, QPalette::WindowText, Qt::black);
    widget->setPalette(pal);
}

void setSheen(QWidget* widget) {
    QLinearGradient sheen(0, 0, 0, 1);
    sheen.setCoordinateMode(QGradient::ObjectMode);
    addSheenStops(sheen, widget->palette().color(QPalette::Window));
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setBrush(QPalette::Window, sheen);
    widget->setPalette(pal);
}

QBrush sheenUnder(const QColor& base, int top, int height) {
    QLinearGradient sheen(0, -top, 0, height - top);
    addSheenStops(sheen, base);
    return sheen;
}

QBrush pageBackground() {
    // The shade of the page pane around it, a little lighter than the window.
    return QApplication::palette().color(QPalette::Window).lighter(105);
}

} // namespace mantelix
