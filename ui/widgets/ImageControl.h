// SPDX-License-Identifier: MIT
#pragma once

#include <QPixmap>
#include <QWidget>

namespace mantelix {

// A picture on the window, drawn at its own size from the top left corner (smaller, in
// its proportions, where the control is smaller than the picture), with a focus frame
// over it while its button has the keyboard focus.
class ImageControl : public QWidget {
    Q_OBJECT
public:
    explicit ImageControl(QWidget* parent = nullptr);

    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return m_picture; }
    void setFocusFrame(bool shown);
    bool focusFrame() const { return m_focusFrame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
    bool m_focusFrame = false;
};

} // namespace mantelix
