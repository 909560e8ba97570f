// SPDX-License-Identifier: MIT
#include "ui/ImageControl.h"

#include <QPainter>
#include <QPen>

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
    if (m_focusFrame) {
        // Dotted, inside the rim, in both black and white so it shows on any face.
        const QRect frame = rect().adjusted(3, 3, -4, -4);
        painter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
        painter.drawRect(frame);
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.drawRect(frame);
    }
}

} // namespace mantelix
