// SPDX-License-Identifier: MIT
#include "tests/ui/WindowHarness.h"

#include "ui/AboutBoxUnit.h"
#include "ui/WindowPlacement.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <cstdlib>
#include <ostream>

inline void PrintTo(const QRect& r, std::ostream* out) {
    *out << r.width() << "x" << r.height() << " at (" << r.x() << ", " << r.y() << ")";
}
inline void PrintTo(const QPoint& p, std::ostream* out) {
    *out << "(" << p.x() << ", " << p.y() << ")";
}

namespace mantelix::test {
namespace {

TEST(Placement, CentredAndNeverAboveOrLeftOfTheFreeArea) {
    struct Case {
        const char* name;
        QSize frame;
        QRect available;
        QPoint expected;
    };
    const Case cases[] = {
        {"fits: centred", {640, 480}, {0, 0, 1024, 768}, {192, 144}},
        {"fits below a top panel", {640, 480}, {0, 32, 1024, 736}, {192, 160}},
        {"a second screen to the right", {640, 480}, {1920, 0, 1280, 1024}, {2240, 272}},
        {"exactly as large", {1024, 768}, {0, 0, 1024, 768}, {0, 0}},
        {"too wide and too high: top left", {1244, 952}, {0, 0, 1024, 768}, {0, 0}},
        {"too high only: at the top, centred across", {640, 900}, {100, 30, 1000, 700}, {280, 30}},
        {"too wide only: at the left, centred down", {1300, 400}, {0, 0, 1280, 1000}, {0, 300}},
        {"a screen left of the primary one", {640, 480}, {-1280, 0, 1280, 1024}, {-960, 272}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceWindow(c.frame, c.available), c.expected) << c.name;
}

// Whatever screens the run has (the suite runs this again on a small screen, at a scale
// of 2 and beside a second screen): the window and the about box lie on the screen they
// open on, centred where they fit, their top left in the free area where they do not.
void expectPlaced(const QWidget& window, const char* what) {
    const QScreen* screen = window.screen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    SCOPED_TRACE(::testing::Message() << what << " " << ::testing::PrintToString(frame) << " on "
                                      << ::testing::PrintToString(area) << ", scale " << screen->devicePixelRatio());
    EXPECT_EQ(screen, QGuiApplication::primaryScreen());
    EXPECT_TRUE(area.contains(frame.topLeft())) << "the title bar can be reached";
    if (frame.width() <= area.width()) {
        EXPECT_GE(frame.left(), area.left());
        EXPECT_LE(frame.right(), area.right());
        EXPECT_LE(std::abs((frame.left() - area.left()) - (area.right() - frame.right())), 2) << "centred across";
    } else {
        EXPECT_EQ(frame.left(), area.left());
    }
    if (frame.height() <= area.height()) {
        EXPECT_GE(frame.top(), area.top());
        EXPECT_LE(frame.bottom(), area.bottom());
        EXPECT_LE(std::abs((frame.top() - area.top()) - (area.bottom() - frame.bottom())), 2) << "centred down";
    } else {
        EXPECT_EQ(frame.top(), area.top());
    }
}

class PlacementTest : public WindowTest {};

TEST_F(PlacementTest, TheWindowAndTheAboutBoxStayOnTheirScreen) {
    TMainForm& w = open();
    EXPECT_EQ(w.size(), QSize(622, 476)) << "the size stays as it is";
    expectPlaced(w, "main window");
    bool seen = false;
    dialogs.onModal = [&](QDialog& box) {
        box.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
        expectPlaced(box, "about box");
        box.hide();
        seen = true;
        return 0;
    };
    w.ueberbtnClick();
    EXPECT_TRUE(seen);
}

} // namespace
} // namespace mantelix::test
