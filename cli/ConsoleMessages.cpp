// SPDX-License-Identifier: MIT
#include "cli/ConsoleMessages.h"

namespace mantelix {

namespace {
void putLine(std::FILE* f, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fputc('\n', f);
    std::fflush(f);
}
} // namespace

void ConsoleMessages::error(std::string_view text, std::string_view) {
    ++m_errors;
    putLine(m_err, text);
}

void ConsoleMessages::information(std::string_view text, std::string_view) { putLine(m_out, text); }

bool ConsoleMessages::confirm(std::string_view, std::string_view) { return true; }

} // namespace mantelix
