// SPDX-License-Identifier: MIT
#pragma once

#include "tests/support/RecordingMessages.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "ui/system/Clock.h"
#include "ui/system/Desktop.h"
#include "ui/system/Dialogs.h"
#include "ui/window/MainUnit.h"

#include <QListWidget>
#include <QPoint>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Readable failure messages for Qt's strings.
inline void PrintTo(const QString& s, std::ostream* out) {
    *out << '"' << s.toStdString() << '"';
}

namespace mantelix::test {

inline void PrintTo(const RecordingMessages::Message& m, std::ostream* out) {
    static const char* const kinds[] = {"error", "information", "question"};
    *out << kinds[static_cast<int>(m.kind)] << " \"" << m.text << "\" caption \"" << m.caption << '"';
}

// Records like RecordingMessages and tells `seen` about each message as it comes, so a
// test can look at the window while a message box would be open.
class WindowMessages : public RecordingMessages {
public:
    void error(std::string_view text, std::string_view caption = {}) override;
    void information(std::string_view text, std::string_view caption = {}) override;
    bool confirm(std::string_view text, std::string_view caption) override;

    std::function<void()> seen;
};

// The open and save dialogs answer from queues (cancel when empty) and remember the
// folder they were opened in; modal dialogs go to `onModal` instead of a loop.
class FakeDialogs : public Dialogs {
public:
    std::optional<std::string> openProjectName(const std::string& dir) override;
    std::optional<std::string> saveProjectName(const std::string& dir) override;
    int showModal(QDialog& dialog) override;

    std::deque<std::optional<std::string>> openAnswers;
    std::deque<std::optional<std::string>> saveAnswers;
    std::vector<std::string> openedIn;
    std::vector<std::string> savedIn;
    std::function<int(QDialog&)> onModal;
    int modalCount = 0;
};

class FakeDesktop : public Desktop {
public:
    void openUrl(const std::string& address) override { opened.push_back(address); }
    std::vector<std::string> opened;
};

class FixedClock : public Clock {
public:
    int currentYear() const override { return year; }
    int year = 2026;
};

// The control called `name`, or a clear failure when the window has none of that kind.
template <typename T> T* Control(const QObject& root, const char* name) {
    T* found = root.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr)
        throw std::runtime_error(std::string("no control named ") + name + " of the expected kind");
    return found;
}

QStringList Lines(const QListWidget& list);
std::vector<int> SelectedRows(const QListWidget& list);
// Waits (processing events) until `done` holds; false after `ms`.
bool WaitFor(const std::function<bool()>& done, int ms = 10000);

// A real window over fakes, its program folder a fresh temporary folder.
class WindowTest : public ::testing::Test {
protected:
    ~WindowTest() override;

    // Builds the window; tests prepare folders.dat before calling it.
    TMainForm& open();
    TMainForm& window() { return *m_window; }
    template <typename T> T* control(const char* name) { return Control<T>(*m_window, name); }

    // Shows `folder` in the shell browser and waits until `expected` names are listed.
    void browse(const std::string& folder, const QStringList& expected);
    // Selects these names in the shell file list (in the order given).
    void selectFiles(const QStringList& names);
    // Puts these files (which must exist in `folder`) into the file list through the add command.
    void addFiles(const std::string& folder, const QStringList& names);

    // Mouse through the window, as a user's would arrive.
    QPoint centreOf(QWidget* widget);
    void press(QPoint at);
    void moveTo(QPoint at);
    void release(QPoint at);

    // The user's home, which holds the program's folder as it does for a copy the user
    // built: folders.dat lies beside the program.
    TempDir home;
    ScopedEnv homeEnv{"HOME", home.path()};
    TempDir programDir{home.path()};
    // The user's configuration folder as the window sees it.
    TempDir configDir;
    WindowMessages messages;
    FakeDialogs dialogs;
    FakeDesktop desktop;
    FixedClock clock;

private:
    std::unique_ptr<TMainForm> m_window;
};

} // namespace mantelix::test
