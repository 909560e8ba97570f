// SPDX-License-Identifier: MIT
#pragma once

#include <QBrush>
#include <QIcon>
#include <QPixmap>

class QPainter;

namespace mantelix {

// The program's pictures, drawn once at start so they stay sharp at any screen scale.
class Pictures {
public:
    enum class Button { Go, Ende, Ueber };
    enum class Glyph { New, Open, Save, SaveAs, Add, Delete, Web, Folder, WebPage, File };
    enum class Page { AddFiles, Encrypt, Decrypt };

    // 101 x 30, the button's word painted in; the pressed one shows it pushed in. Opaque:
    // `background` (in the picture's coordinates) fills the corners outside the rounded
    // face, so the two pictures of a pair never show through each other.
    static QPixmap imageButton(Button button, bool pressed, const QBrush& background);
    // 193 x 281, for the decorative panels of the two run pages.
    static QPixmap panelPicture(Page page);
    // 16 x 16.
    static QIcon tabIcon(Page page);
    static QIcon glyph(Glyph glyph);
    // 306 x 322, for the about box.
    static QPixmap productPicture();
    static QIcon programIcon();
    // Draws the program's icon into the square (0, 0)-(size, size); `detailed` adds the
    // fine lines that only larger sizes can show.
    static void paintProgramIcon(QPainter& painter, qreal size, bool detailed);
};

} // namespace mantelix
