#include "ui/TwoImageButton.h"

#include <QMouseEvent>
#include <QPointer>

namespace mantelix {

TwoImageButton::TwoImageButton(const QString& normalName, const QString& pressedName, QWidget* parent)
    : QWidget(parent), m_normal(new ImageControl(this)), m_pressed(new ImageControl(this)) {
    m_normal->setObjectName(normalName);
    m_pressed->setObjectName(pressedName);
    for (ImageControl* picture : {m_pressed, m_normal})
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The normal picture lies on top of the pressed one.
    m_normal->raise();
}

void TwoImageButton::setPictures(const QPixmap& normal, const QPixmap& pressed) {
    m_normal->setPicture(normal);
    m_pressed->setPicture(pressed);
    const QSize size = normal.deviceIndependentSize().toSize();
    setFixedSize(size);
    m_normal->setGeometry(QRect(QPoint(0, 0), size));
    m_pressed->setGeometry(QRect(QPoint(0, 0), size));
}

void TwoImageButton::showPressed() {
    m_pressed->show();
    m_normal->hide();
}

void TwoImageButton::showNormal() {
    m_normal->show();
    m_pressed->hide();
}

void TwoImageButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_leftDown = true;
    const QPoint p = event->position().toPoint();
    emit mouseDown(event->button(), p.x(), p.y());
}

void TwoImageButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click presses the picture but clicks nothing: a
    // double click on Go! must not run the whole list twice.
    const QPoint p = event->position().toPoint();
    emit mouseDown(event->button(), p.x(), p.y());
}

void TwoImageButton::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    emit mouseMove(p.x(), p.y());
}

void TwoImageButton::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    const bool click = event->button() == Qt::LeftButton && m_leftDown && rect().contains(p);
    if (event->button() == Qt::LeftButton)
        m_leftDown = false;
    // A click may close the window or run a whole encryption; stay safe if it deletes us.
    QPointer<TwoImageButton> self(this);
    if (click)
        emit clicked();
    if (self)
        emit mouseUp(event->button(), p.x(), p.y());
}

} // namespace mantelix
