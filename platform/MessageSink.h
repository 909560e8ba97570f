// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace mantelix {

// Where the core's message boxes go: the window shows them modally, the command
// line prints them, tests record them. An empty caption means the system's default.
class MessageSink {
public:
    virtual ~MessageSink() = default;

    virtual void error(std::string_view text, std::string_view caption = {}) = 0;
    virtual void information(std::string_view text, std::string_view caption = {}) = 0;
    // An OK/Cancel question with the information icon; true only for OK.
    virtual bool confirm(std::string_view text, std::string_view caption) = 0;
};

} // namespace mantelix
