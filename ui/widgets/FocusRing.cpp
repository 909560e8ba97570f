// SPDX-License-Identifier: MIT
#include "ui/widgets/FocusRing.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

namespace mantelix {

namespace {

constexpr int kRingWidth = 2;
constexpr qreal kRingRadius = 3;

// Lies over the focused control and paints only the ring; the mouse goes through it.
class RingOverlay : public QWidget {
public:
    explicit RingOverlay(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        PaintFocusRing(painter, rect(), parentWidget()->palette());
    }
};

} // namespace

void PaintFocusRing(QPainter& painter, const QRect& rect, const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    // A pen of width 2 on whole pixels covers the pixel on each side of the line. The
    // corners are rounded as Fusion's buttons are, and leave the corner pixels alone.
    const qreal half = kRingWidth / 2.0;
    QPen pen(palette.color(QPalette::Active, QPalette::Highlight), kRingWidth);
    painter.setPen(pen);
    painter.drawRoundedRect(QRectF(rect).adjusted(half, half, -half, -half), kRingRadius, kRingRadius);
    // A light line inside it, so the ring also shows on a face of the highlight's colour.
    pen.setColor(palette.color(QPalette::Active, QPalette::Base));
    pen.setWidth(1);
    painter.setPen(pen);
    painter.drawRoundedRect(QRect(rect).adjusted(kRingWidth, kRingWidth, -kRingWidth - 1, -kRingWidth - 1),
                            kRingRadius - 1, kRingRadius - 1);
    painter.restore();
}

WindowStyle::WindowStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void WindowStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
    if (element == PE_FrameFocusRect) {
        // On a marked row, whose ground is the highlight colour itself, in the marked text's.
        QColor colour = option->palette.color(QPalette::Active, QPalette::Highlight);
        const auto* focus = qstyleoption_cast<const QStyleOptionFocusRect*>(option);
        if ((focus != nullptr && focus->backgroundColor == colour) || (option->state & State_Selected))
            colour = option->palette.color(QPalette::Active, QPalette::HighlightedText);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(colour, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

FocusRing::FocusRing(QWidget* window) : QObject(window), m_window(window) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
    follow(QApplication::focusWidget());
}

bool FocusRing::needsRing(const QWidget* widget) {
    if (qobject_cast<const QAbstractItemView*>(widget) != nullptr ||
        qobject_cast<const QPlainTextEdit*>(widget) != nullptr)
        return true;
    const auto* button = qobject_cast<const QPushButton*>(widget);
    return button != nullptr && button->isFlat();
}

void FocusRing::follow(QWidget* widget) {
    if (m_target != nullptr)
        m_target->removeEventFilter(this);
    m_target = widget != nullptr && widget->window() == m_window && needsRing(widget) ? widget : nullptr;
    if (m_target == nullptr) {
        if (m_ring != nullptr)
            m_ring->hide();
        return;
    }
    if (m_ring == nullptr)
        m_ring = new RingOverlay(m_target);
    else
        m_ring->setParent(m_target);
    m_target->installEventFilter(this);
    m_ring->setGeometry(m_target->rect());
    m_ring->raise();
    m_ring->show();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_target && m_ring != nullptr) {
        if (event->type() == QEvent::Resize)
            m_ring->setGeometry(m_target->rect());
        else if (event->type() == QEvent::ChildAdded || event->type() == QEvent::LayoutRequest)
            m_ring->raise();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace mantelix
