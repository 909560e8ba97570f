// SPDX-License-Identifier: MIT
#include "tests/ui/WindowHarness.h"

#include "ui/window/AboutBoxUnit.h"
#include "ui/window/WindowPlacement.h"

#include "ui/widgets/PanelStatusBar.h"
#include "ui/widgets/TwoImageButton.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMoveEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <string>
#include <vector>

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

TEST(Placement, AWindowThatDoesNotFitGivesUpWhatItsFrameAndTheAreaLack) {
    struct Case {
        const char* name;
        QSize room;
        QSize expected;
    };
    const QSize preferred(622, 476);
    const QSize minimum(415, 325);
    const QSize frame(8, 30);
    const Case cases[] = {
        {"room to spare", {1024, 768}, {622, 476}},
        {"exactly room for it and its frame", {630, 506}, {622, 476}},
        {"a screen at a scale of 2", {512, 384}, {504, 354}},
        {"too low only", {1024, 400}, {622, 370}},
        {"less than the least it can be", {300, 200}, {415, 325}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitWindow(preferred, minimum, frame, c.room), c.expected) << c.name;
}

class PlacementTest : public WindowTest {
protected:
    // The window's controls as a user meets them: what can be read, clicked or typed in.
    std::vector<QWidget*> controls() {
        std::vector<QWidget*> found;
        for (QWidget* w : window().findChildren<QWidget*>()) {
            if (!w->isVisible())
                continue;
            bool inner = false; // a part of a list, a box of choices or a picture button
            for (QWidget* up = w->parentWidget(); up != nullptr && !inner; up = up->parentWidget())
                inner = qobject_cast<QAbstractItemView*>(up) != nullptr || qobject_cast<QComboBox*>(up) != nullptr ||
                        qobject_cast<QPlainTextEdit*>(up) != nullptr || qobject_cast<TwoImageButton*>(up) != nullptr;
            if (inner)
                continue;
            if (qobject_cast<QAbstractButton*>(w) != nullptr || qobject_cast<QLabel*>(w) != nullptr ||
                qobject_cast<QAbstractItemView*>(w) != nullptr || qobject_cast<QComboBox*>(w) != nullptr ||
                qobject_cast<QPlainTextEdit*>(w) != nullptr || qobject_cast<TwoImageButton*>(w) != nullptr ||
                qobject_cast<QTabBar*>(w) != nullptr || qobject_cast<PanelStatusBar*>(w) != nullptr)
                found.push_back(w);
        }
        return found;
    }

    static std::string nameOf(const QWidget* w) {
        std::string name = w->metaObject()->className();
        if (!w->objectName().isEmpty())
            name += " " + w->objectName().toStdString();
        if (const auto* label = qobject_cast<const QLabel*>(w))
            name += " \"" + label->text().left(30).toStdString() + '"';
        return name;
    }

    // On every page: each control lies whole inside the window and inside everything it
    // lies in, no two overlap, and each has the room its text needs.
    void expectNothingCut(const char* what) {
        SCOPED_TRACE(::testing::Message() << what << " at " << window().width() << "x" << window().height());
        auto* pages = control<QTabWidget>("PageControl2");
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            QCoreApplication::processEvents();
            SCOPED_TRACE(pages->tabText(page).toStdString());
            const std::vector<QWidget*> shown = controls();
            EXPECT_GT(shown.size(), 10u);
            for (QWidget* c : shown) {
                const QRect inWindow(c->mapTo(&window(), QPoint(0, 0)), c->size());
                for (QWidget* up = c->parentWidget(); up != nullptr; up = up->parentWidget()) {
                    const QRect area(up->mapTo(&window(), QPoint(0, 0)), up->size());
                    EXPECT_TRUE(area.contains(inWindow)) << nameOf(c) << " is cut by " << nameOf(up);
                    if (up == &window())
                        break;
                }
                if (const auto* label = qobject_cast<const QLabel*>(c)) {
                    const QRect text = label->contentsRect();
                    if (label->wordWrap())
                        EXPECT_LE(label->heightForWidth(label->width()), label->height()) << nameOf(c);
                    else
                        EXPECT_LE(label->sizeHint().width(), label->width()) << nameOf(c);
                    EXPECT_GT(text.height(), 0) << nameOf(c);
                } else if (const auto* button = qobject_cast<const QAbstractButton*>(c)) {
                    EXPECT_LE(button->sizeHint().width(), button->width()) << nameOf(c);
                    EXPECT_LE(button->sizeHint().height(), button->height()) << nameOf(c);
                }
                for (QWidget* other : shown) {
                    if (other == c || c->isAncestorOf(other) || other->isAncestorOf(c))
                        continue;
                    EXPECT_FALSE(inWindow.intersects(QRect(other->mapTo(&window(), QPoint(0, 0)), other->size())))
                        << nameOf(c) << " overlaps " << nameOf(other);
                }
            }
        }
        pages->setCurrentIndex(0);
    }
};

// However large the free area, the window and its frame lie in it where its least size
// fits: at its own size where there is room, smaller where not.
TEST_F(PlacementTest, TheWindowAndTheAboutBoxStayOnTheirScreen) {
    TMainForm& w = open();
    const QRect area = w.screen()->availableGeometry();
    const QSize frame = w.frameGeometry().size() - w.size();
    EXPECT_EQ(w.size(), QSize(622, 476).boundedTo(area.size() - frame)) << "its own size where there is room";
    EXPECT_TRUE(area.contains(w.frameGeometry())) << "frame and title bar on the free area";
    expectNothingCut("as opened");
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

// A desktop whose panels take parts of the screen (the suite runs this on screens of
// several sizes and scales): the title bar lies below the top panel, and a window too
// large for what is left shrinks into it.
TEST_F(PlacementTest, PanelsLeaveTheWindowItsTitleBarAndItsControls) {
    TMainForm& w = open();
    const QSize frame = w.frameGeometry().size() - w.size();
    // What the panels take from the screen, on each side.
    struct Case {
        const char* name;
        QMargins panels;
    };
    const Case cases[] = {
        {"a top panel of 60", {0, 60, 0, 0}},
        {"panels at the top and the left", {48, 32, 0, 0}},
        {"a panel at the bottom, one at the right", {0, 0, 90, 40}},
        {"panels all round", {150, 120, 150, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect available = w.screen()->geometry() - c.panels;
        FitOnScreen(w, QSize(622, 476), available);
        QCoreApplication::processEvents();
        const QSize fitted = QSize(622, 476).boundedTo(available.size() - frame);
        EXPECT_EQ(w.size(), fitted.expandedTo(w.minimumSize()));
        if (w.size() == fitted) {
            EXPECT_TRUE(available.contains(w.frameGeometry())) << ::testing::PrintToString(w.frameGeometry());
        } else { // less room than the window's least size: the title bar stays in reach
            EXPECT_EQ(w.frameGeometry().topLeft(), available.topLeft());
        }
        expectNothingCut(c.name);
    }
}

// At the least size the window can take, the lists have given up their room and the
// rest is whole; the commands keep their sizes.
TEST_F(PlacementTest, AtItsLeastSizeNothingIsCutAndTheListsHaveGivenWay) {
    TMainForm& w = open();
    EXPECT_LT(w.minimumSize().width(), 500);
    EXPECT_LT(w.minimumSize().height(), 360);
    w.resize(w.minimumSize());
    QCoreApplication::processEvents();
    expectNothingCut("least size");
    EXPECT_LT(control<QListWidget>("ImageList")->height(), 73);
    EXPECT_LT(control<QWidget>("JamShellTree1")->height(), 176);
    EXPECT_GE(control<QListWidget>("ImageList")->height(), 40) << "still a list one can use";
    EXPECT_EQ(control<QPushButton>("AddBtn")->size(), QSize(89, 25));
    EXPECT_EQ(control<ImageControl>("EndeBtn")->size(), QSize(101, 30));
    // And back: at its own size everything is where it was.
    w.resize(622, 476);
    QCoreApplication::processEvents();
    EXPECT_EQ(control<QListWidget>("ImageList")->height(), 73);
    EXPECT_EQ(control<QWidget>("SaveAsBtn")->geometry(), QRect(371, 1, 121, 25));
}

// At its own size on a screen of 96 dots per inch the window is the design, to the pixel:
// each control where the design puts it (in the window's coordinates, the page's origin
// at (2, 55)), whatever the layouts do on smaller screens.
TEST_F(PlacementTest, AtItsOwnSizeEveryControlIsWhereTheDesignPutsIt) {
    TMainForm& w = open();
    if (w.size() != QSize(622, 476))
        GTEST_SKIP() << "no room for the window's own size on this screen";
    struct Place {
        int page;
        const char* name;
        QRect rect;
    };
    const Place places[] = {
        {0, "NewBtn", {8, 1, 121, 25}},
        {0, "OpenBtn", {129, 1, 121, 25}},
        {0, "SaveBtn", {250, 1, 121, 25}},
        {0, "SaveAsBtn", {371, 1, 121, 25}},
        {0, "PageControl2", {0, 27, 622, 389}},
        {0, "PrefListBox", {123, 88, 497, 33}},
        {0, "JamShellTree1", {2, 121, 241, 176}},
        {0, "JamShellList1", {246, 121, 374, 176}},
        {0, "AddBtn", {10, 308, 89, 25}},
        {0, "DelBtn", {106, 308, 89, 25}},
        {0, "FilterComboBox1", {250, 308, 145, 25}},
        {0, "ImageList", {2, 341, 618, 73}},
        {0, "wwwBtn", {5, 421, 137, 33}},
        {0, "ueberbtn", {409, 420, 101, 30}},
        {0, "EndeBtn", {513, 420, 101, 30}},
        {0, "StatusBar1", {0, 457, 622, 19}},
        {1, "BackupCheck", {218, 95, 0, 20}},
        {1, "GoBtn1", {218, 122, 101, 30}},
        {1, "noscriptED", {218, 183, 401, 89}},
        {2, "BackupCheck2", {218, 95, 0, 20}},
        {2, "GoBtn2", {218, 122, 101, 30}},
    };
    auto* pages = control<QTabWidget>("PageControl2");
    for (const Place& p : places) {
        pages->setCurrentIndex(p.page);
        QCoreApplication::processEvents();
        const QWidget* c = control<QWidget>(p.name);
        QRect at(c->mapTo(&w, QPoint(0, 0)), c->size());
        if (p.rect.width() == 0) // as wide as its text
            at.setWidth(0);
        EXPECT_EQ(at, p.rect) << p.name;
    }
    pages->setCurrentIndex(1);
    QCoreApplication::processEvents();
    for (QLabel* label : pages->currentWidget()->findChildren<QLabel*>()) {
        if (label->buddy() == control<QWidget>("noscriptED")) {
            EXPECT_EQ(label->mapTo(&w, QPoint(0, 0)), QPoint(218, 167)) << "the message's label";
        }
    }
}

// The about box on whatever screen the run has: inside the free area, frame and title
// bar included; at the design's size where that fits, every control in its place; on a
// smaller area smaller, its OK button in sight and every other control scrolled to
// whole, none cut by the box's edge.
TEST_F(PlacementTest, TheAboutBoxFitsTheFreeAreaAndKeepsEverythingWithinReach) {
    TMainForm& w = open();
    bool seen = false;
    dialogs.onModal = [&](QDialog& box) {
        box.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
        const QRect area = box.screen()->availableGeometry();
        const QSize frame = box.frameGeometry().size() - box.size();
        SCOPED_TRACE(::testing::Message() << "box " << ::testing::PrintToString(box.frameGeometry()) << " on "
                                          << ::testing::PrintToString(area));
        EXPECT_TRUE(area.contains(box.frameGeometry())) << "frame and title bar on the free area";
        EXPECT_EQ(box.size(), QSize(664, 453).boundedTo(area.size() - frame));

        const auto inBox = [&](const QWidget* c) { return QRect(c->mapTo(&box, QPoint(0, 0)), c->size()); };
        auto* ok = Control<QPushButton>(box, "OKButton");
        EXPECT_TRUE(box.rect().contains(inBox(ok))) << "the OK button is always in sight";
        auto* sheet = Control<QScrollArea>(box, "AboutSheetArea");
        const QRect shown = inBox(sheet->viewport());
        EXPECT_FALSE(shown.intersects(inBox(ok)));
        EXPECT_TRUE(box.rect().contains(shown));
        std::vector<QWidget*> parts{Control<QWidget>(box, "Panel1")};
        for (QWidget* c : parts.front()->findChildren<QWidget*>())
            parts.push_back(c);
        for (QWidget* c : parts) {
            // Those larger than the room are seen a part at a time; the rest whole.
            sheet->ensureWidgetVisible(c, 0, 0);
            QCoreApplication::processEvents();
            if (c->width() <= shown.width() && c->height() <= shown.height()) {
                EXPECT_TRUE(shown.contains(inBox(c))) << c->objectName().toStdString();
            }
        }

        if (box.size() == QSize(664, 453)) {
            struct Place {
                const char* name;
                QRect rect;
            };
            const Place places[] = {
                {"Panel1", {8, 8, 649, 385}},           {"ProgramIcon", {24, 48, 306, 322}},
                {"Copyright", {344, 48, 0, 0}},         {"Comments", {344, 64, 257, 33}},
                {"ContactLabel", {344, 136, 238, 121}}, {"BitBtnXP1", {344, 248, 169, 25}},
                {"OKButton", {241, 404, 181, 37}},
            };
            sheet->ensureWidgetVisible(Control<QWidget>(box, "Panel1"), 0, 0);
            for (const Place& p : places) {
                QRect at = inBox(Control<QWidget>(box, p.name));
                if (p.rect.width() == 0) // as large as its text
                    at.setSize(QSize(0, 0));
                EXPECT_EQ(at, p.rect) << p.name;
            }
            EXPECT_FALSE(sheet->horizontalScrollBar()->isVisible());
            EXPECT_FALSE(sheet->verticalScrollBar()->isVisible());
        }
        box.hide();
        seen = true;
        return 0;
    };
    w.ueberbtnClick();
    EXPECT_TRUE(seen);
}

// A desktop that tells the frame only once a window is shown may have put its title bar
// above the free area; the first move it reports once the frame is known (here sent as
// the desktop would, where the platform has not sent one) brings the window back, and a
// later move, the user's, is left as it is.
void expectBroughtBackOnce(QWidget& window) {
    const QRect area = window.screen()->availableGeometry();
    window.move(window.x(), area.top() - 15);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QMoveEvent reported(window.pos(), window.pos());
    QCoreApplication::sendEvent(&window, &reported);
    EXPECT_TRUE(area.contains(window.frameGeometry())) << ::testing::PrintToString(window.frameGeometry());
    window.move(window.x(), area.top() - 15);
    QCoreApplication::sendEvent(&window, &reported);
    EXPECT_FALSE(area.contains(window.frameGeometry())) << "the user's own move";
}

TEST_F(PlacementTest, TheFirstMoveOnceTheFrameIsKnownBringsTheWindowBack) {
    TMainForm& w = open();
    bool seen = false;
    dialogs.onModal = [&](QDialog& box) {
        SCOPED_TRACE("about box");
        expectBroughtBackOnce(box);
        box.hide();
        seen = true;
        return 0;
    };
    w.ueberbtnClick();
    EXPECT_TRUE(seen);
    SCOPED_TRACE("main window");
    TMainForm another(WindowServices{messages, dialogs, desktop, clock, programDir.path(), configDir.path()});
    expectBroughtBackOnce(another);
}

// A desktop that tells the frame only once the window is shown may leave its title bar
// under the top panel; the window is then fitted into the free area once more.
TEST_F(PlacementTest, ATitleBarUnderAPanelIsBroughtBack) {
    TMainForm& w = open();
    // A top panel of 30: room for the window's least size even at a scale of 2.
    const QRect area = w.screen()->geometry() - QMargins(0, 30, 0, 0);
    FitOnScreen(w, QSize(622, 476), area);
    EXPECT_FALSE(KeepInside(w, area)) << "a window inside its area is left where it is";
    const QPoint placed = w.pos();
    w.move(placed.x(), area.top() - 20);
    QCoreApplication::processEvents();
    ASSERT_FALSE(area.contains(w.frameGeometry()));
    EXPECT_TRUE(KeepInside(w, area));
    EXPECT_TRUE(area.contains(w.frameGeometry())) << ::testing::PrintToString(w.frameGeometry());
    EXPECT_EQ(w.pos(), placed);
}

} // namespace
} // namespace mantelix::test
