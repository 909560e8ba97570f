// SPDX-License-Identifier: MIT
#include "ui/ImageControl.h"

#include "ui/FocusRing.h"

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
    painter.drawPixmap(0, 0, m_picture);
    if (m_focusFrame)
        PaintFocusRing(painter, rect(), palette());
}

} // namespace mantelix
