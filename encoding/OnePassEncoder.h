// SPDX-License-Identifier: MIT
#pragma once

#include "encoding/PageEncoder.h"
#include "encoding/PageFormScanner.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace mantelix {

// Encodes a source with one read of it where its start foretells its form. The form
// depends on all of the source, but its first kFormWindow bytes say what it will be
// unless the rest turns out otherwise; the body is encoded in that form while the rest
// is checked on the same blocks, which are then still in the cache. A page in the
// Unicode form is checked for UTF-8 by the encoder as it escapes it, so its bytes are
// looked at once. Where the rest turns out otherwise (bytes that are not UTF-8 behind
// a start that is), nothing this pass wrote counts: the caller encodes the source
// again after ExaminePage(), as a page whose form is known beforehand.
class OnePassEncoder {
public:
    explicit OnePassEncoder(PageEncoder& encoder, bool findEnd = false) : m_encoder(encoder), m_scanner(findEnd), m_findEnd(findEnd) {}

    // The start of the source: its first kFormWindow bytes, or all of it when shorter
    // (`whole`). Appends what goes in front of the body to `out`.
    void begin(std::string_view start, bool whole, std::string& out);
    // The form the body is encoded in; known once begin() has run.
    const PageForm& form() const { return m_form; }
    // Every piece of the source from its first byte on (begin()'s start again), as
    // PageEncoder::bodyTo() with its room.
    char* bodyTo(std::string_view piece, char* o);
    std::size_t bodyRoom(std::size_t pieceSize) const { return m_encoder.bodyRoom(pieceSize); }
    // True once it is clear that the form foreseen was wrong: the rest need not be read.
    bool failed() const { return m_utf8ByEncoder && m_encoder.mismatched(); }
    // Appends what follows the body; true when the pass gave the page, false when the
    // source has to be encoded again (or, in a form that was known, when it was not a
    // source of that form, as PageEncoder::end() says).
    bool end(std::string_view message, std::string& out);
    // Once ended, with `findEnd`: where the source leaves the parser at its end.
    const PageEnd& pageEnd() const { return m_scanner.end(); }

private:
    PageEncoder& m_encoder;
    PageFormScanner m_scanner;
    PageForm m_form;
    bool m_findEnd;
    bool m_known = false;        // the whole source was in begin()'s start: no guess
    bool m_utf8ByEncoder = false; // the form foreseen is Unicode, checked by the encoder
    std::size_t m_fed = 0;       // bytes of the source given to bodyTo()
    std::size_t m_scanned = 0;   // bytes of it the scanner has seen
};

} // namespace mantelix
