#pragma once

#include <QPixmap>
#include <QWidget>

namespace mantelix {

// A picture on the window, drawn at its own size from the top left corner.
class ImageControl : public QWidget {
    Q_OBJECT
public:
    explicit ImageControl(QWidget* parent = nullptr);

    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};

} // namespace mantelix
