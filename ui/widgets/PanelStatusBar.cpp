// SPDX-License-Identifier: MIT
#include "ui/widgets/PanelStatusBar.h"

#include <QAccessible>
#include <QPainter>
#include <QSizeGrip>

namespace mantelix {

namespace {

constexpr int kHeight = 19;
constexpr int kGap = 2;

} // namespace

PanelStatusBar::PanelStatusBar(QWidget* parent) : QWidget(parent), m_grip(new QSizeGrip(this)) {
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    m_grip->setFixedSize(kHeight - 3, kHeight - 3);
}

void PanelStatusBar::resizeEvent(QResizeEvent*) {
    m_grip->move(width() - m_grip->width(), height() - m_grip->height());
}

void PanelStatusBar::addPanel(int width, bool ownerDrawn) {
    m_panels.push_back({width, ownerDrawn});
    update();
}

QRect PanelStatusBar::panelRect(int panel) const {
    int left = 0;
    for (int i = 0; i < panel; ++i)
        left += m_panels[static_cast<std::size_t>(i)].width;
    const int width = m_panels[static_cast<std::size_t>(panel)].width;
    // The bevel takes one pixel on every side; panels are kGap apart.
    return QRect(left + 1, kGap + 1, width - kGap - 2, height() - kGap - 2);
}

int PanelStatusBar::progressPanel() const {
    for (std::size_t i = 0; i < m_panels.size(); ++i)
        if (m_panels[i].ownerDrawn)
            return static_cast<int>(i);
    return -1;
}

void PanelStatusBar::setProgress(int percent) {
    if (percent == m_progress)
        return;
    m_progress = percent;
    if (QAccessible::isActive() && progressPanel() >= 0) {
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(this);
        if (QAccessibleInterface* panel = bar != nullptr ? bar->child(bar->childCount() - 1) : nullptr) {
            QAccessibleValueChangeEvent event(panel, percent);
            QAccessible::updateAccessibility(&event);
        }
    }
}

QSize PanelStatusBar::sizeHint() const {
    return QSize(300, kHeight);
}

void PanelStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& pal = palette();
    painter.setPen(pal.color(QPalette::Mid));
    painter.drawLine(0, 0, width(), 0);
    for (int i = 0; i < panelCount(); ++i) {
        const QRect inner = panelRect(i);
        const QRect outer = inner.adjusted(-1, -1, 1, 1);
        painter.setPen(pal.color(QPalette::Mid));
        painter.drawLine(outer.topLeft(), outer.topRight());
        painter.drawLine(outer.topLeft(), outer.bottomLeft());
        painter.setPen(pal.color(QPalette::Light));
        painter.drawLine(outer.bottomLeft(), outer.bottomRight());
        painter.drawLine(outer.topRight(), outer.bottomRight());
        if (m_panels[static_cast<std::size_t>(i)].ownerDrawn && m_draw) {
            painter.save();
            painter.setClipRect(inner);
            m_draw(painter, i, inner);
            painter.restore();
        }
    }
}

} // namespace mantelix
