// SPDX-License-Identifier: MIT
#include "ui/shell/ShellFileList.h"

#include "ui/shell/ShellFileModel.h"
#include <QDir>
#include <QFile>

#include <QFileSystemModel>
#include <QHeaderView>

#include <algorithm>

namespace mantelix {

ShellFileList::ShellFileList(QWidget* parent) : QTreeView(parent), m_model(new ShellFileModel(this)) {
    m_model->setFilter(QDir::AllDirs | QDir::Files | QDir::Drives | QDir::NoDotAndDotDot);
    // Names that do not match are left out, not greyed.
    m_model->setNameFilterDisables(false);
    m_model->setReadOnly(true);
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setAcceptDrops(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    header()->resizeSection(0, 140);
    header()->resizeSection(1, 78);
    header()->resizeSection(2, 112);
    header()->resizeSection(3, 116);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A double click on a sub-folder opens nothing here: the tree decides the folder.
    setExpandsOnDoubleClick(false);
}

void ShellFileList::setFolder(const QString& path) {
    // The tree has no folder for an empty path; the list keeps what it shows.
    if (path.isEmpty() || QDir::cleanPath(path) == QDir::cleanPath(m_folder))
        return;
    m_folder = path;
    clearSelection();
    setRootIndex(m_model->setRootPath(path));
}

void ShellFileList::setMask(const QString& mask) {
    QStringList patterns;
    for (const QString& part : mask.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString p = part.trimmed();
        patterns << (p == QLatin1String("*.*") ? QStringLiteral("*") : p);
    }
    m_model->setNameFilters(patterns);
}

std::vector<std::string> ShellFileList::selectedNames() const {
    QModelIndexList rows = selectionModel()->selectedRows(0);
    rows.erase(
        std::remove_if(rows.begin(), rows.end(), [this](const QModelIndex& i) { return i.parent() != rootIndex(); }),
        rows.end());
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(rows.size()));
    for (const QModelIndex& i : rows)
        names.push_back(QFile::encodeName(m_model->fileName(i)).toStdString());
    return names;
}

QStringList ShellFileList::shownNames() const {
    QStringList names;
    const QModelIndex root = rootIndex();
    for (int row = 0; row < m_model->rowCount(root); ++row)
        names << m_model->fileName(m_model->index(row, 0, root));
    return names;
}

} // namespace mantelix
