// SPDX-License-Identifier: MIT
#pragma once

#include "platform/MessageSink.h"

#include <cstdio>

namespace mantelix {

// Message boxes as lines: errors on standard error, information on standard output.
// Questions are answered with OK, since a script has no one to ask.
class ConsoleMessages : public MessageSink {
public:
    ConsoleMessages(std::FILE* out = stdout, std::FILE* err = stderr) : m_out(out), m_err(err) {}

    void error(std::string_view text, std::string_view caption = {}) override;
    void information(std::string_view text, std::string_view caption = {}) override;
    bool confirm(std::string_view text, std::string_view caption) override;

    int errors() const { return m_errors; }

private:
    std::FILE* m_out;
    std::FILE* m_err;
    int m_errors = 0;
};

} // namespace mantelix
