// SPDX-License-Identifier: MIT
#include "tests/ui/WindowHarness.h"

#include "ui/shell/ShellFileList.h"
#include "ui/shell/ShellFolderTree.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTest>

namespace mantelix::test {

void WindowMessages::error(std::string_view text, std::string_view caption) {
    RecordingMessages::error(text, caption);
    if (seen)
        seen();
}

void WindowMessages::information(std::string_view text, std::string_view caption) {
    RecordingMessages::information(text, caption);
    if (seen)
        seen();
}

bool WindowMessages::confirm(std::string_view text, std::string_view caption) {
    const bool answer = RecordingMessages::confirm(text, caption);
    if (seen)
        seen();
    return answer;
}

std::optional<std::string> FakeDialogs::openProjectName(const std::string& dir) {
    openedIn.push_back(dir);
    if (openAnswers.empty())
        return std::nullopt;
    auto answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

std::optional<std::string> FakeDialogs::saveProjectName(const std::string& dir) {
    savedIn.push_back(dir);
    if (saveAnswers.empty())
        return std::nullopt;
    auto answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

int FakeDialogs::showModal(QDialog& dialog) {
    ++modalCount;
    return onModal ? onModal(dialog) : 0;
}

QStringList Lines(const QListWidget& list) {
    QStringList lines;
    for (int i = 0; i < list.count(); ++i)
        lines << list.item(i)->text();
    return lines;
}

std::vector<int> SelectedRows(const QListWidget& list) {
    std::vector<int> rows;
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->isSelected())
            rows.push_back(i);
    return rows;
}

bool WaitFor(const std::function<bool()>& done, int ms) {
    return QTest::qWaitFor(done, ms);
}

WindowTest::~WindowTest() = default;

TMainForm& WindowTest::open() {
    m_window = std::make_unique<TMainForm>(WindowServices{messages, dialogs, desktop, clock, programDir.path(), configDir.path()});
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        throw std::runtime_error("the window was never shown");
    return *m_window;
}

void WindowTest::browse(const std::string& folder, const QStringList& expected) {
    control<ShellFolderTree>("JamShellTree1")->setSelectedFolder(folder);
    auto* list = control<ShellFileList>("JamShellList1");
    const bool listed = WaitFor([&] {
        const QStringList shown = list->shownNames();
        for (const QString& name : expected)
            if (!shown.contains(name))
                return false;
        return true;
    });
    if (!listed)
        throw std::runtime_error("the file list never showed " + expected.join(QLatin1Char(' ')).toStdString() +
                                 " in " + folder + "; it shows " +
                                 list->shownNames().join(QLatin1Char(' ')).toStdString());
    // The list sorts the entries a moment after they arrive; a user looks at the sorted
    // list, so the test does not go on before it is.
    list->sortByColumn(0, Qt::AscendingOrder);
}

void WindowTest::selectFiles(const QStringList& names) {
    auto* list = control<ShellFileList>("JamShellList1");
    QAbstractItemModel* model = list->model();
    list->clearSelection();
    for (const QString& name : names) {
        bool found = false;
        for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
            const QModelIndex index = model->index(row, 0, list->rootIndex());
            if (index.data().toString() == name) {
                list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
                found = true;
            }
        }
        if (!found)
            throw std::runtime_error("no " + name.toStdString() + " in the file list");
    }
}

void WindowTest::addFiles(const std::string& folder, const QStringList& names) {
    browse(folder, names);
    selectFiles(names);
    control<QPushButton>("AddBtn")->click();
}

QPoint WindowTest::centreOf(QWidget* widget) {
    return widget->mapTo(m_window.get(), widget->rect().center());
}

void WindowTest::press(QPoint at) {
    QTest::mousePress(m_window->windowHandle(), Qt::LeftButton, {}, at);
}

void WindowTest::moveTo(QPoint at) {
    QTest::mouseMove(m_window->windowHandle(), at);
}

void WindowTest::release(QPoint at) {
    QTest::mouseRelease(m_window->windowHandle(), Qt::LeftButton, {}, at);
}

} // namespace mantelix::test
