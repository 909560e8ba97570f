// SPDX-License-Identifier: MIT
#include "ui/system/SystemDesktop.h"

#include <QDesktopServices>
#include <QUrl>

namespace mantelix {

void SystemDesktop::openUrl(const std::string& address) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
}

} // namespace mantelix
