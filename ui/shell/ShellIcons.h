// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractFileIconProvider>
#include <QIcon>

namespace mantelix {

// Icons for the folder tree and the file list that do not depend on the desktop's icon
// theme: folders, web pages and other files.
class ShellIcons : public QAbstractFileIconProvider {
public:
    ShellIcons();

    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;

private:
    QIcon m_folder;
    QIcon m_page;
    QIcon m_file;
};

} // namespace mantelix
