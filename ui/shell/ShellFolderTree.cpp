// SPDX-License-Identifier: MIT
#include "ui/shell/ShellFolderTree.h"

#include "platform/FileSystem.h"

#include "ui/shell/ShellFileModel.h"
#include <QDir>
#include <QFile>

#include <QFileSystemModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>

namespace mantelix {

ShellFolderTree::ShellFolderTree(QWidget* parent) : QTreeView(parent), m_model(new ShellFileModel(this)) {
    m_model->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    m_model->setReadOnly(true);
    m_model->setRootPath(QStringLiteral("/"));
    setModel(m_model);
    for (int column = 1; column < m_model->columnCount(); ++column)
        hideColumn(column);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setAcceptDrops(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current != m_reveal)
            m_reveal = QPersistentModelIndex();
        emit folderSelected(m_model->filePath(current));
    });
    connect(m_model, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
        if (!m_reveal.isValid())
            return;
        const QString target = m_model->filePath(m_reveal);
        if (target == loaded ||
            target.startsWith(loaded.endsWith(QLatin1Char('/')) ? loaded : loaded + QLatin1Char('/')))
            revealLater();
    });
    connect(m_model, &QFileSystemModel::layoutChanged, this, &ShellFolderTree::revealLater);
    connect(m_model, &QFileSystemModel::rowsInserted, this, &ShellFolderTree::revealLater);
}

void ShellFolderTree::reveal() {
    if (!m_reveal.isValid())
        return;
    scrollTo(m_reveal, QAbstractItemView::PositionAtCenter);
    // Keep the tree's left edge in view; deep folders are still recognisable.
    horizontalScrollBar()->setValue(0);
}

void ShellFolderTree::revealLater() {
    // Rows arrive and get sorted in steps; scroll once they have settled.
    if (m_revealQueued || !m_reveal.isValid())
        return;
    m_revealQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_revealQueued = false;
        reveal();
    });
}

void ShellFolderTree::showEvent(QShowEvent* event) {
    QTreeView::showEvent(event);
    reveal();
}

std::string ShellFolderTree::selectedFolder() const {
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return {};
    const QString path = m_model->filePath(current);
    if (path.isEmpty())
        return {};
    return WithTrailingSeparator(QFile::encodeName(path).toStdString());
}

void ShellFolderTree::setSelectedFolder(const std::string& path) {
    QString folder = QDir::cleanPath(QFile::decodeName(QByteArray::fromStdString(path)));
    if (folder.isEmpty() || !QDir(folder).exists())
        return;
    const QModelIndex index = m_model->index(folder);
    if (!index.isValid())
        return;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        expand(up);
    m_reveal = index;
    setCurrentIndex(index);
    reveal();
}

} // namespace mantelix
