#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mantelix {

// How much of the start of a source is looked at for what goes in front of the frame.
inline constexpr std::size_t kPrefixWindow = 64 * 1024;
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// What an encoded page carries in front of its script frame. A browser reads a
// byte-order mark and a document type declaration only at the very start of the
// file; written by the script they come too late (quirks mode, a stray character).
struct PagePrefix {
    bool bom = false;    // the source begins with a UTF-8 byte-order mark (the body leaves it out)
    std::string doctype; // the declaration the source begins with, exactly as it stands; or empty

    std::string text() const { return (bom ? std::string(kUtf8Bom) : std::string()) + doctype; }
    bool operator==(const PagePrefix&) const = default;
};

// The prefix for a source whose first min(size, kPrefixWindow) bytes are `start`:
// a byte-order mark, then white space, then "<!DOCTYPE" in any case up to the first
// ">", which must lie inside the window.
PagePrefix FindPagePrefix(std::string_view start);

} // namespace mantelix
