// SPDX-License-Identifier: MIT
#include "tests/ui/WindowHarness.h"

#include "ui/shell/ShellFileList.h"
#include "ui/shell/ShellFolderTree.h"
#include "ui/widgets/TwoImageButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <utility>

namespace mantelix::test {
namespace {

class KeyboardTest : public WindowTest {
protected:
    QTabWidget* pages() { return control<QTabWidget>("PageControl2"); }
    // The widget that has the focus after `key` (with `modifiers`) is typed where the focus is.
    QWidget* after(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        return QApplication::focusWidget();
    }
    void focus(QWidget* widget) {
        widget->setFocus(Qt::OtherFocusReason);
        if (!WaitFor([&] { return widget->hasFocus(); }))
            throw std::runtime_error("no focus for " + widget->objectName().toStdString());
    }
    QWidget* pair(const char* normal) { return control<ImageControl>(normal)->parentWidget(); }
};

TEST_F(KeyboardTest, TabReachesTheImageButtonsInOrderAndLeavesTheVisitorMessage) {
    TMainForm& w = open();
    pages()->setCurrentIndex(1);
    auto* message = control<QPlainTextEdit>("noscriptED");
    const std::string before = w.visitorMessage();

    focus(control<QCheckBox>("BackupCheck"));
    EXPECT_EQ(after(Qt::Key_Tab), pair("GoBtn1"));
    EXPECT_EQ(after(Qt::Key_Tab), message);
    QWidget* next = after(Qt::Key_Tab);
    EXPECT_NE(next, message) << "Tab left the message";
    EXPECT_EQ(w.visitorMessage(), before) << "and typed no tab into it";
    focus(message);
    EXPECT_EQ(after(Qt::Key_Backtab, Qt::ShiftModifier), pair("GoBtn1"));
    EXPECT_EQ(w.visitorMessage(), before);

    pages()->setCurrentIndex(2);
    focus(control<QCheckBox>("BackupCheck2"));
    EXPECT_EQ(after(Qt::Key_Tab), pair("GoBtn2"));

    focus(control<QPushButton>("wwwBtn"));
    EXPECT_EQ(after(Qt::Key_Tab), pair("ueberbtn"));
    EXPECT_EQ(after(Qt::Key_Tab), pair("EndeBtn"));
    EXPECT_EQ(after(Qt::Key_Backtab, Qt::ShiftModifier), pair("ueberbtn"));
}

TEST_F(KeyboardTest, CtrlTabSwitchesThePagesWhereverTheFocusIs) {
    open();
    struct Place {
        const char* name;
        int page;
    };
    for (const Place& place : {Place{"PrefListBox", 0}, Place{"JamShellTree1", 0}, Place{"JamShellList1", 0},
                               Place{"ImageList", 0}, Place{"noscriptED", 1}, Place{"BackupCheck2", 2}}) {
        pages()->setCurrentIndex(place.page);
        focus(control<QWidget>(place.name));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(pages()->currentIndex(), (place.page + 1) % 3) << "Ctrl+Tab in " << place.name;
        pages()->setCurrentIndex(place.page);
        focus(control<QWidget>(place.name));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(pages()->currentIndex(), (place.page + 2) % 3) << "Ctrl+Shift+Tab in " << place.name;
    }
    EXPECT_EQ(control<QPlainTextEdit>("noscriptED")->toPlainText().count(QLatin1Char('\t')), 0);
}

TEST_F(KeyboardTest, ControlKeysRunTheToolbar) {
    open();
    focus(control<QWidget>("ImageList"));
    messages.answers = {false, false};
    QTest::keyClick(&window(), Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(&window(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(messages.messages[0].caption, "Datei/Neu");
    EXPECT_EQ(messages.messages[1].caption, "Datei/\xC3\x96"
                                            "ffnen");
    QTest::keyClick(&window(), Qt::Key_S, Qt::ControlModifier); // untitled: asks for a name
    EXPECT_EQ(dialogs.savedIn.size(), 1u);
    pages()->setCurrentIndex(1);
    focus(control<QWidget>("noscriptED"));
    const std::string message = window().visitorMessage();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dialogs.savedIn.size(), 2u);
    EXPECT_EQ(window().visitorMessage(), message) << "the key went to the toolbar, not into the message";
}

// Ctrl+Q asks what every other way of closing asks, from wherever the focus is; only OK
// closes.
TEST_F(KeyboardTest, CtrlQAsksTheExitQuestionAndClosesOnlyOnOk) {
    TMainForm& w = open();
    const RecordingMessages::Message question{
        RecordingMessages::Kind::Question,
        "Hiermit beenden Sie das Programm! Alle nicht gespeicherten Daten gehen verloren!", "Programm beenden"};
    for (const char* place : {"ImageList", "JamShellTree1", "noscriptED"}) {
        SCOPED_TRACE(place);
        messages.messages.clear();
        pages()->setCurrentIndex(std::string_view(place) == "noscriptED" ? 1 : 0);
        focus(control<QWidget>(place));
        messages.answers = {false};
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
        ASSERT_EQ(messages.messages, std::vector<RecordingMessages::Message>{question});
        EXPECT_TRUE(w.isVisible()) << "Cancel keeps the window";
    }
    messages.answers = {true};
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(messages.messages.size(), 2u);
    EXPECT_FALSE(w.isVisible());
}

// Ctrl+Z after each way of removing lines brings them back in their places, marked; twice
// for two removals, the last first.
TEST_F(KeyboardTest, CtrlZBringsBackTheRemovedLines) {
    TempDir site;
    const QStringList names = {"a.htm", "b.htm", "c.htm", "d.htm", "e.htm"};
    for (const QString& name : names)
        WriteFileBytes(site.file(name.toStdString()), "x");
    QListWidget* list = nullptr; // the window's, once it is open
    const auto markRows = [&](std::initializer_list<int> rows) {
        list->clearSelection();
        for (int row : rows)
            list->item(row)->setSelected(true);
    };
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"L\xC3\xB6schen", [&] { control<QPushButton>("DelBtn")->click(); }},
        {"Delete", [&] { QTest::keyClick(list, Qt::Key_Delete); }},
        {"Escape", [&] { QTest::keyClick(list, Qt::Key_Escape); }},
    };
    for (const auto& [way, removeMarked] : ways) {
        SCOPED_TRACE(way);
        TMainForm& w = open();
        list = control<QListWidget>("ImageList");
        addFiles(site.path(), names);
        const std::vector<std::string> full = w.fileList().Items();
        const QString title = w.windowTitle();
        focus(list);

        markRows({1, 3});
        removeMarked();
        ASSERT_EQ(w.fileList().ItemCount(), 3);
        markRows({0});
        removeMarked();
        addFiles(site.path(), {"a.htm"}); // lines added since go on at the end
        ASSERT_EQ(w.fileList().Items(), (std::vector<std::string>{full[2], full[4], full[0]}));

        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(w.fileList().Items(), (std::vector<std::string>{full[0], full[2], full[4], full[0]}));
        EXPECT_EQ(SelectedRows(*list), std::vector<int>{0});
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(w.fileList().Items(),
                  (std::vector<std::string>{full[0], full[1], full[2], full[3], full[4], full[0]}));
        EXPECT_EQ(SelectedRows(*list), (std::vector<int>{1, 3}));
        EXPECT_EQ(Lines(*list).size(), 6);
        QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(w.fileList().ItemCount(), 6) << "nothing more to bring back";
        EXPECT_EQ(w.windowTitle(), title) << "the title marks nothing";
    }

    // In the visitor message Ctrl+Z is the field's own; a new project forgets removals.
    TMainForm& w = open();
    list = control<QListWidget>("ImageList");
    addFiles(site.path(), {"a.htm", "b.htm"});
    focus(list);
    markRows({0});
    QTest::keyClick(list, Qt::Key_Delete);
    pages()->setCurrentIndex(1);
    auto* message = control<QPlainTextEdit>("noscriptED");
    focus(message);
    const QString before = message->toPlainText();
    QTest::keyClicks(message, "xy");
    QTest::keyClick(message, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.fileList().ItemCount(), 1);
    EXPECT_NE(message->toPlainText(), before + "xy");
    messages.answers = {true};
    control<QToolButton>("NewBtn")->click();
    pages()->setCurrentIndex(0);
    focus(list);
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.fileList().ItemCount(), 0);
}

} // namespace
} // namespace mantelix::test
