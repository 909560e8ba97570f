// SPDX-License-Identifier: MIT
// Draws the program's icon for the desktop's icon theme, from the same drawing the
// window uses:
//   mantelix-icons OUTPUT_DIR NAME
// writes OUTPUT_DIR/<n>x<n>/apps/NAME.png for the usual sizes and
// OUTPUT_DIR/scalable/apps/NAME.svg.
#include "ui/widgets/Pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};
constexpr int kSvgSize = 64;

bool makeFolder(const QString& path) {
    if (QDir().mkpath(path))
        return true;
    std::fprintf(stderr, "mantelix-icons: cannot make %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mantelix-icons OUTPUT_DIR NAME\n");
        return 2;
    }
    // Drawn without a screen, wherever the build runs.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);

    for (int size : kSizes) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        if (!makeFolder(dir))
            return 1;
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        mantelix::Pictures::paintProgramIcon(painter, size, size >= 32);
        painter.end();
        const QString file = QStringLiteral("%1/%2.png").arg(dir, name);
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "mantelix-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }

    const QString dir = out + QStringLiteral("/scalable/apps");
    if (!makeFolder(dir))
        return 1;
    QSvgGenerator svg;
    svg.setFileName(QStringLiteral("%1/%2.svg").arg(dir, name));
    svg.setSize(QSize(kSvgSize, kSvgSize));
    svg.setViewBox(QRect(0, 0, kSvgSize, kSvgSize));
    svg.setTitle(QStringLiteral("Mantelix"));
    QPainter painter;
    if (!painter.begin(&svg)) {
        std::fprintf(stderr, "mantelix-icons: cannot write %s\n", qPrintable(svg.fileName()));
        return 1;
    }
    mantelix::Pictures::paintProgramIcon(painter, kSvgSize, true);
    painter.end();
    return 0;
}
