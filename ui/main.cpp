// SPDX-License-Identifier: MIT
#include "platform/FileSystem.h"
#include "ui/ApplicationSetup.h"
#include "ui/FileDialogs.h"
#include "ui/MainUnit.h"
#include "ui/MessageBoxes.h"
#include "ui/SystemClock.h"
#include "ui/SystemDesktop.h"

#include <QApplication>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

} // namespace

int main(int argc, char** argv) {
    // Without a display Qt aborts with a message about plugins; say what is wrong instead.
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY") && !isSet("QT_QPA_PLATFORM")) {
        std::fputs("mantelix: Kein Bildschirm (weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt), das Fenster kann "
                   "hier nicht starten.\nDieselbe Arbeit macht mantelix-cli auf der Kommandozeile: "
                   "mantelix-cli --help\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QTranslator translator;
    mantelix::SetUpApplication(app, translator);

    mantelix::MessageBoxes messages;
    mantelix::FileDialogs dialogs;
    mantelix::SystemDesktop desktop;
    mantelix::SystemClock clock;
    mantelix::TMainForm window({messages, dialogs, desktop, clock, mantelix::ExecutableDir()});
    window.show();
    return app.exec();
}
