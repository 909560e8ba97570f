// SPDX-License-Identifier: MIT
#include "tests/ui/WindowHarness.h"

#include "ui/system/WmUserEvent.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QTabWidget>

#include <string>
#include <vector>

namespace mantelix::test {
namespace {

// Roles a reader can say nothing useful about: Qt's generic ones (AT-SPI's "filler" and
// "unknown").
bool roleless(QAccessible::Role role) {
    return role == QAccessible::NoRole || role == QAccessible::Client;
}

// Controls whose parts are Qt's own: rows and cells of lists and trees are named by what
// they show, the text field's viewport and scroll bars belong to it.
bool ownsItsParts(QAccessible::Role role) {
    return role == QAccessible::List || role == QAccessible::Tree || role == QAccessible::Table ||
           role == QAccessible::ComboBox || role == QAccessible::EditableText || role == QAccessible::ScrollBar;
}

struct Finding {
    std::vector<std::string> nameless;
    std::vector<std::string> roleless;
    int controls = 0;
};

std::string describe(QAccessibleInterface* iface, const std::string& path) {
    std::string what = path + " role " + std::to_string(static_cast<int>(iface->role()));
    if (QObject* object = iface->object())
        what += " " + std::string(object->metaObject()->className()) + " \"" + object->objectName().toStdString() + '"';
    return what;
}

void walk(QAccessibleInterface* iface, const std::string& path, Finding& found) {
    ASSERT_TRUE(iface != nullptr && iface->isValid()) << path;
    // What is put away (the other pages, a splitter's first handle) is walked when shown.
    if (iface->object() != nullptr && iface->object()->isWidgetType() &&
        static_cast<QWidget*>(iface->object())->isHidden())
        return;
    const QAccessible::Role role = iface->role();
    const int children = iface->childCount();
    // A plain container with controls in it is a grouping, as in any toolkit; without
    // any it would be a control of no kind.
    if (roleless(role) && children == 0)
        found.roleless.push_back(describe(iface, path));
    if (!roleless(role) && role != QAccessible::ScrollBar && role != QAccessible::Pane &&
        role != QAccessible::LayeredPane && role != QAccessible::Splitter && role != QAccessible::Grouping) {
        ++found.controls;
        if (iface->text(QAccessible::Name).trimmed().isEmpty())
            found.nameless.push_back(describe(iface, path));
    }
    if (ownsItsParts(role))
        return;
    for (int i = 0; i < children; ++i)
        walk(iface->child(i), path + "/" + std::to_string(i), found);
}

class AccessibilityTest : public WindowTest {};

TEST_F(AccessibilityTest, EveryControlOnEveryPageHasANameAndARole) {
    TMainForm& w = open();
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&w);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->role(), QAccessible::Window) << "a frame to AT-SPI, not a filler";
    EXPECT_EQ(root->text(QAccessible::Name), w.windowTitle());
    auto* pages = control<QTabWidget>("PageControl2");
    for (int page = 0; page < pages->count(); ++page) {
        SCOPED_TRACE(pages->tabText(page).toStdString());
        pages->setCurrentIndex(page);
        Finding found;
        walk(root, "", found);
        EXPECT_EQ(found.nameless, std::vector<std::string>{}) << "controls without a name";
        EXPECT_EQ(found.roleless, std::vector<std::string>{}) << "controls without a role";
        EXPECT_GT(found.controls, 15);
    }
}

// What a reader says for the controls that have no text of their own, or the same text
// as another.
TEST_F(AccessibilityTest, ListsTreesTheFilterAndTheGoButtonsAreNamedAfterTheirPurpose) {
    open();
    struct Case {
        const char* object;
        QAccessible::Role role;
        const char* name;
    };
    const Case cases[] = {
        {"PrefListBox", QAccessible::List, "Lieblings Ordner"},
        {"JamShellTree1", QAccessible::Tree, "Ordner"},
        {"JamShellList1", QAccessible::Tree, "Dateien im Ordner"},
        {"ImageList", QAccessible::List, "Dateiliste"},
        {"noscriptED", QAccessible::EditableText, "Meldung f\xC3\xBCr Besucher, die kein JavaScript aktiviert haben"},
        {"GoBtn1Pair", QAccessible::Button, "Go! \xE2\x80\x93 HTML-Dateien verschl\xC3\xBCsseln"},
        {"GoBtn2Pair", QAccessible::Button, "Go! \xE2\x80\x93 HTML-Dateien entschl\xC3\xBCsseln"},
        {"StatusBar1", QAccessible::StatusBar, "Statusleiste"},
    };
    for (const Case& c : cases) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control<QWidget>(c.object));
        ASSERT_NE(iface, nullptr) << c.object;
        EXPECT_EQ(iface->role(), c.role) << c.object;
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(c.name)) << c.object;
    }
    // On Linux Qt names a box of choices by the choice it shows and leaves its name to
    // the label that the relation points to, as AT-SPI's readers take it.
    QAccessibleInterface* filter = QAccessible::queryAccessibleInterface(control<QWidget>("FilterComboBox1"));
    EXPECT_EQ(filter->text(QAccessible::Value), QStringLiteral("HTML-Dateien"));
    QStringList labels;
    for (const auto& [label, relation] : filter->relations(QAccessible::Label))
        labels << label->text(QAccessible::Name);
    EXPECT_EQ(labels, QStringList{QStringLiteral("Dateityp")});
}

TEST_F(AccessibilityTest, TheProgressPanelIsAProgressBarWithTheValueShown) {
    TMainForm& w = open();
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(control<QWidget>("StatusBar1"));
    ASSERT_NE(bar, nullptr);
    QAccessibleInterface* progress = nullptr;
    for (int i = 0; i < bar->childCount(); ++i)
        if (bar->child(i)->role() == QAccessible::ProgressBar)
            progress = bar->child(i);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(bar->indexOfChild(progress), bar->childCount() - 1);
    EXPECT_EQ(progress->parent(), bar);
    EXPECT_EQ(progress->text(QAccessible::Name), QStringLiteral("Fortschritt"));
    QAccessibleValueInterface* value = progress->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
    for (int percent : {50, 20, 100, 0}) {
        WmUserEvent event(percent);
        QCoreApplication::sendEvent(&w, &event);
        EXPECT_EQ(value->currentValue().toInt(), percent);
        EXPECT_EQ(progress->text(QAccessible::Value), QString::number(percent) + QStringLiteral(" %"));
    }
    EXPECT_TRUE(progress->rect().intersects(QRect(bar->rect())));
}

} // namespace
} // namespace mantelix::test
