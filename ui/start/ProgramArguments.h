// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace mantelix {

// What the window's command line asks for: mantelix [PROJEKT.mtx], --help, --version.
struct ProgramArguments {
    enum class Action { Window, Help, Version, Error };
    Action action = Action::Window;
    // The projects named, in order; the window opens the first.
    std::vector<std::string> projects;
    // For Error: the line to print.
    std::string error;
};

// `args` without the program's own name. --help and --version win wherever they stand;
// "--" ends the options, so a project may be called "-x.mtx".
ProgramArguments ParseProgramArguments(const std::vector<std::string>& args);

std::string ProgramHelpText();
std::string ProgramVersionText();

} // namespace mantelix
