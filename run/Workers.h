// SPDX-License-Identifier: MIT
#pragma once

#include "platform/MessageSink.h"
#include "run/RunContext.h"

namespace mantelix::run {

// Works through the context's entries with its number of workers, each taking the next
// entry and putting pages in place in batches; entries that stand for the same file
// wait for each other, so a page listed twice is done twice, in list order. Messages
// and progress come in list order, on the calling thread only. True when every entry
// was delivered (no stop, no signal).
bool RunPages(RunContext& context, RunSummary& summary, MessageSink& messages);

} // namespace mantelix::run
