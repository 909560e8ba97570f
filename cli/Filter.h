// SPDX-License-Identifier: MIT
#pragma once

#include "run/EncryptionRun.h"
#include "platform/MessageSink.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace mantelix::cli {

// Standard input is kept in a temporary file while it is worked on; more than this
// is refused.
inline constexpr std::uint64_t kFilterInputLimit = std::uint64_t{1} << 30;

// Encodes (or, with `decrypt`, decodes) all of `in` and writes the result to `out`
// once it is complete; nothing reaches `out` when anything fails. Reports through
// `messages` and counts into `summary`. Returns the text of a usage error (input too
// large), or nothing.
std::optional<std::string> RunFilter(bool decrypt, const RunOptions& options, std::FILE* in, std::FILE* out,
                                     MessageSink& messages, RunSummary& summary);

} // namespace mantelix::cli
