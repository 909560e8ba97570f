// SPDX-License-Identifier: MIT
#include "ui/widgets/TwoImageButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace mantelix {

namespace {

// Screen readers see a push button that can be pressed, not an anonymous pane.
class ImageButtonAccessible : public QAccessibleWidget {
public:
    explicit ImageButtonAccessible(TwoImageButton* button) : QAccessibleWidget(button, QAccessible::Button) {
        addControllingSignal(QStringLiteral("clicked()"));
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction())
            static_cast<TwoImageButton*>(widget())->press();
    }
    // The two pictures are the button itself, not parts a reader should visit.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = static_cast<TwoImageButton*>(widget())->pressed()->isVisible() &&
                    !static_cast<TwoImageButton*>(widget())->normal()->isVisible();
        return s;
    }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("mantelix::TwoImageButton") && object != nullptr && object->isWidgetType())
        return new ImageButtonAccessible(static_cast<TwoImageButton*>(object));
    return nullptr;
}

} // namespace

TwoImageButton::TwoImageButton(const QString& normalName, const QString& pressedName, QWidget* parent)
    : QWidget(parent), m_normal(new ImageControl(this)), m_pressed(new ImageControl(this)) {
    static const bool factoryInstalled = (QAccessible::installFactory(accessibleFactory), true);
    (void)factoryInstalled;
    m_normal->setObjectName(normalName);
    m_pressed->setObjectName(pressedName);
    for (ImageControl* picture : {m_pressed, m_normal})
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The normal picture lies on top of the pressed one.
    m_normal->raise();
    setFocusPolicy(Qt::StrongFocus);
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

void TwoImageButton::setAccessibleTexts(const QString& name, const QString& description) {
    setAccessibleName(name);
    setAccessibleDescription(description);
}

void TwoImageButton::press() {
    const QPoint centre = rect().center();
    emit mouseDown(Qt::NoButton, centre.x(), centre.y());
    finishClick(true, Qt::NoButton, centre);
}

void TwoImageButton::finishClick(bool click, Qt::MouseButton button, QPoint at) {
    // A click may close the window or run a whole encryption; stay safe if it deletes us.
    QPointer<TwoImageButton> self(this);
    if (click)
        emit clicked();
    if (self)
        emit mouseUp(button, at.x(), at.y());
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
    finishClick(click, event->button(), p);
}

bool TwoImageButton::isPressKey(const QKeyEvent* event) {
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    return (key == Qt::Key_Space || enter) && held == Qt::NoModifier;
}

void TwoImageButton::keyPressEvent(QKeyEvent* event) {
    if (!isPressKey(event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Held keys repeat; the button was pressed by the first one.
    if (!event->isAutoRepeat() && m_keyDown == 0 && !m_leftDown) {
        m_keyDown = event->key();
        const QPoint centre = rect().center();
        emit mouseDown(Qt::NoButton, centre.x(), centre.y());
    }
    event->accept();
}

void TwoImageButton::keyReleaseEvent(QKeyEvent* event) {
    if (event->isAutoRepeat() || m_keyDown == 0 || event->key() != m_keyDown) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    m_keyDown = 0;
    event->accept();
    finishClick(true, Qt::NoButton, rect().center());
}

void TwoImageButton::focusInEvent(QFocusEvent* event) {
    setFocusFrame(true);
    QWidget::focusInEvent(event);
}

void TwoImageButton::focusOutEvent(QFocusEvent* event) {
    setFocusFrame(false);
    QWidget::focusOutEvent(event);
    // Focus gone while the key was held: the button comes back up without a click.
    if (m_keyDown != 0) {
        m_keyDown = 0;
        finishClick(false, Qt::NoButton, rect().center());
    }
}

void TwoImageButton::setFocusFrame(bool shown) {
    m_normal->setFocusFrame(shown);
    m_pressed->setFocusFrame(shown);
}

} // namespace mantelix
