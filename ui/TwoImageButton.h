#pragma once

#include "ui/ImageControl.h"

#include <QWidget>

namespace mantelix {

// Two pictures of equal size at one place: the normal one and the pressed one, of which
// the window shows one at a time. The mouse is caught here rather than on the pictures,
// because a widget that is hidden while the button is held loses the mouse in Qt, while
// the window expects the hidden picture to see the mouse-up.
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

signals:
    // Coordinates are relative to the normal picture.
    void mouseDown(Qt::MouseButton button, int x, int y);
    void mouseMove(int x, int y);
    void mouseUp(Qt::MouseButton button, int x, int y);
    // A left click released on the button; it comes before the mouse-up.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    ImageControl* m_normal;
    ImageControl* m_pressed;
    bool m_leftDown = false;
};

} // namespace mantelix
