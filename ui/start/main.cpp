// SPDX-License-Identifier: MIT
#include "platform/FileSystem.h"
#include "ui/start/ApplicationSetup.h"
#include "ui/system/FileDialogs.h"
#include "ui/start/FurtherProjects.h"
#include "ui/window/MainUnit.h"
#include "ui/system/MessageBoxes.h"
#include "ui/start/ProgramArguments.h"
#include "ui/system/SystemClock.h"
#include "ui/system/SystemDesktop.h"
#include "ui/window/WindowTexts.h"

#include <QApplication>
#include <QFile>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

} // namespace

int main(int argc, char** argv) {
    using Action = mantelix::ProgramArguments::Action;
    // Past a limit on file sizes a write fails with EFBIG and is reported for its file.
    std::signal(SIGXFSZ, SIG_IGN);
    // --help and --version answer on the terminal, with no window and no display.
    const auto first = mantelix::ParseProgramArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (first.action == Action::Help || first.action == Action::Version) {
        const std::string text =
            first.action == Action::Help ? mantelix::ProgramHelpText() : mantelix::ProgramVersionText();
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Without a display Qt aborts with a message about plugins; say what is wrong instead.
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY") && !isSet("QT_QPA_PLATFORM")) {
        std::fwrite(mantelix::texts::kNoDisplay.data(), 1, mantelix::texts::kNoDisplay.size(), stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QTranslator translator;
    mantelix::SetUpApplication(app, translator);
    // What is left once Qt has taken its own options (-style, -platform, ...).
    std::vector<std::string> rest;
    for (const QString& arg : QCoreApplication::arguments().mid(1))
        rest.push_back(QFile::encodeName(arg).toStdString());
    const mantelix::ProgramArguments args = mantelix::ParseProgramArguments(rest);
    if (args.action == Action::Error) {
        std::fprintf(stderr, "%s\n", args.error.c_str());
        return 2;
    }

    mantelix::MessageBoxes messages;
    mantelix::FileDialogs dialogs;
    mantelix::SystemDesktop desktop;
    mantelix::SystemClock clock;
    mantelix::TMainForm window({messages, dialogs, desktop, clock, mantelix::ExecutableDir()});
    window.show();
    // The window holds the first project named; each further one opens in a window of its
    // own, started first so that none waits for a message about the first.
    if (!args.projects.empty()) {
        mantelix::OpenFurtherProjects({args.projects.begin() + 1, args.projects.end()},
                                      QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString(),
                                      messages);
        window.OpenProjectArgument(args.projects.front());
    }
    return app.exec();
}
