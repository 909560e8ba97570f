#pragma once

#include <QIcon>
#include <QPixmap>

namespace mantelix {

// The program's pictures, drawn once at start so they stay sharp at any screen scale.
class Pictures {
public:
    enum class Button { Go, Ende, Ueber };
    enum class Glyph { New, Open, Save, SaveAs, Add, Delete, Web, Folder, WebPage, File };
    enum class Page { AddFiles, Encrypt, Decrypt };

    // 101 x 30, the button's word painted in; the pressed one shows it pushed in.
    static QPixmap imageButton(Button button, bool pressed);
    // 193 x 281, for the decorative panels of the two run pages.
    static QPixmap panelPicture(Page page);
    // 16 x 16.
    static QIcon tabIcon(Page page);
    static QIcon glyph(Glyph glyph);
    // 306 x 322, for the about box.
    static QPixmap productPicture();
    static QIcon programIcon();
};

} // namespace mantelix
