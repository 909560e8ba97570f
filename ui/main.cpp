#include "platform/FileSystem.h"
#include "ui/ApplicationSetup.h"
#include "ui/FileDialogs.h"
#include "ui/MainUnit.h"
#include "ui/MessageBoxes.h"
#include "ui/SystemClock.h"
#include "ui/SystemDesktop.h"

#include <QApplication>
#include <QTranslator>

int main(int argc, char** argv) {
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
