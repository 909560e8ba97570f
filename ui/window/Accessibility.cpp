// SPDX-License-Identifier: MIT
#include "ui/window/Accessibility.h"

#include "ui/widgets/DecorativePanel.h"
#include "ui/window/MainUnit.h"
#include "ui/widgets/PanelStatusBar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QSizeGrip>
#include <QWindow>

namespace mantelix {

namespace {

// The status bar's progress panel: a part of the bar, not a widget of its own.
class ProgressPanelAccessible : public QAccessibleInterface, public QAccessibleValueInterface {
public:
    explicit ProgressPanelAccessible(PanelStatusBar* bar) : m_bar(bar) {}

    bool isValid() const override { return m_bar != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_bar->window()->windowHandle(); }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_bar); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return m_bar->progressName();
        if (t == QAccessible::Value)
            return QString::number(m_bar->progress()) + QStringLiteral(" %");
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const int panel = m_bar->progressPanel();
        if (panel < 0)
            return {};
        const QRect inBar = m_bar->panelRect(panel);
        return QRect(m_bar->mapToGlobal(inBar.topLeft()), inBar.size());
    }
    QAccessible::Role role() const override { return QAccessible::ProgressBar; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.readOnly = true;
        s.invisible = !m_bar->isVisible();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this) : nullptr;
    }

    QVariant currentValue() const override { return m_bar->progress(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 0; }

private:
    PanelStatusBar* m_bar;
};

class StatusBarAccessible : public QAccessibleWidget {
public:
    explicit StatusBarAccessible(PanelStatusBar* bar) : QAccessibleWidget(bar, QAccessible::StatusBar) {}
    ~StatusBarAccessible() override {
        if (m_progressId != 0)
            QAccessible::deleteAccessibleInterface(m_progressId);
    }

    int childCount() const override { return QAccessibleWidget::childCount() + (hasProgress() ? 1 : 0); }
    QAccessibleInterface* child(int index) const override {
        if (hasProgress() && index == QAccessibleWidget::childCount())
            return progress();
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (hasProgress() && child == progress())
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    bool hasProgress() const { return static_cast<PanelStatusBar*>(widget())->progressPanel() >= 0; }
    QAccessibleInterface* progress() const {
        if (m_progressId == 0)
            m_progressId = QAccessible::registerAccessibleInterface(
                new ProgressPanelAccessible(static_cast<PanelStatusBar*>(widget())));
        return QAccessible::accessibleInterface(m_progressId);
    }

    mutable QAccessible::Id m_progressId = 0;
};

// Only the caption: the picture under it says nothing a reader needs.
class DecorativePanelAccessible : public QAccessibleWidget {
public:
    explicit DecorativePanelAccessible(DecorativePanel* panel) : QAccessibleWidget(panel, QAccessible::Pane) {}
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(caption()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child->object() == caption() ? 0 : -1;
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? caption()->text() : QAccessibleWidget::text(t);
    }

private:
    QLabel* caption() const { return static_cast<DecorativePanel*>(widget())->caption(); }
};

QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (object == nullptr || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("mantelix::TMainForm"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String("mantelix::PanelStatusBar"))
        return new StatusBarAccessible(static_cast<PanelStatusBar*>(widget));
    if (className == QLatin1String("mantelix::DecorativePanel"))
        return new DecorativePanelAccessible(static_cast<DecorativePanel*>(widget));
    if (className == QLatin1String("QSizeGrip"))
        return new QAccessibleWidget(widget, QAccessible::Grip);
    if (className == QLatin1String("QWidget") && widget->property("accessibleToolBar").toBool())
        return new QAccessibleWidget(widget, QAccessible::ToolBar);
    return nullptr;
}

} // namespace

void InstallAccessibility() {
    static const bool installed = (QAccessible::installFactory(factory), true);
    (void)installed;
}

} // namespace mantelix
