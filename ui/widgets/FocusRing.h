// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QProxyStyle>
#include <QWidget>

class QPainter;

namespace mantelix {

// The window's focus mark: a ring with rounded corners in the palette's highlight
// colour, two pixels wide, just inside `rect`, as clear as a focused push button's.
void PaintFocusRing(QPainter& painter, const QRect& rect, const QPalette& palette);

// The window's look: Fusion, with the focus rectangles Fusion draws dotted and faint
// (list rows, check boxes, tabs) drawn solid in the highlight colour.
class WindowStyle : public QProxyStyle {
public:
    WindowStyle();
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

// Draws the focus ring over whichever control of `window` has the focus, where the
// style shows none of its own: lists and trees (also when empty), the text field, flat
// buttons. It follows the focus for as long as the window lives.
class FocusRing : public QObject {
    Q_OBJECT
public:
    explicit FocusRing(QWidget* window);
    // True for controls that get the ring; the others show their focus themselves.
    static bool needsRing(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWidget* widget);

    QWidget* m_window;
    QPointer<QWidget> m_target;
    QPointer<QWidget> m_ring;
};

} // namespace mantelix
