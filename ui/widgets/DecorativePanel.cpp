// SPDX-License-Identifier: MIT
#include "ui/widgets/DecorativePanel.h"

#include "ui/widgets/ImageControl.h"
#include "ui/widgets/UiFonts.h"

#include <QLabel>

#include <algorithm>

namespace mantelix {

namespace {

constexpr int kWidth = 209;
const QColor kPanelColour(192, 220, 192);
const QColor kBoxColour(240, 202, 166);
const QColor kMaroon(128, 0, 0);
const QRect kPictureArea(8, 8, 193, 281);
const QRect kCaptionArea(16, 16, 177, 73);

} // namespace

DecorativePanel::DecorativePanel(const QPixmap& picture, const QString& caption, QWidget* parent)
    : QWidget(parent), m_picture(new ImageControl(this)), m_caption(new QLabel(caption, this)) {
    setFixedWidth(kWidth);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kPanelColour);
    setPalette(pal);

    m_picture->setPicture(picture);
    m_picture->setGeometry(kPictureArea);

    // The box sits on the picture, 8 pixels in from its corner.
    m_caption->setGeometry(kCaptionArea);
    m_caption->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_caption->setLineWidth(1);
    m_caption->setAutoFillBackground(true);
    m_caption->setWordWrap(true);
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_caption->setMargin(6);
    m_caption->setFont(UiFonts::panelCaption());
    QPalette boxPal = m_caption->palette();
    boxPal.setColor(QPalette::Window, kBoxColour);
    boxPal.setColor(QPalette::WindowText, kMaroon);
    m_caption->setPalette(boxPal);
    m_caption->raise();
    // However short the page, the caption stays whole; the picture shrinks under it.
    setMinimumHeight(kCaptionArea.bottom() + 1 + kPictureArea.top());
}

void DecorativePanel::resizeEvent(QResizeEvent*) {
    m_picture->setGeometry(
        kPictureArea.adjusted(0, 0, 0, std::min(0, height() - kPictureArea.top() - kPictureArea.bottom() - 1)));
}

} // namespace mantelix
