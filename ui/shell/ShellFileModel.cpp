// SPDX-License-Identifier: MIT
#include "ui/shell/ShellFileModel.h"

#include "ui/shell/ShellIcons.h"

#include <QDateTime>
#include <QLocale>

namespace mantelix {

namespace {

constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 3;

const ShellIcons& icons() {
    static const ShellIcons shared;
    return shared;
}

} // namespace

ShellFileModel::ShellFileModel(QObject* parent) : QFileSystemModel(parent) {
    // The provider is only read; one for every model.
    setIconProvider(const_cast<ShellIcons*>(&icons()));
}

ShellFileModel::~ShellFileModel() = default;

QVariant ShellFileModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::TextAlignmentRole && index.column() == kSizeColumn)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::DisplayRole && index.isValid()) {
        const QLocale locale;
        if (index.column() == kSizeColumn) {
            if (isDir(index))
                return QString();
            return locale.formattedDataSize(size(index), 1, QLocale::DataSizeTraditionalFormat);
        }
        if (index.column() == kDateColumn)
            return locale.toString(lastModified(index), QStringLiteral("dd.MM.yyyy HH:mm"));
    }
    return QFileSystemModel::data(index, role);
}

} // namespace mantelix
