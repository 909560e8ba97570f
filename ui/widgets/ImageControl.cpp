// SPDX-License-Identifier: MIT
#include "ui/widgets/ImageControl.h"

#include "ui/widgets/FocusRing.h"

#include <QPainter>

namespace mantelix {

ImageControl::ImageControl(QWidget* parent) : QWidget(parent) {}

void ImageControl::setPicture(const QPixmap& picture) {
    m_picture = picture;
    update();
}

void ImageControl::setFocusFrame(bool shown) {
    if (shown == m_focusFrame)
        return;
    m_focusFrame = shown;
    update();
}

void ImageControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QSize full = m_picture.deviceIndependentSize().toSize();
    if (full.width() <= width() && full.height() <= height()) {
        painter.drawPixmap(0, 0, m_picture);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRect(QPoint(0, 0), full.scaled(size(), Qt::KeepAspectRatio)), m_picture);
    }
    if (m_focusFrame)
        PaintFocusRing(painter, rect(), palette());
}

} // namespace mantelix
