// SPDX-License-Identifier: MIT
#pragma once

#include "ui/system/Dialogs.h"

class QWidget;

namespace mantelix {

// The program's own dialogs: Qt's file dialogs (in German, whatever the desktop's
// native ones speak) for project files, and plain modal execution.
class FileDialogs : public Dialogs {
public:
    std::optional<std::string> openProjectName(const std::string& dir) override;
    std::optional<std::string> saveProjectName(const std::string& dir) override;
    int showModal(QDialog& dialog) override;
};

} // namespace mantelix
