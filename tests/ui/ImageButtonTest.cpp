#include "tests/ui/WindowHarness.h"

#include "ui/TwoImageButton.h"

#include <QTabWidget>
#include <QTest>

namespace mantelix::test {
namespace {

struct ImagePair {
    const char* normal;
    const char* pressed;
    int page; // the page it sits on, -1 for the bottom row
};

void PrintTo(const ImagePair& pair, std::ostream* out) {
    *out << pair.normal;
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

INSTANTIATE_TEST_SUITE_P(Pairs, ImageButtonTest,
                         ::testing::Values(ImagePair{"GoBtn1", "GoBtn1Down", 1}, ImagePair{"GoBtn2", "GoBtn2Down", 2},
                                           ImagePair{"ueberbtn", "ueberBtn2", -1},
                                           ImagePair{"EndeBtn", "EndeBtnDown", -1}),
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
