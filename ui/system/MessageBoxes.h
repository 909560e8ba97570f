// SPDX-License-Identifier: MIT
#pragma once

#include "platform/MessageSink.h"

#include <QMessageBox>

#include <memory>

namespace mantelix {

// The program's message boxes: modal, over the active window, plain text.
class MessageBoxes : public MessageSink {
public:
    void error(std::string_view text, std::string_view caption = {}) override;
    void information(std::string_view text, std::string_view caption = {}) override;
    bool confirm(std::string_view text, std::string_view caption) override;

    // The box as it would be shown; an empty caption gives the application title.
    static std::unique_ptr<QMessageBox> makeBox(QMessageBox::Icon icon, std::string_view text, std::string_view caption,
                                                QMessageBox::StandardButtons buttons);
};

} // namespace mantelix
