// SPDX-License-Identifier: MIT
#pragma once

// The page codec over files, in bounded memory: a page of any size is read and
// written in pieces.

#include "encoding/PageDecoder.h"
#include "encoding/PageEncoder.h"
#include "encoding/PageEnd.h"
#include "platform/File.h"

#include <cstdint>
#include <string_view>

namespace mantelix {

// Encodes the whole of `source` (read from its start once where its start foretells
// its form, as OnePassEncoder does; otherwise twice, once for its form) into `target`
// (written at its current position). `written` receives the size of the
// encoded page; `sourceEnd`, when given, where the source ends (FindPageEnd).
// `read` is the source's start where the caller read it already (from the file as
// it is), which is then not read again.
IoResult EncodeFile(PageEncoder& encoder, File& source, File& target, std::string_view message,
                    std::uint64_t& written, PageEnd* sourceEnd = nullptr, std::string_view read = {});

// Decodes all of `page` (from its start) into `target` at its current position. An
// I/O failure comes back in the result; a page that is not encoded gives a successful
// result with `isPage` false. `written` is the decoded size.
IoResult DecodeFile(PageDecoder& decoder, File& page, File& target, bool& isPage, std::uint64_t& written);

} // namespace mantelix
