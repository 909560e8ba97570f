// SPDX-License-Identifier: MIT
#include "ui/widgets/Backgrounds.h"

#include <QApplication>
#include <QEvent>
#include <QLinearGradient>
#include <QPalette>
#include <QWidget>

#include <utility>

namespace mantelix {

namespace {

void addSheenStops(QGradient& sheen, const QColor& base) {
    sheen.setColorAt(0.0, base.lighter(108));
    sheen.setColorAt(1.0, base.darker(104));
}

// New application colours, as the application hears of them: a widget inside a window
// hears only of changes to its own palette, which those to what it sets itself are not.
class PaletteFollower : public QObject {
public:
    PaletteFollower(std::function<void()> apply, QObject* parent) : QObject(parent), m_apply(std::move(apply)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
            m_apply();
        return false;
    }

private:
    std::function<void()> m_apply;
};

} // namespace

void followPalette(QWidget* widget, std::function<void()> apply) {
    apply();
    // Owned by the widget, so it goes with it.
    QCoreApplication::instance()->installEventFilter(new PaletteFollower(std::move(apply), widget));
}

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
    widget->setAutoFillBackground(true);
    followPalette(widget, [widget] {
        QLinearGradient sheen(0, 0, 0, 1);
        sheen.setCoordinateMode(QGradient::ObjectMode);
        addSheenStops(sheen, QApplication::palette().color(QPalette::Window));
        QPalette pal = widget->palette();
        pal.setBrush(QPalette::Window, sheen);
        widget->setPalette(pal);
    });
}

void setPageBackground(QWidget* widget) {
    followPalette(widget, [widget] { setBackground(widget, pageBackground().color()); });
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
