// SPDX-License-Identifier: MIT
// Draws the window's pages and the about box offscreen into PNG files for the README:
//   mantelix-screenshots OUTPUT_DIR
// Everything the window would ask is answered silently; the files it shows are made in a
// temporary folder that is removed afterwards.
#include "platform/MessageSink.h"
#include "ui/window/AboutBoxUnit.h"
#include "ui/start/ApplicationSetup.h"
#include "ui/system/Clock.h"
#include "ui/system/Desktop.h"
#include "ui/system/Dialogs.h"
#include "ui/window/MainUnit.h"
#include "ui/shell/ShellFileList.h"

#include <QApplication>
#include <QCursor>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTranslator>

#include <cstdio>

namespace {

using namespace mantelix;

class SilentMessages : public MessageSink {
public:
    void error(std::string_view, std::string_view) override {}
    void information(std::string_view, std::string_view) override {}
    bool confirm(std::string_view, std::string_view) override { return true; }
};

class NoDialogs : public Dialogs {
public:
    std::optional<std::string> openProjectName(const std::string&) override { return std::nullopt; }
    std::optional<std::string> saveProjectName(const std::string&) override { return std::nullopt; }
    int showModal(QDialog&) override { return 0; }
};

class NoDesktop : public Desktop {
public:
    void openUrl(const std::string&) override {}
};

class ThisYear : public Clock {
public:
    int currentYear() const override { return QDate::currentDate().year(); }
};

void touch(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save(QWidget& widget, const QString& file) {
    if (!widget.grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: mantelix-screenshots OUTPUT_DIR\n");
        return 2;
    }
    QTranslator translator;
    SetUpApplication(app, translator);
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + QLatin1Char('/');

    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/beispiel-XXXXXX"));
    const QString site = temp.path() + QStringLiteral("/meine-website");
    const QString program = temp.path() + QStringLiteral("/programm");
    QDir().mkpath(site + QStringLiteral("/galerie"));
    QDir().mkpath(site + QStringLiteral("/bilder"));
    QDir().mkpath(program);
    const QByteArray page("<html><head><title>Willkommen</title></head><body><h1>Willkommen</h1></body></html>\n");
    for (const char* name : {"index.html", "kontakt.html", "impressum.htm", "anfahrt.html", "preise.htm"})
        touch(site + QLatin1Char('/') + QLatin1String(name), page.repeated(3 + int(qstrlen(name)) % 5));
    touch(site + QStringLiteral("/style.css"), "body { color: black; }\n");
    touch(program + QStringLiteral("/folders.dat"),
          (site + QStringLiteral("/\r\n") + temp.path() + QStringLiteral("/\r\n")).toUtf8());

    SilentMessages messages;
    NoDialogs dialogs;
    NoDesktop desktop;
    ThisYear clock;
    TMainForm window({messages, dialogs, desktop, clock, QFile::encodeName(program).toStdString()});
    window.show();
    // Keep the pointer off every control, so nothing is drawn as hovered.
    QCursor::setPos(window.geometry().bottomRight() + QPoint(200, 200));
    settle(600);

    auto* list = window.findChild<ShellFileList*>(QStringLiteral("JamShellList1"));
    for (const char* name : {"index.html", "kontakt.html", "preise.htm"}) {
        const QModelIndexList hits = list->model()->match(list->rootIndex().model()->index(0, 0, list->rootIndex()),
                                                          Qt::DisplayRole, QLatin1String(name), 1, Qt::MatchExactly);
        for (const QModelIndex& hit : hits)
            list->selectionModel()->select(hit, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    window.AddBtnClick();
    settle(200);

    auto* pages = window.findChild<QTabWidget*>(QStringLiteral("PageControl2"));
    bool ok = true;
    const char* const names[] = {"window-add-files.png", "window-encrypt.png", "window-decrypt.png"};
    for (int i = 0; i < 3; ++i) {
        pages->setCurrentIndex(i);
        settle(150);
        ok = save(window, out + QLatin1String(names[i])) && ok;
    }

    TAboutBox about(&window, clock, desktop);
    about.show();
    settle(150);
    ok = save(about, out + QStringLiteral("about-box.png")) && ok;
    about.hide();
    return ok ? 0 : 1;
}
