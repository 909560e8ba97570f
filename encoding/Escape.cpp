#include "encoding/Escape.h"

#include <cstring>

namespace mantelix {

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
}

EscapeTable::EscapeTable(const AlnumTable& alnum) : m_alnum(alnum) {
    for (unsigned b = 0; b < 256; ++b) {
        if (alnum[b])
            m_code[b] = b;
        else
            m_code[b] = '%' | (static_cast<std::uint32_t>(kHexDigits[b >> 4]) << 8) |
                        (static_cast<std::uint32_t>(kHexDigits[b & 15]) << 16);
    }
}

std::size_t EscapeBytes(const unsigned char* in, std::size_t n, char* out, const EscapeTable& table) {
    char* o = out;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = in[i];
        const std::uint32_t code = table.code(b);
        std::memcpy(o, &code, 4);
        o += table.length(b);
    }
    return static_cast<std::size_t>(o - out);
}

} // namespace mantelix
