// SPDX-License-Identifier: MIT
#pragma once

#include "platform/MessageSink.h"

#include <deque>
#include <string>
#include <vector>

namespace mantelix::test {

// Records every message box; questions take their answers from a queue (OK when empty).
class RecordingMessages : public MessageSink {
public:
    enum class Kind { Error, Information, Question };
    struct Message {
        Kind kind;
        std::string text;
        std::string caption;
        bool operator==(const Message&) const = default;
    };

    void error(std::string_view text, std::string_view caption = {}) override;
    void information(std::string_view text, std::string_view caption = {}) override;
    bool confirm(std::string_view text, std::string_view caption) override;

    std::vector<Message> messages;
    std::deque<bool> answers;

    std::vector<std::string> errorTexts() const;
};

} // namespace mantelix::test
