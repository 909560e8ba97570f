// SPDX-License-Identifier: MIT
#pragma once

#include <QTreeView>

#include <string>
#include <vector>

class QFileSystemModel;

namespace mantelix {

// The files of one folder in a report view (name, size, type, date), filtered by a mask
// such as "*.htm;*.html" in any letter case. Sub-folders are always shown.
class ShellFileList : public QTreeView {
    Q_OBJECT
public:
    explicit ShellFileList(QWidget* parent = nullptr);

    void setFolder(const QString& path);
    QString folder() const { return m_folder; }
    // Masks separated by ";"; "*.*" stands for every name, with or without a dot.
    void setMask(const QString& mask);

    // The file-system names of the selected items in display order, never paths.
    std::vector<std::string> selectedNames() const;
    // Every name shown, in display order. The entries are read in the background, so
    // right after setFolder the list may still be filling.
    QStringList shownNames() const;

private:
    QFileSystemModel* m_model;
    QString m_folder;
};

} // namespace mantelix
