// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QLabel;

namespace mantelix {

class ImageControl;

// The coloured strip on the left of the run pages: a picture and, over its top, a small
// raised box with the page's caption.
class DecorativePanel : public QWidget {
    Q_OBJECT
public:
    DecorativePanel(const QPixmap& picture, const QString& caption, QWidget* parent = nullptr);

    QLabel* caption() const { return m_caption; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ImageControl* m_picture;
    QLabel* m_caption;
};

} // namespace mantelix
