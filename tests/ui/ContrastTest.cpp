// SPDX-License-Identifier: MIT
#include "tests/ui/WindowHarness.h"

#include "ui/start/ApplicationSetup.h"
#include "ui/widgets/TwoImageButton.h"
#include "ui/window/AboutBoxUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace mantelix::test {
namespace {

// WCAG 2's relative luminance and contrast ratio, written out here rather than taken
// from the window's code, so that a fault there cannot hide itself.
double luminance(QColor c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(QColor a, QColor b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text in `area` of `image`, whose outermost columns on each side
// hold no text (the words painted into the image buttons): each row's background is the
// most common colour there (the pictures change from top to bottom, not across), the
// text's colour is the pixel that stands out most from its row; the result is the
// weakest pair of that colour and a row's background among the rows the text touches.
double paintedTextContrast(const QImage& image, const QRect& area) {
    std::vector<QColor> background;
    QColor ink;
    double strongest = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        std::map<QRgb, int> counts;
        for (int x : {area.left(), area.left() + 1, area.right() - 1, area.right()})
            ++counts[image.pixel(x, y)];
        const auto mode = std::max_element(counts.begin(), counts.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        background.emplace_back(mode->first);
        for (int x = area.left(); x <= area.right(); ++x) {
            const double c = contrast(image.pixelColor(x, y), background.back());
            if (c > strongest) {
                strongest = c;
                ink = image.pixelColor(x, y);
            }
        }
    }
    if (strongest < 1.5)
        return 0;
    double weakest = 100;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QColor bg = background[static_cast<std::size_t>(y - area.top())];
        bool touched = false;
        for (int x = area.left(); x <= area.right() && !touched; ++x)
            touched = contrast(image.pixelColor(x, y), bg) >= 1.5;
        if (touched)
            weakest = std::min(weakest, contrast(ink, bg));
    }
    return weakest;
}

// The contrast of the text in `area`, from the control drawn with its text (`with`) and
// drawn again with its text colours made transparent (`without`, the background under
// every pixel): the text's colour is the pixel that stands out most from what lies under
// it, and the result is the weakest pair of that colour and a background pixel the text
// covers. 0 when the area shows no text.
double textContrast(const QImage& with, const QImage& without, const QRect& area) {
    QColor ink;
    double strongest = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const double c = contrast(with.pixelColor(x, y), without.pixelColor(x, y));
            if (c > strongest) {
                strongest = c;
                ink = with.pixelColor(x, y);
            }
        }
    if (strongest < 1.5)
        return 0;
    double weakest = 100;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (contrast(with.pixelColor(x, y), without.pixelColor(x, y)) >= 1.5)
                weakest = std::min(weakest, contrast(ink, without.pixelColor(x, y)));
    return weakest;
}

struct Caption {
    std::string what;
    QWidget* widget; // what is grabbed
    QRect area;      // in its coordinates
    // Whose text colours are made transparent to see the background; none for the
    // image buttons, whose words are part of their pictures.
    QWidget* textOwner = nullptr;
};

QImage grabbed(QWidget* widget) {
    QCoreApplication::processEvents();
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage grabbedWithoutText(QWidget* widget, QWidget* textOwner) {
    const QPalette saved = textOwner->palette();
    QPalette blank = saved;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (const QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::ButtonText, QPalette::Text, QPalette::HighlightedText})
            blank.setColor(group, role, Qt::transparent);
    textOwner->setPalette(blank);
    QImage image = grabbed(widget);
    textOwner->setPalette(saved);
    return image;
}

// Where each control of `root` that is shown and enabled draws its text (beside its icon
// or indicator, if any).
std::vector<Caption> captionsOf(QWidget* root) {
    std::vector<Caption> found;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        const std::string what = "label \"" + label->text().toStdString() + '"';
        // A label as large as its text is measured in what lies around it.
        if (label->frameWidth() > 0 || label->indent() > 0 || label->margin() > 0 || label->wordWrap())
            found.push_back({what, label, label->contentsRect(), label});
        else
            found.push_back({what, label->parentWidget(), label->geometry(), label});
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || !button->isEnabled() || button->text().isEmpty())
            continue;
        QRect area = button->rect();
        // Not the check box's mark, which is drawn in the text's colour too.
        if (qobject_cast<QCheckBox*>(button) != nullptr)
            area.setLeft(button->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button) + 1);
        found.push_back({"button \"" + button->text().toStdString() + '"', button, area, button});
    }
    for (TwoImageButton* pair : root->findChildren<TwoImageButton*>())
        for (ImageControl* picture : {pair->normal(), pair->pressed()})
            if (pair->isVisible())
                // The word, right of the button's symbol and inside its rim.
                found.push_back({"picture " + picture->objectName().toStdString(), picture, QRect(27, 3, 67, 24)});
    for (QTabBar* tabs : root->findChildren<QTabBar*>())
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->isVisible())
                found.push_back({"tab \"" + tabs->tabText(i).toStdString() + '"', tabs, tabs->tabRect(i), tabs});
    for (QComboBox* box : root->findChildren<QComboBox*>())
        if (box->isVisible())
            found.push_back({"filter box", box, box->rect().adjusted(0, 0, -20, 0), box});
    for (QPlainTextEdit* edit : root->findChildren<QPlainTextEdit*>())
        if (edit->isVisible())
            found.push_back({"visitor message", edit->viewport(), edit->viewport()->rect(), edit});
    return found;
}

class ContrastTest : public WindowTest {
protected:
    ~ContrastTest() override { UseDesktopPalette(m_desktop); }

    // Every text on every page, the about box's and a marked and an unmarked row of the
    // file list, each at 4.5 : 1 or more.
    // `onceShown` runs between the window's showing and the measuring.
    void expectReadable(const std::function<void()>& onceShown = {}) {
        TempDir site;
        WriteFileBytes(site.file("a.htm"), "a");
        WriteFileBytes(site.file("b.htm"), "b");
        TMainForm& w = open();
        addFiles(site.path(), {"a.htm", "b.htm"});
        if (onceShown) {
            QCoreApplication::processEvents();
            onceShown();
            QCoreApplication::processEvents();
        }
        auto* list = control<QListWidget>("ImageList");
        list->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
        std::vector<Caption> captions;
        for (int row = 0; row < 2; ++row)
            captions.push_back({row == 0 ? "marked row" : "unmarked row", list->viewport(),
                                list->visualItemRect(list->item(row)).adjusted(1, 1, -1, -1), list});

        auto* pages = control<QTabWidget>("PageControl2");
        for (int page = 0; page < pages->count(); ++page) {
            pages->setCurrentIndex(page);
            QCoreApplication::processEvents();
            std::vector<Caption> shown = captionsOf(&w);
            if (page == 0)
                shown.insert(shown.end(), captions.begin(), captions.end());
            for (const Caption& c : shown)
                expectCaption(c);
        }
        dialogs.onModal = [&](QDialog& box) {
            box.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
            for (const Caption& c : captionsOf(&box))
                expectCaption(c);
            box.hide();
            return 0;
        };
        w.ueberbtnClick();
        EXPECT_GT(m_measured, 30);
    }

    void expectCaption(const Caption& c) {
        const QImage image = grabbed(c.widget);
        const QRect area = c.area.intersected(image.rect());
        const double ratio = c.textOwner == nullptr
                                 ? paintedTextContrast(image, area)
                                 : textContrast(image, grabbedWithoutText(c.widget, c.textOwner), area);
        ++m_measured;
        EXPECT_GE(ratio, 4.5) << c.what << " in " << c.widget->objectName().toStdString();
    }

    QPalette m_desktop = QApplication::palette();
    int m_measured = 0;
};

TEST_F(ContrastTest, EveryTextIsReadableOnTheLightPalette) {
    expectReadable();
}

QPalette darkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, QColor(238, 238, 238));
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    dark.setColor(QPalette::AlternateBase, QColor(48, 48, 48));
    dark.setColor(QPalette::Text, QColor(238, 238, 238));
    dark.setColor(QPalette::Button, QColor(60, 60, 60));
    dark.setColor(QPalette::ButtonText, QColor(238, 238, 238));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    dark.setColor(QPalette::ToolTipBase, QColor(53, 53, 53));
    dark.setColor(QPalette::ToolTipText, QColor(238, 238, 238));
    dark.setColor(QPalette::Light, QColor(90, 90, 90));
    dark.setColor(QPalette::Midlight, QColor(70, 70, 70));
    dark.setColor(QPalette::Mid, QColor(40, 40, 40));
    dark.setColor(QPalette::Dark, QColor(25, 25, 25));
    dark.setColor(QPalette::Shadow, QColor(0, 0, 0));
    return dark;
}

// A dark desktop: its colours are taken where the window sets none, and the window's
// own colours keep their text readable.
TEST_F(ContrastTest, EveryTextIsReadableOnADarkPalette) {
    UseDesktopPalette(darkPalette());
    expectReadable();
    // The lists are the desktop's, not the light ones of the window's design.
    EXPECT_LT(luminance(control<QListWidget>("ImageList")->palette().color(QPalette::Base)), 0.05);
}

// The desktop turns dark while the window is open, handing the application colours of
// which some are too weak (grey labels, a marked row's blue under white): the shown
// window takes them, its sheens and picture corners drawn anew, and every text is
// repaired as at the start.
TEST_F(ContrastTest, ADarkPaletteGivenWhileTheWindowIsOpenIsTakenAndMadeReadable) {
    QPalette dark = darkPalette();
    dark.setColor(QPalette::WindowText, QColor(110, 110, 110));
    dark.setColor(QPalette::ButtonText, QColor(100, 100, 100));
    ASSERT_LT(contrast(dark.color(QPalette::WindowText), dark.color(QPalette::Window)), 4.5);
    expectReadable([&] { QApplication::setPalette(dark); });
    EXPECT_EQ(control<QListWidget>("ImageList")->palette().color(QPalette::Base), QColor(35, 35, 35));
    EXPECT_EQ(control<QWidget>("EndeBtnPair")
                  ->parentWidget()
                  ->parentWidget()
                  ->palette()
                  .brush(QPalette::Window)
                  .gradient()
                  ->stops()
                  .front()
                  .second,
              QColor(53, 53, 53).lighter(108))
        << "the bottom row's sheen";
}

// A new desktop theme while the window is open: the theme's colours are read afresh
// (here the platform's light ones, after a dark palette was handed over) and repaired.
TEST_F(ContrastTest, ANewThemeWhileTheWindowIsOpenIsReadAfresh) {
    expectReadable([&] {
        QApplication::setPalette(darkPalette());
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::palette().color(QPalette::Window), QColor(53, 53, 53));
        QEvent changed(QEvent::ThemeChange);
        QCoreApplication::sendEvent(window().windowHandle(), &changed);
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), m_desktop.color(QPalette::Window));
        EXPECT_EQ(QApplication::palette().color(QPalette::WindowText), m_desktop.color(QPalette::WindowText));
    });
}

} // namespace
} // namespace mantelix::test
