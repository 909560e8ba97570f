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

    // An error of a run about one entry: `file` is the entry as the run was given it,
    // `code` the system's errno for the failure (0 when it gave none). A box shows the
    // text alone; a front end that prints lines may name the file and the reason.
    virtual void fileError(std::string_view text, std::string_view file, int code) {
        (void)file;
        (void)code;
        error(text);
    }
};

} // namespace mantelix
