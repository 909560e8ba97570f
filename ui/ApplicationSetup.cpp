// SPDX-License-Identifier: MIT
#include "ui/ApplicationSetup.h"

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
    // The application name is what the task bar and the default error box show. The
    // display name stays unset: Qt would append it to every window title.
    QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle.data(), qsizetype(kApplicationTitle.size())));
    QApplication::setOrganizationName(QStringLiteral("Nordquell"));

    // The window's colours are fixed (the heading bars, the panels), so a dark desktop
    // theme must not recolour the rest around them.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(style);
        QApplication::setPalette(style->standardPalette());
    }
    QApplication::setFont(UiFonts::shell());
    QApplication::setWindowIcon(Pictures::programIcon());

    const QLocale german(QLocale::German, QLocale::Germany);
    QLocale::setDefault(german);
    if (translator.load(german, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&translator);
}

} // namespace mantelix
