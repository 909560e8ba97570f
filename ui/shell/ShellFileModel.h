// SPDX-License-Identifier: MIT
#pragma once

#include <QFileSystemModel>

namespace mantelix {

// The file system as the shell controls show it: German sizes and dates whatever the
// system's locale, and icons of the program's own.
class ShellFileModel : public QFileSystemModel {
    Q_OBJECT
public:
    explicit ShellFileModel(QObject* parent = nullptr);
    ~ShellFileModel() override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

} // namespace mantelix
