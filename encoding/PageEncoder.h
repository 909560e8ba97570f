#pragma once

#include "encoding/Escape.h"
#include "platform/CharClass.h"
#include "platform/File.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace mantelix {

// The encoded page of `source`: a script that writes the source back through
// unescape, then `message` for visitors without JavaScript.
std::string EncodePage(std::string_view source, std::string_view message,
                       const AlnumTable& alnum = SystemAlnumTable());

// Builds an encoded page piece by piece, so a file of any size is encoded in
// bounded memory: begin(), body() for each consecutive piece of the source, end().
class PageEncoder {
public:
    explicit PageEncoder(const AlnumTable& alnum = SystemAlnumTable());

    void begin(std::string& out) const;
    void body(std::string_view piece, std::string& out) const;
    void end(std::string_view message, std::string& out) const;

    // Encodes the whole of `source` (read from its start) into `target` (written at
    // its current position). `written` receives the size of the encoded page.
    IoResult encodeFile(File& source, File& target, std::string_view message, std::uint64_t& written) const;

private:
    EscapeTable m_table;
};

} // namespace mantelix
