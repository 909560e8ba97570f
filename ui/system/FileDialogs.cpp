// SPDX-License-Identifier: MIT
#include "ui/system/FileDialogs.h"
#include "ui/widgets/QtStrings.h"
#include "ui/window/WindowTexts.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>

namespace mantelix {

namespace {

std::optional<std::string> runProjectDialog(QFileDialog::AcceptMode mode, const std::string& dir) {
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilter(fromUtf8(texts::kProjectFilter));
    dialog.setDefaultSuffix(QStringLiteral("mtx"));
    dialog.setDirectory(QFile::decodeName(QByteArray::fromStdString(dir)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
}

} // namespace

std::optional<std::string> FileDialogs::openProjectName(const std::string& dir) {
    return runProjectDialog(QFileDialog::AcceptOpen, dir);
}

std::optional<std::string> FileDialogs::saveProjectName(const std::string& dir) {
    // The save mode asks before it replaces an existing file.
    return runProjectDialog(QFileDialog::AcceptSave, dir);
}

int FileDialogs::showModal(QDialog& dialog) {
    return dialog.exec();
}

} // namespace mantelix
