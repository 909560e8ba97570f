// SPDX-License-Identifier: MIT
#include "ui/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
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
    EXPECT_EQ(QApplication::applicationName(), QStringLiteral("Mantelix 1.2"));
    // The display name falls back to the application name; it is never set itself, as
    // Qt would then append it to every window title.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Mantelix 1.2"));
}

} // namespace
} // namespace mantelix
