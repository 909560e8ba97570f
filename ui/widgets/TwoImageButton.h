// SPDX-License-Identifier: MIT
#pragma once

#include "ui/widgets/ImageControl.h"

#include <QWidget>

namespace mantelix {

// Two pictures of equal size at one place: the normal one and the pressed one, of which
// the window shows one at a time. The mouse is caught here rather than on the pictures,
// because a widget that is hidden while the button is held loses the mouse in Qt, while
// the window expects the hidden picture to see the mouse-up.
//
// The button takes the keyboard focus like any button: Space or Enter held is a mouse
// button held (the same signals, without a button and at the centre), and letting go
// clicks. A focus frame shows where the keyboard is.
class TwoImageButton : public QWidget {
    Q_OBJECT
public:
    // The pictures get the object names `normalName` and `pressedName`.
    TwoImageButton(const QString& normalName, const QString& pressedName, QWidget* parent = nullptr);

    ImageControl* normal() const { return m_normal; }
    ImageControl* pressed() const { return m_pressed; }

    void setPictures(const QPixmap& normal, const QPixmap& pressed);
    void showPressed();
    void showNormal();

    // What a screen reader calls the button, and what it says about it.
    void setAccessibleTexts(const QString& name, const QString& description);
    // Clicks as the keyboard or a screen reader would.
    void press();

signals:
    // Coordinates are relative to the normal picture.
    void mouseDown(Qt::MouseButton button, int x, int y);
    void mouseMove(int x, int y);
    void mouseUp(Qt::MouseButton button, int x, int y);
    // A left click released on the button, or a key let go; it comes before the mouse-up.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    static bool isPressKey(const QKeyEvent* event);
    void setFocusFrame(bool shown);
    // Emits the click, then the release; safe if the click deletes the button.
    void finishClick(bool click, Qt::MouseButton button, QPoint at);

    ImageControl* m_normal;
    ImageControl* m_pressed;
    bool m_leftDown = false;
    int m_keyDown = 0; // the key that holds the button down, 0 for none
};

} // namespace mantelix
