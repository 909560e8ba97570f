// SPDX-License-Identifier: MIT
#include "tests/ui/WindowHarness.h"

#include "ui/widgets/TwoImageButton.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>
#include <string>

namespace mantelix::test {
namespace {

struct ImagePair {
    const char* normal;
    const char* pressed;
    int page; // the page it sits on, -1 for the bottom row
    const char* word; // what a screen reader calls it
};

void PrintTo(const ImagePair& pair, std::ostream* out) {
    *out << pair.normal << " on " << (pair.page < 0 ? std::string("the bottom row") : "page " + std::to_string(pair.page));
}

bool allOpaque(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 255)
                return false;
    return true;
}

class ImageButtonTest : public WindowTest, public ::testing::WithParamInterface<ImagePair> {
protected:
    void SetUp() override {
        open();
        if (GetParam().page >= 0)
            control<QTabWidget>("PageControl2")->setCurrentIndex(GetParam().page);
        normal = control<ImageControl>(GetParam().normal);
        pressed = control<ImageControl>(GetParam().pressed);
    }

    // Which picture the user sees: "normal" or "pressed".
    std::string shown() const {
        if (normal->isVisible() && !pressed->isVisible())
            return "normal";
        if (pressed->isVisible() && !normal->isVisible())
            return "pressed";
        return std::string("normal ") + (normal->isVisible() ? "shown" : "hidden") + ", pressed " +
               (pressed->isVisible() ? "shown" : "hidden");
    }

    TwoImageButton* button() const { return static_cast<TwoImageButton*>(normal->parentWidget()); }
    // What the button did: a message (the runs, the exit question) or the about box.
    std::size_t actions() const { return messages.messages.size() + static_cast<std::size_t>(dialogs.modalCount); }

    ImageControl* normal = nullptr;
    ImageControl* pressed = nullptr;
};

TEST_P(ImageButtonTest, HasTwoFinishedPicturesOfTheSameSize) {
    EXPECT_EQ(normal->size(), QSize(101, 30));
    EXPECT_EQ(pressed->size(), QSize(101, 30));
    EXPECT_EQ(normal->geometry(), pressed->geometry());
    EXPECT_TRUE(normal->isVisible());
    EXPECT_NE(normal->picture().toImage(), pressed->picture().toImage());
    EXPECT_FALSE(normal->parentWidget()->toolTip().isEmpty());
}

TEST_P(ImageButtonTest, PressMoveOffMoveBackAndReleaseOffRunsNothing) {
    const QPoint on = centreOf(normal);
    const QPoint off = on + QPoint(0, -50);
    press(on);
    EXPECT_EQ(shown(), "pressed");
    moveTo(off);
    EXPECT_EQ(shown(), "normal");
    moveTo(on + QPoint(40, 0));
    EXPECT_EQ(shown(), "pressed");
    moveTo(off);
    release(off);
    EXPECT_EQ(shown(), "normal");
    // A move with no button held after the release changes nothing.
    moveTo(on);
    EXPECT_EQ(shown(), "normal");

    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(dialogs.modalCount, 0);
    EXPECT_TRUE(window().isVisible());
}

TEST_P(ImageButtonTest, PicturesAreOpaqueAndTheButtonLooksTheSameAfterAPress) {
    EXPECT_TRUE(allOpaque(normal->picture().toImage()));
    EXPECT_TRUE(allOpaque(pressed->picture().toImage()));
    // Focused first: a press with the mouse gives the focus, and its frame, as with any button.
    button()->setFocus();
    const QImage before = button()->grab().toImage();
    const QPoint on = centreOf(normal);
    press(on);
    const QImage held = button()->grab().toImage();
    release(on + QPoint(0, -60));
    EXPECT_TRUE(button()->grab().toImage() == before) << "the pressed picture showed through before the press";
    EXPECT_FALSE(held == before);

    // The corners carry what lies beside the button, so it sits in its row unchanged.
    const QImage around = window().grab().toImage();
    const QPoint corner = normal->mapTo(&window(), QPoint(0, 0));
    const qreal ratio = around.devicePixelRatio();
    const QColor inCorner = around.pixelColor(QPoint(corner.x(), corner.y()) * ratio);
    const QColor beside = around.pixelColor(QPoint(corner.x() - 1, corner.y()) * ratio);
    EXPECT_LE(std::abs(inCorner.red() - beside.red()) + std::abs(inCorner.green() - beside.green()) +
                  std::abs(inCorner.blue() - beside.blue()),
              6)
        << inCorner.name().toStdString() << " in the corner, " << beside.name().toStdString() << " beside it";
}

TEST_P(ImageButtonTest, SpaceAndEnterPressWhileHeldAndActOnRelease) {
    messages.answers = {false, false}; // the exit button's question: stay
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        const std::size_t before = actions();
        button()->setFocus();
        ASSERT_TRUE(button()->hasFocus());
        QTest::keyPress(button(), key);
        EXPECT_EQ(shown(), "pressed") << "key " << key;
        // Held keys repeat.
        QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(button(), &repeat);
        EXPECT_EQ(actions(), before) << "nothing happens before the key is let go";
        QTest::keyRelease(button(), key);
        EXPECT_EQ(shown(), "normal") << "key " << key;
        EXPECT_EQ(actions(), before + 1) << "key " << key;
        EXPECT_TRUE(window().isVisible()) << "the exit question is answered Cancel";
        messages.answers = {false};
    }
    // Focus going while the key is held lets the button up without an action.
    const std::size_t before = actions();
    button()->setFocus();
    QTest::keyPress(button(), Qt::Key_Space);
    control<QWidget>("wwwBtn")->setFocus();
    EXPECT_EQ(shown(), "normal");
    QTest::keyRelease(button(), Qt::Key_Space);
    EXPECT_EQ(actions(), before);
    // With Ctrl held Space is no press.
    button()->setFocus();
    QTest::keyPress(button(), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(shown(), "normal");
}

TEST_P(ImageButtonTest, TakesTheFocusShowsAFrameAndHasAnAccessibleName) {
    EXPECT_EQ(button()->focusPolicy(), Qt::StrongFocus);
    EXPECT_FALSE(normal->focusFrame());
    const QImage unfocused = button()->grab().toImage();
    button()->setFocus();
    ASSERT_TRUE(WaitFor([&] { return button()->hasFocus(); }));
    EXPECT_TRUE(normal->focusFrame());
    EXPECT_TRUE(pressed->focusFrame());
    EXPECT_FALSE(button()->grab().toImage() == unfocused);
    control<QWidget>("wwwBtn")->setFocus();
    EXPECT_FALSE(normal->focusFrame());

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(GetParam().word));
    EXPECT_EQ(accessible->text(QAccessible::Description), button()->toolTip());
    ASSERT_NE(accessible->actionInterface(), nullptr);
    EXPECT_TRUE(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    messages.answers = {false};
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(actions(), 1u);
    EXPECT_EQ(shown(), "normal");
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, ImageButtonTest,
    ::testing::Values(ImagePair{"GoBtn1", "GoBtn1Down", 1, "Go! \xE2\x80\x93 HTML-Dateien verschl\xC3\xBCsseln"},
                      ImagePair{"GoBtn2", "GoBtn2Down", 2, "Go! \xE2\x80\x93 HTML-Dateien entschl\xC3\xBCsseln"},
                      ImagePair{"ueberbtn", "ueberBtn2", -1,
                                "\xC3\x9C"
                                "ber"},
                      ImagePair{"EndeBtn", "EndeBtnDown", -1, "Ende"}),
    [](const auto& info) { return std::string(info.param.normal); });

using ImageButtonClickTest = WindowTest;

TEST_F(ImageButtonClickTest, ReleasedOnTheButtonItActsAndComesBackUp) {
    open();
    control<QTabWidget>("PageControl2")->setCurrentIndex(1);
    auto* go = control<ImageControl>("GoBtn1");
    const QPoint on = centreOf(go);
    press(on);
    release(on + QPoint(30, 5));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "Fertig: Verschl\xC3\xBCsselung beendet.");
    EXPECT_TRUE(go->isVisible());
    EXPECT_FALSE(control<ImageControl>("GoBtn1Down")->isVisible());
}

TEST_F(ImageButtonClickTest, ADoubleClickRunsOnce) {
    open();
    control<QTabWidget>("PageControl2")->setCurrentIndex(1);
    auto* go = control<ImageControl>("GoBtn1");
    QTest::mouseDClick(window().windowHandle(), Qt::LeftButton, {}, centreOf(go));
    EXPECT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(go->isVisible());
}

TEST_F(ImageButtonClickTest, AnyMouseButtonPressesButOnlyTheLeftOneClicks) {
    open();
    auto* ueber = control<ImageControl>("ueberbtn");
    const QPoint on = centreOf(ueber);
    QTest::mousePress(window().windowHandle(), Qt::RightButton, {}, on);
    EXPECT_FALSE(ueber->isVisible());
    QTest::mouseRelease(window().windowHandle(), Qt::RightButton, {}, on);
    EXPECT_TRUE(ueber->isVisible());
    EXPECT_EQ(dialogs.modalCount, 0);
}

TEST_F(ImageButtonClickTest, StartsWithTheExitButtonsPressedPictureHidden) {
    open();
    EXPECT_FALSE(control<ImageControl>("EndeBtnDown")->isVisible());
    for (const char* name : {"ueberbtn", "EndeBtn"})
        EXPECT_EQ(control<ImageControl>(name)->parentWidget()->cursor().shape(), Qt::PointingHandCursor) << name;
}

} // namespace
} // namespace mantelix::test
