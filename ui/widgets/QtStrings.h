// SPDX-License-Identifier: MIT
#pragma once

#include <QFile>
#include <QString>

#include <string>
#include <string_view>

namespace mantelix {

inline QString fromUtf8(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
// A path as the file system holds it, shown in the locale's encoding of file names.
inline QString fromPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

} // namespace mantelix
