// SPDX-License-Identifier: MIT
#pragma once

#include "platform/MessageSink.h"

#include <string>
#include <string_view>

namespace mantelix {

// The text of a box for a run's error about one entry: the run's own text in front,
// then the system's reason in brackets as the command line gives it, and, where the
// text names another file or none, the entry on a line of its own.
std::string FileErrorBoxText(std::string_view text, std::string_view file, int code);

// Passes every message on to `boxes`, a run's errors about an entry as FileErrorBoxText,
// so a front end that shows boxes says as much as the command line's lines.
class MessagesWithReasons : public MessageSink {
public:
    explicit MessagesWithReasons(MessageSink& boxes) : m_boxes(boxes) {}

    void error(std::string_view text, std::string_view caption = {}) override { m_boxes.error(text, caption); }
    void information(std::string_view text, std::string_view caption = {}) override {
        m_boxes.information(text, caption);
    }
    bool confirm(std::string_view text, std::string_view caption) override { return m_boxes.confirm(text, caption); }
    void fileError(std::string_view text, std::string_view file, int code) override {
        m_boxes.error(FileErrorBoxText(text, file, code));
    }

private:
    MessageSink& m_boxes;
};

} // namespace mantelix
