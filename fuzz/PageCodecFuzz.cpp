// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the page decoder as a page and to the encoder as a source;
// any broken promise (see PageCodecCheck.h) stops the run with the input kept.
#include "fuzz/PageCodecCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = mantelix::CheckPageCodec(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!failure.empty()) {
        std::fprintf(stderr, "page codec: %s\n", failure.c_str());
        __builtin_trap();
    }
    return 0;
}
