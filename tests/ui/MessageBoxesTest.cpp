// SPDX-License-Identifier: MIT
#include "ui/system/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

#include <gtest/gtest.h>

namespace mantelix {
namespace {

TEST(MessageBoxesTest, ErrorBoxesWithoutCaptionNameTheProgramAndShowPlainText) {
    auto box = MessageBoxes::makeBox(QMessageBox::Critical,
                                     "Konnte die Datei /tmp/<b>x</b> nicht \xC3\xB6"
                                     "ffnen!",
                                     {}, QMessageBox::Ok);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Mantelix 1.2"));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), QStringLiteral("Konnte die Datei /tmp/<b>x</b> nicht \u00f6ffnen!"));
    ASSERT_NE(box->button(QMessageBox::Ok), nullptr);
    EXPECT_EQ(box->button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
}

TEST(MessageBoxesTest, QuestionsOfferOkAndAbbrechenInGerman) {
    auto box = MessageBoxes::makeBox(QMessageBox::Information, "Hiermit beenden Sie das Programm!", "Programm beenden",
                                     QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Programm beenden"));
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_EQ(box->button(QMessageBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::Ok));
    EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::Cancel));
}

TEST(MessageBoxesTest, TheProgramIsCalledByItsTitleWithoutChangingWindowTitles) {
    // The display name falls back to the application name; it is never set itself, as
    // Qt would then append it to every window title.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QApplication::applicationName());
}

// The desktop finds the window's menu entry by its class and its entry's name; both
// must be what the installed desktop entry says.
TEST(MessageBoxesTest, TheWindowBelongsToItsDesktopEntry) {
    QFile entry(QStringLiteral(MANTELIX_DESKTOP_ENTRY));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(
        text.contains(QStringLiteral("\nStartupWMClass=") + QApplication::applicationName() + QLatin1Char('\n')))
        << QApplication::applicationName().toStdString();
    EXPECT_EQ(QGuiApplication::desktopFileName() + QStringLiteral(".desktop"), QFileInfo(entry.fileName()).fileName());
}

// A file manager starts the entry once for each project chosen (%f), so each opens in a
// window of its own; with %F it would hand them all to one window, which holds one.
TEST(MessageBoxesTest, TheDesktopEntryGivesEachProjectAWindowOfItsOwn) {
    QFile entry(QStringLiteral(MANTELIX_DESKTOP_ENTRY));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=mantelix %f\n"))) << text.toStdString();
}

} // namespace
} // namespace mantelix
