// SPDX-License-Identifier: MIT
#include "ui/start/ProgramArguments.h"

#include "platform/Version.h"

namespace mantelix {

ProgramArguments ParseProgramArguments(const std::vector<std::string>& args) {
    ProgramArguments result;
    bool options = true;
    for (const std::string& arg : args) {
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "--help" || arg == "-h")) {
            result.action = ProgramArguments::Action::Help;
            return result;
        } else if (options && arg == "--version") {
            result.action = ProgramArguments::Action::Version;
            return result;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            if (result.action != ProgramArguments::Action::Error) {
                result.action = ProgramArguments::Action::Error;
                result.error = "mantelix: unbekannte Option " + arg + " (mantelix --help zeigt, was geht)";
            }
        } else {
            result.projects.push_back(arg);
        }
    }
    return result;
}

std::string ProgramHelpText() {
    return "Aufruf: mantelix [PROJEKT.mtx]\n"
           "       mantelix --help | --version\n"
           "\n"
           "\u00d6ffnet das Fenster von Mantelix. Mit einer Projektdatei (.mtx) sind deren\n"
           "Dateiliste und Meldung f\u00fcr Besucher ohne JavaScript geladen.\n"
           "\n"
           "  -h, --help     diese Hilfe zeigen und beenden\n"
           "      --version  die Version zeigen und beenden\n"
           "\n"
           "Dieselbe Arbeit f\u00fcr Skripte und Deploy-Abl\u00e4ufe: mantelix-cli --help\n";
}

std::string ProgramVersionText() {
    return "mantelix " + std::string(kVersion) + "\n";
}

} // namespace mantelix
