// SPDX-License-Identifier: MIT
#include "tests/ui/WindowHarness.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace mantelix::test {
namespace {

// How a control's look changes when it gets the focus, from pictures of the window
// before and after.
struct FocusMark {
    int changed = 0;         // pixels whose colour changed clearly
    QRect bounds;            // around them, in the control's coordinates
    double sidesCovered = 0; // the least share of any side of `bounds` that is marked
    // Clearly changed pixels per pixel of the frame's length: 1 for a solid line.
    double strength() const {
        const int length = 2 * (bounds.width() + bounds.height());
        return length > 0 ? double(changed) / length : 0;
    }
};

constexpr int kClearChange = 120; // summed over red, green and blue
constexpr int kOutside = 3;       // a mark may lie just outside the control

class FocusTest : public WindowTest {
protected:
    // The picture once it has settled: the folder views fill in from a thread of
    // their own, and a slow build may still be painting when the first grab comes.
    QImage grabAround(QWidget* control) {
        const QRect area = QRect(control->mapTo(&window(), QPoint(0, 0)), control->size())
                               .adjusted(-kOutside, -kOutside, kOutside, kOutside);
        QImage last;
        int same = 0;
        for (int tries = 0; tries < 150 && same < 3; ++tries) {
            QApplication::processEvents();
            QImage now = window().grab(area).toImage().convertToFormat(QImage::Format_RGB32);
            same = now == last ? same + 1 : 0;
            last = std::move(now);
            if (same < 3)
                QTest::qWait(20);
        }
        return last;
    }

    FocusMark markOf(QWidget* control) {
        window().setFocus(Qt::OtherFocusReason);
        WaitFor([&] { return !control->hasFocus(); });
        const QImage before = grabAround(control);
        // As after the user pressed Tab: Qt shows some focus marks only then.
        window().setAttribute(Qt::WA_KeyboardFocusChange);
        control->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(WaitFor([&] { return control->hasFocus(); })) << control->objectName().toStdString();
        const QImage after = grabAround(control);
        FocusMark mark;
        std::vector<std::vector<bool>> hit(size_t(after.height()), std::vector<bool>(size_t(after.width())));
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x) {
                const QRgb a = before.pixel(x, y), b = after.pixel(x, y);
                if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) >=
                    kClearChange) {
                    ++mark.changed;
                    hit[size_t(y)][size_t(x)] = true;
                    mark.bounds |= QRect(x, y, 1, 1);
                }
            }
        if (mark.bounds.isEmpty())
            return mark;
        // Each side: the share of its positions with a mark within 3 pixels of the edge.
        const auto share = [&](bool horizontal, bool far) {
            const int from = horizontal ? mark.bounds.left() : mark.bounds.top();
            const int to = horizontal ? mark.bounds.right() : mark.bounds.bottom();
            int marked = 0;
            for (int i = from; i <= to; ++i) {
                bool any = false;
                for (int d = 0; d < 3 && !any; ++d) {
                    const int x = horizontal ? i : (far ? mark.bounds.right() - d : mark.bounds.left() + d);
                    const int y = horizontal ? (far ? mark.bounds.bottom() - d : mark.bounds.top() + d) : i;
                    any = hit[size_t(y)][size_t(x)];
                }
                marked += any ? 1 : 0;
            }
            return double(marked) / (to - from + 1);
        };
        mark.sidesCovered = std::min({share(true, false), share(true, true), share(false, false), share(false, true)});
        return mark;
    }
};

// Every control that takes the focus on each page shows it all around, at least as
// strongly as a push button (the benchmark Qt sets) does.
TEST_F(FocusTest, EveryFocusableControlShowsItClearly) {
    TMainForm& w = open();
    auto* pages = control<QTabWidget>("PageControl2");
    const FocusMark button = markOf(control<QPushButton>("AddBtn"));
    ASSERT_GT(button.changed, 0) << "a push button shows its focus";

    int checked = 0;
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        QApplication::processEvents();
        for (QWidget* c : w.findChildren<QWidget*>()) {
            if (!(c->focusPolicy() & Qt::TabFocus) || !c->isEnabled() || !c->isVisible() || c->focusProxy() != nullptr)
                continue;
            const std::string name =
                c->objectName().isEmpty() ? c->metaObject()->className() : c->objectName().toStdString();
            const FocusMark mark = markOf(c);
            // A check box marks its box and, around it, its label.
            EXPECT_GE(mark.sidesCovered, 0.75) << name << " on page " << page << " is marked on every side";
            EXPECT_GE(mark.strength(), 0.9 * button.strength())
                << name << " on page " << page << " is marked as strongly as a button";
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

} // namespace
} // namespace mantelix::test
