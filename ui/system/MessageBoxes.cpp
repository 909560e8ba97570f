// SPDX-License-Identifier: MIT
#include "ui/system/MessageBoxes.h"

#include "ui/window/ProgramInfo.h"

#include <QApplication>

namespace mantelix {

namespace {

QString fromUtf8(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

std::unique_ptr<QMessageBox> MessageBoxes::makeBox(QMessageBox::Icon icon, std::string_view text,
                                                   std::string_view caption, QMessageBox::StandardButtons buttons) {
    auto box = std::make_unique<QMessageBox>(QApplication::activeWindow());
    box->setIcon(icon);
    // Paths and the user's texts may hold "<"; never let them turn into mark-up.
    box->setTextFormat(Qt::PlainText);
    box->setText(fromUtf8(text));
    box->setWindowTitle(fromUtf8(caption.empty() ? kApplicationTitle : caption));
    box->setStandardButtons(buttons);
    if (buttons & QMessageBox::Ok)
        box->setDefaultButton(QMessageBox::Ok);
    if (buttons & QMessageBox::Cancel)
        box->setEscapeButton(QMessageBox::Cancel);
    return box;
}

void MessageBoxes::error(std::string_view text, std::string_view caption) {
    makeBox(QMessageBox::Critical, text, caption, QMessageBox::Ok)->exec();
}

void MessageBoxes::information(std::string_view text, std::string_view caption) {
    makeBox(QMessageBox::Information, text, caption, QMessageBox::Ok)->exec();
}

bool MessageBoxes::confirm(std::string_view text, std::string_view caption) {
    auto box = makeBox(QMessageBox::Information, text, caption, QMessageBox::Ok | QMessageBox::Cancel);
    return box->exec() == QMessageBox::Ok;
}

} // namespace mantelix
