// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

class QDialog;

namespace mantelix {

// The window's modal dialogs. The program shows the real ones; tests answer them.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The project file to open, or nothing when the user cancels. `dir` ends in a separator.
    virtual std::optional<std::string> openProjectName(const std::string& dir) = 0;
    // The name to save the project under; the user has already agreed to replace an
    // existing file.
    virtual std::optional<std::string> saveProjectName(const std::string& dir) = 0;
    // Shows `dialog` modally and returns its result code.
    virtual int showModal(QDialog& dialog) = 0;
};

} // namespace mantelix
