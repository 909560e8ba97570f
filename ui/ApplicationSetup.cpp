// SPDX-License-Identifier: MIT
#include "ui/ApplicationSetup.h"

#include "ui/FocusRing.h"
#include "ui/Pictures.h"
#include "ui/ProgramInfo.h"
#include "ui/UiFonts.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>

namespace mantelix {

void SetUpApplication(QApplication& app, QTranslator& translator) {
    // The desktop matches the window to its menu entry by these: the window class (X11,
    // the application name; StartupWMClass) and the entry's name (Wayland's app id). The
    // program's title "Mantelix 1.2" is what its boxes show, given to each of them. The
    // display name stays unset: Qt would append it to every window title.
    QApplication::setApplicationName(QString::fromUtf8(kWindowClass.data(), qsizetype(kWindowClass.size())));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(kDesktopFileName.data(), qsizetype(kDesktopFileName.size())));
    QApplication::setOrganizationName(QStringLiteral("Nordquell"));

    // The window's colours are fixed (the heading bars, the panels), so a dark desktop
    // theme must not recolour the rest around them.
    auto* style = new WindowStyle;
    QApplication::setStyle(style);
    QApplication::setPalette(style->standardPalette());
    QApplication::setFont(UiFonts::shell());
    QApplication::setWindowIcon(Pictures::programIcon());

    const QLocale german(QLocale::German, QLocale::Germany);
    QLocale::setDefault(german);
    if (translator.load(german, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&translator);
}

} // namespace mantelix
