// SPDX-License-Identifier: MIT
#include "ui/widgets/Pictures.h"
#include "ui/widgets/QtStrings.h"
#include "ui/window/WindowTexts.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <array>
#include <cmath>
#include <functional>
#include <numbers>

namespace mantelix {

namespace {

// Sharp on scaled screens: the pixmap has the screen's pixels, the painter works in
// window pixels.
QPixmap canvas(int width, int height) {
    const qreal ratio = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(qRound(width * ratio), qRound(height * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void smooth(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

QFont font(const QString& family, int pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont f;
    f.setFamilies({family, QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QFont mono(int pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont f = font(QStringLiteral("DejaVu Sans Mono"), pixelSize, weight);
    f.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono")});
    f.setStyleHint(QFont::Monospace);
    return f;
}

// A padlock filling `r`: the shackle takes the upper part, the body the lower 58 %.
void drawPadlock(QPainter& p, const QRectF& r, bool open) {
    const qreal w = r.width();
    const qreal h = r.height();
    const QRectF body(r.left(), r.top() + h * 0.42, w, h * 0.58);
    const qreal thick = std::max(1.6, w * 0.15);
    const qreal shackleW = w * 0.64;
    // Open, the shackle is shorter and its free leg stops above the body.
    const qreal arcHeight = (h * 0.62 - thick) * (open ? 0.72 : 1.0);
    const QRectF arc(r.left() + (w - shackleW) / 2 + thick / 2, r.top() + thick / 2, shackleW - thick, arcHeight);
    const qreal legBottom = body.top() + h * 0.06;
    const qreal armTop = arc.top() + arc.height() / 2;

    QPainterPath shackle;
    shackle.moveTo(arc.left(), legBottom);
    shackle.lineTo(arc.left(), armTop);
    shackle.arcTo(arc, 180, -180);
    shackle.lineTo(arc.right(), open ? armTop + h * 0.04 : legBottom);

    QLinearGradient steel(r.left(), 0, r.right(), 0);
    steel.setColorAt(0.0, QColor(120, 126, 136));
    steel.setColorAt(0.35, QColor(236, 238, 242));
    steel.setColorAt(0.6, QColor(168, 174, 184));
    steel.setColorAt(1.0, QColor(96, 102, 112));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(70, 74, 82), thick + std::max(1.0, w * 0.03), Qt::SolidLine, Qt::RoundCap));
    p.drawPath(shackle);
    p.setPen(QPen(QBrush(steel), thick, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(shackle);

    const qreal radius = w * 0.12;
    QLinearGradient gold(0, body.top(), 0, body.bottom());
    gold.setColorAt(0.0, QColor(255, 226, 120));
    gold.setColorAt(0.45, QColor(240, 180, 40));
    gold.setColorAt(1.0, QColor(184, 120, 16));
    p.setPen(QPen(QColor(128, 82, 10), std::max(1.0, w * 0.025)));
    p.setBrush(gold);
    p.drawRoundedRect(body, radius, radius);
    if (w >= 20) {
        // A soft shine across the upper half of the body.
        QLinearGradient shine(0, body.top(), 0, body.center().y());
        shine.setColorAt(0.0, QColor(255, 255, 255, 150));
        shine.setColorAt(1.0, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(shine);
        p.drawRoundedRect(body.adjusted(w * 0.06, h * 0.02, -w * 0.06, -body.height() * 0.5), radius * 0.7,
                          radius * 0.7);
    }
    // The keyhole.
    const QPointF hole(body.center().x(), body.top() + body.height() * 0.42);
    const qreal holeR = std::max(1.0, w * 0.09);
    QPainterPath key;
    key.addEllipse(hole, holeR, holeR);
    QPolygonF slot;
    slot << QPointF(hole.x() - holeR * 0.55, hole.y()) << QPointF(hole.x() + holeR * 0.55, hole.y())
         << QPointF(hole.x() + holeR * 0.8, hole.y() + holeR * 2.6)
         << QPointF(hole.x() - holeR * 0.8, hole.y() + holeR * 2.6);
    key.addPolygon(slot);
    key.setFillRule(Qt::WindingFill);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(92, 56, 6));
    p.drawPath(key.simplified());
}

// A sheet of paper with a folded corner.
QPainterPath sheetPath(const QRectF& r, qreal fold) {
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    return path;
}

void drawSheet(QPainter& p, const QRectF& r, qreal fold, bool shadow = true) {
    if (shadow) {
        for (int i = 3; i >= 1; --i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 18));
            p.drawPath(sheetPath(r.translated(i * 0.8, i * 1.0), fold));
        }
    }
    QLinearGradient paper(r.topLeft(), r.bottomRight());
    paper.setColorAt(0.0, QColor(255, 255, 255));
    paper.setColorAt(1.0, QColor(232, 236, 242));
    p.setBrush(paper);
    p.setPen(QPen(QColor(120, 128, 140), 1.0));
    p.drawPath(sheetPath(r, fold));
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    corner.closeSubpath();
    p.setBrush(QColor(206, 212, 222));
    p.drawPath(corner);
}

// Lines of mark-up in the colours an editor gives them.
void drawCodeBars(QPainter& p, const QRectF& area, qreal barHeight, qreal gap) {
    struct Bar {
        int indent;
        std::array<int, 3> widths; // tag, text, tag in tenths of the width
    };
    static constexpr std::array<Bar, 9> bars{{{0, {3, 0, 0}},
                                              {1, {2, 4, 0}},
                                              {2, {2, 5, 2}},
                                              {1, {3, 0, 0}},
                                              {1, {2, 0, 0}},
                                              {2, {2, 6, 1}},
                                              {2, {1, 4, 2}},
                                              {1, {3, 0, 0}},
                                              {0, {3, 0, 0}}}};
    const QColor colours[3] = {QColor(52, 101, 164), QColor(110, 118, 128), QColor(204, 92, 0)};
    qreal y = area.top();
    for (const Bar& bar : bars) {
        if (y + barHeight > area.bottom())
            break;
        qreal x = area.left() + bar.indent * area.width() * 0.1;
        for (int part = 0; part < 3; ++part) {
            const qreal w = bar.widths[static_cast<std::size_t>(part)] * area.width() * 0.1;
            if (w <= 0)
                continue;
            const qreal room = area.right() - x;
            const qreal drawn = std::min(w, room);
            if (drawn > 1) {
                p.setPen(Qt::NoPen);
                p.setBrush(colours[part]);
                p.drawRoundedRect(QRectF(x, y, drawn, barHeight), barHeight / 2, barHeight / 2);
            }
            x += w + barHeight;
        }
        y += barHeight + gap;
    }
}

// Rows of percent escapes, the way an encoded page reads.
// With `wholeRows`, only rows that fit entirely are drawn (a text panel); without, the
// rows run on past the edge (a background texture).
void drawEscapes(QPainter& p, const QRectF& area, int pixelSize, const QColor& colour, int firstRow = 0,
                 bool wholeRows = false) {
    static const char* const rows[] = {"%3C%48%54%4D%4C%3E%3C", "%48%45%41%44%3E%3C%54", "%49%54%4C%45%3E%4D%61",
                                       "ntelix%3C%2F%54%49%54", "%4C%45%3E%0D%0A%3C%42", "%4F%44%59%20%62%67%63",
                                       "%6F%6C%6F%72%3D%22%23", "FFFFFF%22%3E%0D%0A%3C", "%48%31%3E%57%69%6C%6C",
                                       "kommen%3C%2F%48%31%3E", "%0D%0A%3C%50%3E%44%69", "%65%20%53%65%69%74%65"};
    p.save();
    p.setClipRect(area);
    p.setFont(mono(pixelSize));
    p.setPen(colour);
    const qreal step = pixelSize * 1.32;
    int row = firstRow;
    const qreal last = wholeRows ? area.bottom() - pixelSize * 0.25 : area.bottom() + pixelSize;
    for (qreal y = area.top() + pixelSize; y < last; y += step, ++row)
        p.drawText(QPointF(area.left(), y), QString::fromLatin1(rows[row % 12]));
    p.restore();
}

void drawFolder(QPainter& p, const QRectF& r, bool open) {
    const qreal tab = r.width() * 0.4;
    QPainterPath back;
    back.moveTo(r.left(), r.top() + r.height() * 0.12);
    back.lineTo(r.left() + tab * 0.85, r.top() + r.height() * 0.12);
    back.lineTo(r.left() + tab, r.top() + r.height() * 0.25);
    back.lineTo(r.right(), r.top() + r.height() * 0.25);
    back.lineTo(r.right(), r.bottom());
    back.lineTo(r.left(), r.bottom());
    back.closeSubpath();
    p.setPen(QPen(QColor(160, 110, 20), 1.0));
    p.setBrush(QColor(236, 184, 64));
    p.drawPath(back);
    QLinearGradient front(0, r.top(), 0, r.bottom());
    front.setColorAt(0.0, QColor(255, 226, 130));
    front.setColorAt(1.0, QColor(246, 190, 60));
    p.setBrush(front);
    if (open) {
        QPolygonF flap;
        flap << QPointF(r.left() + r.width() * 0.18, r.top() + r.height() * 0.42)
             << QPointF(r.right() + r.width() * 0.06, r.top() + r.height() * 0.42) << QPointF(r.right(), r.bottom())
             << QPointF(r.left(), r.bottom());
        p.drawPolygon(flap);
    } else {
        p.drawRect(QRectF(r.left(), r.top() + r.height() * 0.36, r.width(), r.height() * 0.64));
    }
}

void drawFloppy(QPainter& p, const QRectF& r) {
    QLinearGradient body(0, r.top(), 0, r.bottom());
    body.setColorAt(0.0, QColor(78, 128, 200));
    body.setColorAt(1.0, QColor(36, 78, 150));
    QPainterPath outline;
    const qreal cut = r.width() * 0.18;
    outline.moveTo(r.topLeft());
    outline.lineTo(r.right() - cut, r.top());
    outline.lineTo(r.right(), r.top() + cut);
    outline.lineTo(r.bottomRight());
    outline.lineTo(r.bottomLeft());
    outline.closeSubpath();
    p.setPen(QPen(QColor(24, 50, 100), 1.0));
    p.setBrush(body);
    p.drawPath(outline);
    // The shutter and the label.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(214, 220, 228));
    p.drawRect(QRectF(r.left() + r.width() * 0.25, r.top() + 1, r.width() * 0.45, r.height() * 0.32));
    p.setBrush(QColor(60, 90, 140));
    p.drawRect(QRectF(r.left() + r.width() * 0.52, r.top() + r.height() * 0.06, r.width() * 0.12, r.height() * 0.2));
    p.setBrush(QColor(250, 250, 250));
    p.drawRect(QRectF(r.left() + r.width() * 0.16, r.top() + r.height() * 0.52, r.width() * 0.68, r.height() * 0.4));
    p.setBrush(QColor(200, 60, 50));
    p.drawRect(QRectF(r.left() + r.width() * 0.16, r.top() + r.height() * 0.52, r.width() * 0.68, r.height() * 0.08));
}

void drawBadge(QPainter& p, const QPointF& centre, qreal radius, const QColor& colour) {
    QRadialGradient g(centre - QPointF(radius * 0.35, radius * 0.35), radius * 1.4);
    g.setColorAt(0.0, colour.lighter(160));
    g.setColorAt(1.0, colour.darker(115));
    p.setPen(QPen(colour.darker(170), 1.0));
    p.setBrush(g);
    p.drawEllipse(centre, radius, radius);
}

void drawPlus(QPainter& p, const QPointF& c, qreal arm, qreal width) {
    p.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
}

void drawCross(QPainter& p, const QPointF& c, qreal arm, qreal width) {
    p.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-arm, -arm), c + QPointF(arm, arm));
    p.drawLine(c + QPointF(-arm, arm), c + QPointF(arm, -arm));
}

void drawGlobe(QPainter& p, const QRectF& r) {
    QRadialGradient sea(r.center() - QPointF(r.width() * 0.2, r.height() * 0.2), r.width() * 0.7);
    sea.setColorAt(0.0, QColor(150, 206, 255));
    sea.setColorAt(1.0, QColor(30, 100, 190));
    p.setPen(QPen(QColor(20, 60, 130), 1.0));
    p.setBrush(sea);
    p.drawEllipse(r);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 200), 0.9));
    p.drawEllipse(r.adjusted(r.width() * 0.3, 0, -r.width() * 0.3, 0));
    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    const qreal inset = r.height() * 0.2;
    p.drawLine(QPointF(r.left() + inset * 0.6, r.top() + inset), QPointF(r.right() - inset * 0.6, r.top() + inset));
    p.drawLine(QPointF(r.left() + inset * 0.6, r.bottom() - inset),
               QPointF(r.right() - inset * 0.6, r.bottom() - inset));
}

void drawPencil(QPainter& p, const QPointF& tip, qreal length) {
    p.save();
    p.translate(tip);
    p.rotate(-45);
    const qreal w = length * 0.26;
    p.setPen(QPen(QColor(90, 60, 20), 0.8));
    p.setBrush(QColor(250, 200, 70));
    p.drawRect(QRectF(length * 0.28, -w / 2, length * 0.62, w));
    p.setBrush(QColor(230, 120, 120));
    p.drawRect(QRectF(length * 0.9, -w / 2, length * 0.14, w));
    QPolygonF point;
    point << QPointF(0, 0) << QPointF(length * 0.28, -w / 2) << QPointF(length * 0.28, w / 2);
    p.setBrush(QColor(240, 220, 180));
    p.drawPolygon(point);
    p.restore();
}

struct ButtonLook {
    QColor base;
    QString word;
};

ButtonLook lookOf(Pictures::Button button) {
    switch (button) {
    case Pictures::Button::Go:
        return {QColor(29, 109, 48), fromUtf8(texts::kGo)};
    case Pictures::Button::Ende:
        return {QColor(180, 43, 39), fromUtf8(texts::kEnde)};
    case Pictures::Button::Ueber:
        return {QColor(44, 95, 168), fromUtf8(texts::kUeber)};
    }
    return {};
}

void drawButtonSymbol(QPainter& p, Pictures::Button button, const QRectF& r) {
    const QPointF c = r.center();
    const qreal radius = r.width() / 2;
    p.setBrush(QColor(255, 255, 255, 235));
    p.setPen(Qt::NoPen);
    switch (button) {
    case Pictures::Button::Go: {
        QPolygonF play;
        play << QPointF(c.x() - radius * 0.55, c.y() - radius * 0.8) << QPointF(c.x() + radius * 0.85, c.y())
             << QPointF(c.x() - radius * 0.55, c.y() + radius * 0.8);
        p.setPen(QPen(QColor(255, 255, 255, 235), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolygon(play);
        break;
    }
    case Pictures::Button::Ende: {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 235), 2.0, Qt::SolidLine, Qt::RoundCap));
        const QRectF ring(c.x() - radius * 0.8, c.y() - radius * 0.7, radius * 1.6, radius * 1.6);
        p.drawArc(ring, 120 * 16, 300 * 16);
        p.drawLine(QPointF(c.x(), c.y() - radius * 0.95), QPointF(c.x(), c.y() - radius * 0.05));
        break;
    }
    case Pictures::Button::Ueber: {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 235), 1.6));
        p.drawEllipse(c, radius * 0.95, radius * 0.95);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 235));
        p.drawEllipse(QPointF(c.x(), c.y() - radius * 0.45), radius * 0.16, radius * 0.16);
        p.drawRoundedRect(QRectF(c.x() - radius * 0.13, c.y() - radius * 0.15, radius * 0.26, radius * 0.75), 1, 1);
        break;
    }
    }
}

QIcon iconFrom(const std::function<void(QPainter&)>& draw) {
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        smooth(p);
        p.scale(size / 16.0, size / 16.0);
        draw(p);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QPixmap Pictures::imageButton(Button button, bool pressed, const QBrush& background) {
    constexpr int kWidth = 101;
    constexpr int kHeight = 30;
    const ButtonLook look = lookOf(button);
    QPixmap pixmap = canvas(kWidth, kHeight);
    QPainter p(&pixmap);
    p.fillRect(QRect(0, 0, kWidth, kHeight), background);
    smooth(p);

    const QRectF outer(0.5, 0.5, kWidth - 1, kHeight - 1);
    const qreal radius = 6;
    QLinearGradient face(0, 0, 0, kHeight);
    if (pressed) {
        face.setColorAt(0.0, look.base.darker(165));
        face.setColorAt(0.5, look.base.darker(130));
        face.setColorAt(1.0, look.base.darker(112));
    } else {
        // A gloss no lighter than keeps the white word at 4.5 : 1 or more on every row.
        face.setColorAt(0.0, look.base.lighter(130));
        face.setColorAt(0.49, look.base.lighter(110));
        face.setColorAt(0.51, look.base);
        face.setColorAt(1.0, look.base.darker(122));
    }
    QPainterPath shape;
    shape.addRoundedRect(outer, radius, radius);
    p.fillPath(shape, face);

    if (pressed) {
        // The face sits below the rim: a shadow along the top and left edges.
        p.save();
        p.setClipPath(shape);
        p.setPen(QPen(QColor(0, 0, 0, 90), 3.0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(outer.adjusted(0, 0, 3, 3), radius, radius);
        p.restore();
    } else {
        p.setPen(QPen(QColor(255, 255, 255, 120), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(outer.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    p.setPen(QPen(look.base.darker(200), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);

    const qreal shift = pressed ? 1.0 : 0.0;
    const QRectF symbol(11 + shift, 8 + shift, 14, 14);
    drawButtonSymbol(p, button, symbol);

    const QRectF textArea(27 + shift, shift, kWidth - 27 - 8, kHeight);
    p.setFont(font(QStringLiteral("Liberation Sans"), 16, QFont::Bold));
    p.setPen(QColor(0, 0, 0, pressed ? 70 : 110));
    p.drawText(textArea.translated(0, 1), Qt::AlignCenter, look.word);
    p.setPen(pressed ? QColor(232, 236, 232) : QColor(Qt::white));
    p.drawText(textArea, Qt::AlignCenter, look.word);
    return pixmap;
}

QPixmap Pictures::panelPicture(Page page) {
    constexpr int kWidth = 193;
    constexpr int kHeight = 281;
    QPixmap pixmap = canvas(kWidth, kHeight);
    QPainter p(&pixmap);
    smooth(p);

    const QRectF frame(0.5, 0.5, kWidth - 1, kHeight - 1);
    QLinearGradient ground(0, 0, 0, kHeight);
    ground.setColorAt(0.0, QColor(236, 246, 236));
    ground.setColorAt(1.0, QColor(162, 200, 162));
    p.setPen(QPen(QColor(112, 152, 112), 1.0));
    p.setBrush(ground);
    p.drawRoundedRect(frame, 8, 8);

    // A faint texture of escapes behind everything.
    drawEscapes(p, frame.adjusted(6, 84, -4, -6), 9, QColor(60, 110, 60, 26), 3);

    const bool encrypt = page != Page::Decrypt;
    const QRectF back(22, 96, 104, 136);
    const QRectF front(66, 124, 104, 136);
    drawSheet(p, back, 16);
    if (encrypt)
        drawCodeBars(p, back.adjusted(10, 22, -14, -10), 5, 6);
    else
        drawEscapes(p, back.adjusted(8, 18, -6, -8), 8, QColor(70, 78, 90), 0, true);
    drawSheet(p, front, 16);
    if (encrypt)
        drawEscapes(p, front.adjusted(8, 18, -6, -8), 8, QColor(70, 78, 90), 0, true);
    else
        drawCodeBars(p, front.adjusted(10, 22, -14, -10), 5, 6);

    // The lock, with a soft shadow on the page.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(QRectF(118, 256, 60, 12));
    drawPadlock(p, QRectF(122, 190, 52, 70), !encrypt);
    return pixmap;
}

QIcon Pictures::tabIcon(Page page) {
    return iconFrom([page](QPainter& p) {
        switch (page) {
        case Page::AddFiles:
            drawFolder(p, QRectF(0.5, 2.5, 13, 11), false);
            drawBadge(p, QPointF(11.5, 11.5), 4.2, QColor(40, 150, 60));
            drawPlus(p, QPointF(11.5, 11.5), 2.2, 1.4);
            break;
        case Page::Encrypt:
            drawPadlock(p, QRectF(2.5, 0.5, 11, 15), false);
            break;
        case Page::Decrypt:
            drawPadlock(p, QRectF(2.5, 0.5, 11, 15), true);
            break;
        }
    });
}

QIcon Pictures::glyph(Glyph glyph) {
    return iconFrom([glyph](QPainter& p) {
        switch (glyph) {
        case Glyph::New: {
            drawSheet(p, QRectF(2.5, 1.5, 10, 13), 3.5, false);
            // A spark in the corner: a fresh page.
            QPainterPath star;
            const QPointF c(12.5, 4);
            for (int i = 0; i < 8; ++i) {
                const qreal a = i * std::numbers::pi / 4;
                const qreal len = (i % 2 == 0) ? 3.6 : 1.4;
                const QPointF pt = c + QPointF(std::cos(a) * len, std::sin(a) * len);
                if (i == 0)
                    star.moveTo(pt);
                else
                    star.lineTo(pt);
            }
            star.closeSubpath();
            p.setPen(QPen(QColor(190, 130, 0), 0.6));
            p.setBrush(QColor(255, 214, 40));
            p.drawPath(star);
            break;
        }
        case Glyph::Open:
            drawFolder(p, QRectF(0.5, 2.5, 14, 11), true);
            break;
        case Glyph::Save:
            drawFloppy(p, QRectF(1.5, 1.5, 13, 13));
            break;
        case Glyph::SaveAs:
            drawFloppy(p, QRectF(0.5, 0.5, 12, 12));
            drawPencil(p, QPointF(7.5, 15), 10);
            break;
        case Glyph::Add:
            drawBadge(p, QPointF(8, 8), 6.8, QColor(40, 150, 60));
            drawPlus(p, QPointF(8, 8), 3.6, 2.0);
            break;
        case Glyph::Delete:
            drawBadge(p, QPointF(8, 8), 6.8, QColor(200, 50, 44));
            drawCross(p, QPointF(8, 8), 2.8, 2.0);
            break;
        case Glyph::Web:
            drawGlobe(p, QRectF(1.5, 1.5, 13, 13));
            break;
        case Glyph::Folder:
            drawFolder(p, QRectF(0.5, 2.5, 15, 11), false);
            break;
        case Glyph::WebPage:
            drawSheet(p, QRectF(2.5, 0.5, 11, 15), 3.5, false);
            drawGlobe(p, QRectF(6.5, 7.5, 8, 8));
            break;
        case Glyph::File:
            drawSheet(p, QRectF(2.5, 0.5, 11, 15), 3.5, false);
            p.setPen(QPen(QColor(150, 156, 166), 1.0));
            for (int i = 0; i < 4; ++i)
                p.drawLine(QPointF(4.5, 6.5 + i * 2.2), QPointF(11.5, 6.5 + i * 2.2));
            break;
        }
    });
}

QPixmap Pictures::productPicture() {
    constexpr int kWidth = 306;
    constexpr int kHeight = 322;
    QPixmap pixmap = canvas(kWidth, kHeight);
    QPainter p(&pixmap);
    smooth(p);

    const QRectF frame(0.5, 0.5, kWidth - 1, kHeight - 1);
    QLinearGradient ground(0, 0, kWidth * 0.4, kHeight);
    ground.setColorAt(0.0, QColor(255, 247, 238));
    ground.setColorAt(1.0, QColor(226, 170, 126));
    p.setPen(QPen(QColor(170, 120, 84), 1.0));
    p.setBrush(ground);
    p.drawRoundedRect(frame, 12, 12);
    drawEscapes(p, frame.adjusted(10, 4, -6, -6), 11, QColor(150, 90, 50, 22));

    // A browser window with the page as visitors see it.
    const QRectF browser(22, 22, 236, 150);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 36));
    p.drawRoundedRect(browser.translated(3, 4), 7, 7);
    p.setPen(QPen(QColor(110, 116, 126), 1.0));
    p.setBrush(QColor(252, 252, 253));
    p.drawRoundedRect(browser, 7, 7);
    QPainterPath titleBar;
    titleBar.addRoundedRect(QRectF(browser.left(), browser.top(), browser.width(), 22), 7, 7);
    titleBar.addRect(QRectF(browser.left(), browser.top() + 12, browser.width(), 10));
    QLinearGradient chrome(0, browser.top(), 0, browser.top() + 22);
    chrome.setColorAt(0.0, QColor(232, 234, 238));
    chrome.setColorAt(1.0, QColor(204, 208, 214));
    p.setPen(Qt::NoPen);
    p.setBrush(chrome);
    p.drawPath(titleBar.simplified());
    p.setPen(QPen(QColor(170, 176, 184), 1.0));
    p.drawLine(QPointF(browser.left() + 0.5, browser.top() + 22), QPointF(browser.right() - 0.5, browser.top() + 22));
    p.setPen(Qt::NoPen);
    const QColor dots[3] = {QColor(236, 94, 84), QColor(244, 190, 60), QColor(96, 190, 80)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(dots[i]);
        p.drawEllipse(QPointF(browser.left() + 12 + i * 12, browser.top() + 11), 3.6, 3.6);
    }
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(176, 182, 190), 1.0));
    p.drawRoundedRect(QRectF(browser.left() + 50, browser.top() + 5, browser.width() - 60, 12), 6, 6);
    p.setFont(font(QStringLiteral("Liberation Sans"), 9));
    p.setPen(QColor(90, 96, 106));
    p.drawText(QRectF(browser.left() + 58, browser.top() + 5, browser.width() - 70, 12), Qt::AlignVCenter,
               QStringLiteral("www.ihre-seite.de/index.html"));
    // The page: a headline, a picture and lines of text.
    const QRectF content = browser.adjusted(12, 30, -12, -10);
    p.setPen(Qt::NoPen);
    QLinearGradient head(content.left(), 0, content.right(), 0);
    head.setColorAt(0.0, QColor(52, 101, 164));
    head.setColorAt(1.0, QColor(114, 159, 207));
    p.setBrush(head);
    p.drawRoundedRect(QRectF(content.left(), content.top(), content.width(), 16), 3, 3);
    p.setFont(font(QStringLiteral("Liberation Sans"), 11, QFont::Bold));
    p.setPen(Qt::white);
    p.drawText(QRectF(content.left() + 6, content.top(), content.width(), 16), Qt::AlignVCenter,
               QStringLiteral("Willkommen!"));
    QLinearGradient photo(0, content.top() + 24, 0, content.bottom());
    photo.setColorAt(0.0, QColor(140, 200, 240));
    photo.setColorAt(1.0, QColor(90, 160, 90));
    p.setPen(QPen(QColor(120, 130, 140), 1.0));
    p.setBrush(photo);
    const QRectF picture(content.left(), content.top() + 24, 70, content.height() - 24);
    p.drawRect(picture);
    QPolygonF hills;
    hills << QPointF(picture.left(), picture.bottom()) << QPointF(picture.left() + 24, picture.top() + 30)
          << QPointF(picture.left() + 40, picture.top() + 44) << QPointF(picture.left() + 56, picture.top() + 26)
          << QPointF(picture.right(), picture.top() + 42) << QPointF(picture.right(), picture.bottom());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 130, 70));
    p.drawPolygon(hills);
    p.setBrush(QColor(255, 230, 120));
    p.drawEllipse(QPointF(picture.left() + 52, picture.top() + 14), 6, 6);
    p.setBrush(QColor(186, 192, 200));
    for (int i = 0; i < 6; ++i) {
        const qreal w = (i % 3 == 2) ? 70 : 126;
        p.drawRoundedRect(QRectF(picture.right() + 10, picture.top() + 4 + i * 14, w, 6), 3, 3);
    }

    // The same page as it stands in the file.
    const QRectF source(52, 150, 238, 116);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawRoundedRect(source.translated(3, 4), 7, 7);
    QLinearGradient dark(0, source.top(), 0, source.bottom());
    dark.setColorAt(0.0, QColor(46, 52, 64));
    dark.setColorAt(1.0, QColor(30, 34, 42));
    p.setPen(QPen(QColor(20, 22, 28), 1.0));
    p.setBrush(dark);
    p.drawRoundedRect(source, 7, 7);
    p.setFont(mono(10, QFont::Bold));
    p.setPen(QColor(140, 190, 250));
    p.drawText(QPointF(source.left() + 10, source.top() + 18), QStringLiteral("document.write(unescape(\""));
    drawEscapes(p, QRectF(source.left() + 10, source.top() + 24, source.width() - 20, source.height() - 30), 10,
                QColor(170, 220, 120), 0, true);

    // The lock over both.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 46));
    p.drawEllipse(QRectF(196, 290, 92, 16));
    drawPadlock(p, QRectF(202, 176, 80, 118), false);

    // The name, set in the lower left corner.
    p.setFont(font(QStringLiteral("Liberation Sans"), 26, QFont::Black));
    p.setPen(QColor(255, 255, 255, 180));
    p.drawText(QPointF(21, 303), QStringLiteral("Mantelix"));
    p.setPen(QColor(122, 30, 20));
    p.drawText(QPointF(20, 302), QStringLiteral("Mantelix"));
    return pixmap;
}

QIcon Pictures::programIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paintProgramIcon(p, size, size >= 32);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void Pictures::paintProgramIcon(QPainter& p, qreal size, bool detailed) {
    p.save();
    smooth(p);
    p.scale(size / 64.0, size / 64.0);
    drawSheet(p, QRectF(6.5, 3.5, 40, 52), 12, detailed);
    drawEscapes(p, QRectF(11, 14, 30, 38), 6, QColor(80, 88, 100));
    drawPadlock(p, QRectF(30, 24, 30, 38), false);
    p.restore();
}

} // namespace mantelix
