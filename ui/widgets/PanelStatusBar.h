// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QSizeGrip;

#include <functional>
#include <vector>

namespace mantelix {

// A status bar of sunken panels of fixed widths. A panel marked as drawn by its owner
// is painted through the callback, with the inner rectangle of the panel.
class PanelStatusBar : public QWidget {
    Q_OBJECT
public:
    using DrawPanel = std::function<void(QPainter& painter, int panel, const QRect& rect)>;

    explicit PanelStatusBar(QWidget* parent = nullptr);

    void addPanel(int width, bool ownerDrawn = false);
    void setDrawPanel(DrawPanel draw) { m_draw = std::move(draw); }
    // Inside the panel's bevel, in the bar's coordinates.
    QRect panelRect(int panel) const;
    int panelCount() const { return static_cast<int>(m_panels.size()); }
    // The first panel drawn by its owner, which shows a progress; -1 when there is none.
    int progressPanel() const;

    // What a screen reader is told of the progress panel: its name and its value in
    // percent. The owner still draws it.
    void setProgressName(const QString& name) { m_progressName = name; }
    const QString& progressName() const { return m_progressName; }
    void setProgress(int percent);
    int progress() const { return m_progress; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Panel {
        int width;
        bool ownerDrawn;
    };
    std::vector<Panel> m_panels;
    DrawPanel m_draw;
    QString m_progressName;
    int m_progress = 0;
    QSizeGrip* m_grip;
};

} // namespace mantelix
