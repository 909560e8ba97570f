// SPDX-License-Identifier: MIT
#include "ui/shell/ShellIcons.h"

#include "ui/widgets/Pictures.h"

#include <QFileInfo>

namespace mantelix {

ShellIcons::ShellIcons()
    : m_folder(Pictures::glyph(Pictures::Glyph::Folder)), m_page(Pictures::glyph(Pictures::Glyph::WebPage)),
      m_file(Pictures::glyph(Pictures::Glyph::File)) {}

QIcon ShellIcons::icon(IconType type) const {
    return type == File || type == Trashcan ? m_file : m_folder;
}

QIcon ShellIcons::icon(const QFileInfo& info) const {
    if (info.isDir())
        return m_folder;
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("htm") || suffix == QLatin1String("html"))
        return m_page;
    return m_file;
}

} // namespace mantelix
