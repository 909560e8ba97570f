// SPDX-License-Identifier: MIT
#include "ui/start/ApplicationSetup.h"

#include "ui/widgets/FocusRing.h"
#include "ui/widgets/Pictures.h"
#include "ui/widgets/UiFonts.h"
#include "ui/window/ProgramInfo.h"

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>

#include <algorithm>
#include <cmath>
#include <vector>

namespace mantelix {

namespace {

double luminance(const QColor& c) {
    const auto channel = [](float v) { return v <= 0.04045f ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

constexpr double kReadable = 4.5;
// How far, in QColor::lighter's and darker's terms, the style's shading strays from a role's colour.
constexpr int kShade = 150;

QColor mixed(const QColor& from, const QColor& to, double share) {
    const auto mix = [share](float a, float b) { return static_cast<float>(a + (b - a) * share); };
    const QColor f = from.toRgb();
    const QColor t = to.toRgb();
    return QColor::fromRgbF(mix(f.redF(), t.redF()), mix(f.greenF(), t.greenF()), mix(f.blueF(), t.blueF()),
                            f.alphaF());
}

// `colour` moved towards `end` in small steps until it stands out from every ground.
QColor apart(const QColor& colour, const QColor& end, const std::vector<QColor>& grounds) {
    const auto readable = [&](const QColor& c) {
        return std::all_of(grounds.begin(), grounds.end(),
                           [&](const QColor& g) { return contrast(c, g) >= kReadable; });
    };
    for (int step = 0; step <= 50; ++step) {
        const QColor c = mixed(colour, end, step / 50.0);
        if (readable(c))
            return c;
    }
    return end;
}

// The end of the scale that a text on `ground` is read best in.
QColor textEnd(const QColor& ground) {
    return contrast(Qt::black, ground) >= contrast(Qt::white, ground) ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace

QPalette ReadablePalette(QPalette palette) {
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const auto colour = [&](QPalette::ColorRole role) { return palette.color(group, role); };
        const auto text = [&](QPalette::ColorRole role, std::vector<QPalette::ColorRole> grounds) {
            std::vector<QColor> colours;
            // The style draws a little lighter and darker than the ground itself (a
            // button's gradient, a tab, a run page's pane), and the text lies on those too.
            for (QPalette::ColorRole g : grounds)
                colours.insert(colours.end(), {colour(g), colour(g).lighter(kShade), colour(g).darker(kShade)});
            palette.setColor(group, role, apart(colour(role), textEnd(colours.front()), colours));
        };
        text(QPalette::WindowText, {QPalette::Window});
        text(QPalette::Text, {QPalette::Base, QPalette::AlternateBase});
        text(QPalette::ButtonText, {QPalette::Button});
        text(QPalette::ToolTipText, {QPalette::ToolTipBase});
        // A marked row keeps its text colour; its ground gives way.
        const QColor marked = colour(QPalette::HighlightedText);
        palette.setColor(group, QPalette::Highlight, apart(colour(QPalette::Highlight), textEnd(marked), {marked}));
    }
    return palette;
}

namespace {

// Set while the program itself sets the application's colours, so that their change is
// not taken for the desktop's.
bool settingColours = false;

void applyPalette(const QPalette& palette) {
    const bool outer = !settingColours;
    settingColours = true;
    QApplication::setPalette(palette);
    if (outer)
        settingColours = false;
}

// The desktop's colours as its theme has them now, before any repair.
QPalette themePalette() {
    // A palette that sets no role is filled in wholly from the theme.
    QPalette none = QApplication::palette();
    none.setResolveMask(0);
    applyPalette(none);
    return QApplication::palette();
}

// Repairs the colours again when the desktop changes them while the program runs: a new
// theme (a dark one chosen, say), or a palette handed to the application as a whole.
class DesktopColours : public QObject {
public:
    explicit DesktopColours(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance() &&
            !settingColours) {
            UseDesktopPalette(QApplication::palette());
        } else if (event->type() == QEvent::ThemeChange && watched->isWindowType() && !m_themePending) {
            // Each window hears of the new theme; it is read once, after all of them.
            m_themePending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_themePending = false;
                    UseDesktopPalette(themePalette());
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_themePending = false;
};

} // namespace

void UseDesktopPalette(const QPalette& desktop) {
    QPalette readable = ReadablePalette(desktop);
    // Every role counts as the program's, so that a new theme does not fill in some of
    // them behind the repair's back: the theme's colours are read afresh instead.
    readable.setResolveMask(~QPalette::ResolveMask(0));
    applyPalette(readable);
}

void FollowDesktopColours(QApplication& app) {
    app.installEventFilter(new DesktopColours(&app));
}

void SetUpApplication(QApplication& app, QTranslator& translator) {
    // The desktop matches the window to its menu entry by these: the window class (X11,
    // the application name; StartupWMClass) and the entry's name (Wayland's app id). The
    // program's title "Mantelix 1.2" is what its boxes show, given to each of them. The
    // display name stays unset: Qt would append it to every window title.
    QApplication::setApplicationName(QString::fromUtf8(kWindowClass.data(), qsizetype(kWindowClass.size())));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(kDesktopFileName.data(), qsizetype(kDesktopFileName.size())));
    QApplication::setOrganizationName(QStringLiteral("Nordquell"));

    // The window's own style (its focus marks) in the desktop's colours; the heading bars
    // and panels keep theirs and give their texts colours of their own to match.
    QApplication::setStyle(new WindowStyle);
    UseDesktopPalette(QApplication::palette());
    FollowDesktopColours(app);
    QApplication::setFont(UiFonts::shell());
    QApplication::setWindowIcon(Pictures::programIcon());

    const QLocale german(QLocale::German, QLocale::Germany);
    QLocale::setDefault(german);
    if (translator.load(german, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&translator);
}

} // namespace mantelix
