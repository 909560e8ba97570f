// SPDX-License-Identifier: MIT
#include "ui/widgets/UiFonts.h"

#include <QStringList>

namespace mantelix {

namespace {

QFont make(const QStringList& families, int pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

const QStringList kSans{QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")};

} // namespace

QFont UiFonts::window() {
    return make(kSans, 11);
}

QFont UiFonts::windowBold() {
    return make(kSans, 11, QFont::Bold);
}

QFont UiFonts::shell() {
    return make({QStringLiteral("DejaVu Sans"), QStringLiteral("Segoe UI"), QStringLiteral("Liberation Sans")}, 12);
}

// No free face is as heavy as Arial Black; the heaviest Liberation Sans comes closest.
QFont UiFonts::panelCaption() {
    return make(kSans, 19, QFont::Black);
}

QFont UiFonts::productName() {
    return make(
        {QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans")},
        24, QFont::Bold);
}

} // namespace mantelix
