// SPDX-License-Identifier: MIT
#include "tests/ui/WindowHarness.h"

#include "ui/widgets/PanelStatusBar.h"
#include "ui/system/WmUserEvent.h"

#include <QCoreApplication>
#include <QImage>

namespace mantelix::test {
namespace {

class ProgressPanelTest : public WindowTest {
protected:
    void SetUp() override {
        open();
        bar = control<PanelStatusBar>("StatusBar1");
    }

    void sendWmUser(std::intptr_t wParam) {
        WmUserEvent event(wParam);
        QCoreApplication::sendEvent(&window(), &event);
    }

    // How many pixels from the progress panel's left edge are navy, checked on every row;
    // -1 when the navy part is not one solid bar from the left.
    int navyWidth() {
        QCoreApplication::processEvents();
        const QImage image = bar->grab().toImage();
        const QRect panel = bar->panelRect(1);
        int width = -1;
        for (int y = panel.top(); y <= panel.bottom(); ++y) {
            int run = 0;
            while (run < panel.width() && image.pixelColor(panel.left() + run, y) == QColor(0, 0, 128))
                ++run;
            for (int x = panel.left() + run; x <= panel.right(); ++x)
                if (image.pixelColor(x, y) == QColor(0, 0, 128))
                    return -1;
            if (width != -1 && width != run)
                return -1;
            width = run;
        }
        return width;
    }

    PanelStatusBar* bar = nullptr;
};

TEST_F(ProgressPanelTest, WmUserDrawsTheShareAndASmallerValueShrinksTheBar) {
    const int panelWidth = bar->panelRect(1).width();
    ASSERT_GT(panelWidth, 40);
    EXPECT_EQ(bar->panelRect(0).width() + 2 + 2, 250) << "the first panel is 250 wide";
    EXPECT_EQ(navyWidth(), 0) << "no bar at start";

    sendWmUser(50);
    EXPECT_EQ(window().proStatus(), 50);
    EXPECT_EQ(navyWidth(), panelWidth * 50 / 100);

    sendWmUser(20);
    EXPECT_EQ(window().proStatus(), 20);
    EXPECT_EQ(navyWidth(), panelWidth * 20 / 100);

    sendWmUser(100);
    EXPECT_EQ(navyWidth(), panelWidth);
    sendWmUser(0);
    EXPECT_EQ(navyWidth(), 0);
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

TEST_F(ProgressPanelTest, AGrowingBarIsPaintedAtOnceWithoutWaitingForTheEventLoop) {
    // A run does not return to the event loop between files: the bar must be painted
    // inside the call, or a long run looks frozen.
    QCoreApplication::processEvents();
    PaintCounter counter;
    bar->installEventFilter(&counter);
    window().SetProStatus(30);
    EXPECT_GE(counter.paints, 1);
    const int before = counter.paints;
    window().SetProStatus(60);
    EXPECT_GT(counter.paints, before);
    bar->removeEventFilter(&counter);
}

} // namespace
} // namespace mantelix::test
