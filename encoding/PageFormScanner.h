// SPDX-License-Identifier: MIT
#pragma once

#include "encoding/PagePrefix.h"
#include "encoding/Utf8.h"

#include <string>
#include <string_view>

namespace mantelix {

// How a source is encoded. It depends on the whole source, so it is worked out in a
// pass of its own before the first byte of the page is written.
struct PageForm {
    PagePrefix prefix;
    // The body (the source without its byte-order mark) is valid UTF-8 with at least
    // one character above ASCII: those characters become "%uXXXX" escapes, so that
    // unescape gives back characters rather than their single bytes.
    bool unicode = false;

    bool operator==(const PageForm&) const = default;
};

// Works out the form of a source fed to it in consecutive pieces.
class PageFormScanner {
public:
    void feed(std::string_view piece);
    PageForm finish();

private:
    void flushWindow();

    std::string m_window;   // the start of the source, up to kPrefixWindow bytes
    bool m_flushed = false; // m_window has gone through the validator
    Utf8Validator m_validator;
};

// The form of `source` as a whole.
PageForm ExaminePage(std::string_view source);

} // namespace mantelix
