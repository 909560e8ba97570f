// SPDX-License-Identifier: MIT
#include "tests/support/TempDir.h"
#include "ui/start/ApplicationSetup.h"

#include <QApplication>
#include <QTranslator>

#include <cstdio>
#include <optional>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

QtMessageHandler standardHandler = nullptr;

// The offscreen platform says this for every window it shows; it means nothing here.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    if (standardHandler != nullptr)
        standardHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char** argv) {
    standardHandler = qInstallMessageHandler(quietHandler);
    // Never a real display, however the tests are started.
    // Qt's own offscreen platform, with the screens a run is given (configfile=...).
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("offscreen")))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt makes a runtime folder where the session has none; this one goes with the run.
    std::optional<mantelix::test::TempDir> runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtime.emplace();
        ::chmod(runtime->path().c_str(), 0700);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime->path()));
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QTranslator translator;
    mantelix::SetUpApplication(app, translator);
    const int result = RUN_ALL_TESTS();
    return result;
}
