// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace mantelix {

class MessageSink;

// A window holds one project. Every further project named on the command line is handed
// to a program of its own (`program -- project`, in the same working folder), so that it
// opens in a window of its own; one that cannot be handed over is named in an error box,
// where a user started from a file manager sees it.
void OpenFurtherProjects(const std::vector<std::string>& projects, const std::string& program, MessageSink& messages);

} // namespace mantelix
