// SPDX-License-Identifier: MIT
#pragma once

#include <QPersistentModelIndex>
#include <QTreeView>

#include <string>

class QFileSystemModel;

namespace mantelix {

// The folders of the file system as a tree from its top ("/"), folders only.
class ShellFolderTree : public QTreeView {
    Q_OBJECT
public:
    explicit ShellFolderTree(QWidget* parent = nullptr);

    // The selected folder with a trailing separator; empty when none is selected.
    std::string selectedFolder() const;
    // Selects and shows `path`; a folder that does not exist leaves the tree as it is.
    void setSelectedFolder(const std::string& path);

signals:
    // The selected folder changed; `path` has no trailing separator (except "/").
    void folderSelected(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reveal();
    void revealLater();

    QFileSystemModel* m_model;
    // The folder last chosen through setSelectedFolder: the tree fills in the background,
    // so it is scrolled to again while the folders above it arrive.
    QPersistentModelIndex m_reveal;
    bool m_revealQueued = false;
};

} // namespace mantelix
