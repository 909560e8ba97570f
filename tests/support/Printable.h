// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace mantelix::test {

// Bytes as a quoted C string, with everything outside printable ASCII as "\xHH" and
// long texts cut short, so a failing row of a table can be told from the test log.
inline std::string Printable(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    constexpr std::size_t kShown = 120;
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size() && i < kShown; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    out += '"';
    if (bytes.size() > kShown)
        out += "... (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

} // namespace mantelix::test
