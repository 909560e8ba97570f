// SPDX-License-Identifier: MIT
#include "tests/ui/WindowHarness.h"

#include "ui/ShellFileList.h"
#include "ui/ShellFolderTree.h"
#include "ui/TwoImageButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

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

} // namespace
} // namespace mantelix::test
