// SPDX-License-Identifier: MIT
#include "tests/ui/WindowHarness.h"

#include "ui/window/AboutBoxUnit.h"
#include "ui/widgets/TwoImageButton.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace mantelix::test {
namespace {

using AboutBoxTest = WindowTest;

TEST_F(AboutBoxTest, EachClickMakesAFreshModalBoxWithTheCurrentYear) {
    open();
    struct Seen {
        QString title;
        QString copyright;
        QSize size;
        bool normalShown = false;
        bool pressedShown = true;
    };
    std::vector<Seen> seen;
    QPointer<QDialog> last;
    dialogs.onModal = [&](QDialog& box) {
        last = &box;
        seen.push_back({box.windowTitle(), Control<QLabel>(box, "Copyright")->text(), box.size(),
                        control<ImageControl>("ueberbtn")->isVisible(),
                        control<ImageControl>("ueberBtn2")->isVisible()});
        Control<QPushButton>(box, "BitBtnXP1")->click();
        return 1;
    };

    const QPoint on = centreOf(control<ImageControl>("ueberbtn"));
    press(on);
    release(on);
    EXPECT_TRUE(last.isNull()) << "the box is destroyed once closed";
    clock.year = 2027;
    press(on);
    release(on);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].title, QStringLiteral("Info"));
    EXPECT_EQ(seen[0].size, QSize(664, 453));
    EXPECT_EQ(seen[0].copyright, QStringLiteral("Copyright \u00a9 2026 Nordquell Software"));
    EXPECT_EQ(seen[1].copyright, QStringLiteral("Copyright \u00a9 2027 Nordquell Software"));
    EXPECT_TRUE(seen[0].normalShown) << "the button is up again while the box is open";
    EXPECT_FALSE(seen[0].pressedShown);
    EXPECT_EQ(desktop.opened, (std::vector<std::string>{"https://www.nordquell.de", "https://www.nordquell.de"}));
}

TEST_F(AboutBoxTest, NamesTheMakerAndOffersItsAddress) {
    TAboutBox box(nullptr, clock, desktop);
    EXPECT_EQ(Control<QLabel>(box, "ProductName")->text(), QStringLiteral("Mantelix 1.2"));
    EXPECT_EQ(Control<QPushButton>(box, "BitBtnXP1")->text(), QStringLiteral("https://www.nordquell.de"));
    EXPECT_EQ(Control<QPushButton>(box, "BitBtnXP1")->size(), QSize(169, 25));
    EXPECT_EQ(Control<QPushButton>(box, "OKButton")->size(), QSize(181, 37));
    EXPECT_EQ(Control<ImageControl>(box, "ProgramIcon")->size(), QSize(306, 322));
    EXPECT_FALSE(Control<ImageControl>(box, "ProgramIcon")->picture().isNull());
}

} // namespace
} // namespace mantelix::test
