/*
 * Draws a picture for a plain number by combining thirteen motifs with a variant. The position's
 * remainder picks a function from the motif table and its quotient becomes a step, which mostly
 * sets a count or a size, and a flag for a second style. Each motif works in the 100-unit canvas
 * and takes its paints from the tone, so the same code serves white glass and flat light. Shapes
 * are laid from back to front, with cut-outs after the body they cut. Nothing is kept between
 * calls.
 */
#include <QPainter>

#include <cmath>
#include <numbers>

#include "ZarnKit/UI/Emblems/ZarnEmblemArtwork.hpp"

namespace ZarnEmblemFamily {

namespace {

using namespace ZarnEmblemCanvas;

constexpr double pi = std::numbers::pi;

// With y pointing down, growing degrees turn clockwise and -90 is straight up: radius 26 around
// (50, 50) at -90 gives (50, 24).
QPointF polar(QPointF center, double radius, double degrees) {
    const double angle = degrees * pi / 180.0;
    return {center.x() + radius * std::cos(angle), center.y() + radius * std::sin(angle)};
}

// The first corner lies at the rotation angle, so -90 puts a corner on top.
QPainterPath regularPolygon(QPointF center, double radius, int corners, double rotation) {
    QPainterPath path(polar(center, radius, rotation));
    for (int corner = 1; corner < corners; ++corner) path.lineTo(polar(center, radius, rotation + 360.0 * corner / corners));
    path.closeSubpath();
    return path;
}

// Walks 2 * points corners, outer at even and inner at odd indices; four points give eight corners
// 45 degrees apart.
QPainterPath star(QPointF center, double outer, double inner, int points, double rotation) {
    QPainterPath path(polar(center, outer, rotation));
    for (int index = 1; index < points * 2; ++index) {
        path.lineTo(polar(center, index % 2 ? inner : outer, rotation + 180.0 * index / points));
    }
    path.closeSubpath();
    return path;
}

// Each motif takes a variant 0...6 as a count step (variant % 4) and a style flag (variant >= 4),
// so the seven variants of a motif are seven different pictures.
struct Variant {
    int step;
    bool alternate;
};

// List rows cut into a tile, checked off in the alternate style.
void listTile(QPainter& painter, const ZarnEmblemTone& tone, Variant v) {
    fill(painter, roundedRect(QRectF(22, 22, 56, 56), 11), tone.primary());
    // Two to five rows; never fewer than two, so the division by rows - 1 below is sound.
    const int rows = 2 + v.step;
    for (int row = 0; row < rows; ++row) {
        // The rows always span y = 36 to 64: two rows lie 28 apart, five lie 7 apart and therefore
        // get the thinner line.
        const double y = 36 + row * (28.0 / (rows - 1));
        const double left = v.alternate ? 42 : 34;
        QPainterPath line(QPointF(left, y));
        line.lineTo(66 - (row % 2) * 10, y);
        stroke(painter, line, tone.cutout(0.9), rows > 3 ? 3.4 : 4.4);
        if (v.alternate) fillEllipse(painter, QRectF(31, y - 3, 6, 6), tone.onPrimaryAccent());
    }
}

// A ring with satellites around a core.
void orbit(QPainter& painter, const ZarnEmblemTone& tone, Variant v) {
    const QPointF center(50, 50);
    strokeEllipse(painter, QRectF(24, 24, 52, 52), tone.stroke(), 3.5);
    const double core = v.alternate ? 16 : 24;
    fillEllipse(painter, QRectF(50 - core / 2, 50 - core / 2, core, core), tone.primary());
    if (v.alternate) strokeEllipse(painter, QRectF(35, 35, 30, 30), tone.mid(), 3);
    const int satellites = 2 + v.step;
    for (int index = 0; index < satellites; ++index) {
        // Satellites sit on the ring's own radius of 26, starting at the top; five of them are 72
        // degrees apart.
        const QPointF at = polar(center, 26, -90 + 360.0 * index / satellites);
        fillEllipse(painter, QRectF(at.x() - 5.5, at.y() - 5.5, 11, 11), index == 0 ? tone.accent() : tone.mid());
    }
}

// Signal arcs from a dot in the lower left (alternate: centred, arcs both ways).
void signal(QPainter& painter, const ZarnEmblemTone& tone, Variant v) {
    const int arcs = 1 + v.step;
    // The spacing shrinks as arcs are added so that the radius stays below 44: one arc has radius
    // 32, four have 16, 24, 32 and 40.
    const double step = 36.0 / (arcs + 0.5);
    const QPointF origin = v.alternate ? QPointF(50, 62) : QPointF(30, 70);
    fillEllipse(painter, QRectF(origin.x() - 6, origin.y() - 6, 12, 12), tone.primary());
    for (int index = 1; index <= arcs; ++index) {
        const double radius = 8 + step * index;
        const QRectF box(origin.x() - radius, origin.y() - radius, 2 * radius, 2 * radius);
        QPainterPath arc;
        // Path angles run counter-clockwise from the right, so 0 to 90 is the upper right quarter
        // and 45 to 135 opens upwards. Without the move, arcTo would draw a line from the path's
        // origin to the arc.
        arc.arcMoveTo(box, v.alternate ? 45 : 0);
        arc.arcTo(box, v.alternate ? 45 : 0, 90);
        stroke(painter, arc, index == arcs ? tone.mid() : tone.primary(), 5);
    }
}

// A grid of cells, one lit.
void grid(QPainter& painter, const ZarnEmblemTone& tone, Variant v) {
    const int cells = v.alternate ? 3 : 2;
    const double span = 52, gap = 5;
    // The cells and gaps together fill 52 units: two cells are 23.5 wide each, three are 14.
    const double cell = (span - gap * (cells - 1)) / cells;
    const int lit = v.step % (cells * cells);
    for (int row = 0; row < cells; ++row) {
        for (int column = 0; column < cells; ++column) {
            const QRectF rect(24 + column * (cell + gap), 24 + row * (cell + gap), cell, cell);
            const int index = row * cells + column;
            // The lit index equals the step, so it takes a place that would have been primary. The
            // parity gives a checkerboard with three columns but vertical stripes with two.
            const ZarnFlatPaint paint = index == lit ? tone.accent() : (index + v.step) % 2 ? tone.mid() : tone.primary();
            fill(painter, roundedRect(rect, cells == 2 ? 6 : 3.5), paint);
        }
    }
}

// Stacked chevrons pointing up (alternate: right).
void chevrons(QPainter& painter, const ZarnEmblemTone& tone, Variant v) {
    const int count = 1 + v.step;
    painter.save();
    // Turns the canvas a quarter clockwise about its centre, so the chevrons drawn pointing up
    // below end up pointing right.
    if (v.alternate) {
        painter.translate(50, 50);
        painter.rotate(90);
        painter.translate(-50, -50);
    }
    for (int index = 0; index < count; ++index) {
        // A single chevron is centred, which also avoids dividing by zero; more are spread from 34
        // to 66, so three lie at 34, 50 and 66.
        const double y = count == 1 ? 50 : 34 + index * (32.0 / (count - 1));
        QPainterPath chevron(QPointF(28, y + 11));
        chevron.lineTo(50, y - 7);
        chevron.lineTo(72, y + 11);
        stroke(painter, chevron, index == 0 ? tone.primary() : tone.mid(), count > 3 ? 5 : 7);
    }
    painter.restore();
}

// A gem with a cut facet.
void gem(QPainter& painter, const ZarnEmblemTone& tone, Variant v) {
    const int corners = 4 + v.step;
    fill(painter, regularPolygon({50, 50}, 31, corners, -90), tone.primary());
    if (v.alternate) fillEllipse(painter, QRectF(39, 39, 22, 22), tone.cutout(0.7));
    else fill(painter, regularPolygon({50, 50}, 14, corners, -90 + 180.0 / corners), tone.cutout(0.7));
}

// A star burst.
void burst(QPainter& painter, const ZarnEmblemTone& tone, Variant v) {
    const int points = 4 + v.step;
    fill(painter, star({50, 50}, 32, v.alternate ? 20 : 13, points, -90), tone.primary());
    fillEllipse(painter, QRectF(44, 44, 12, 12), tone.onPrimaryAccent());
}

// Offset cards.
void cards(QPainter& painter, const ZarnEmblemTone& tone, Variant v) {
    const int layers = 2 + v.step % 2;
    const double shift = 7;
    // Keeps the stack's middle at x = 53: two layers start at 29.5 and span 47 units, three start
    // at 26 and span 54.
    const double base = 26 + (3 - layers) * shift / 2;
    // The rearmost card comes first, so that the primary card, layer 0, ends up on top and lowest
    // on the canvas.
    for (int layer = layers - 1; layer >= 0; --layer) {
        const QRectF rect(base + layer * shift, 22 + (layers - 1 - layer) * shift, 40, 44);
        fill(painter, roundedRect(rect, v.alternate ? 12 : 6), layer == 0 ? tone.primary() : layer == 1 ? tone.mid() : tone.soft());
    }
    const QRectF front(base, 22 + (layers - 1) * shift, 40, 44);
    QPainterPath mark(QPointF(front.left() + 9, front.center().y()));
    // Steps 0 and 2 have the same number of layers, as do 1 and 3; the mark's length, 22 or 11
    // units, tells them apart.
    mark.lineTo(front.right() - (v.step >= 2 ? 20 : 9), front.center().y());
    stroke(painter, mark, tone.cutout(0.8), 4);
}

// A wave with a marker.
void wave(QPainter& painter, const ZarnEmblemTone& tone, Variant v) {
    const int humps = 1 + v.step;
    const double amplitude = v.alternate ? 12 : 20;
    QPainterPath path(QPointF(22, 52));
    const double step = 56.0 / humps;
    for (int hump = 0; hump < humps; ++hump) {
        const double x = 22 + hump * step;
        // Each piece holds a crest and a trough. It leaves and arrives with the same slope, so
        // neighbouring pieces join without a kink.
        path.cubicTo(x + step * 0.3, 52 - amplitude, x + step * 0.7, 52 + amplitude, x + step, 52);
    }
    stroke(painter, path, tone.primary(), 6.5);
    fillEllipse(painter, QRectF(44.5, 22, 11, 11), tone.accent());
}

// A hexagon nut.
void hexNut(QPainter& painter, const ZarnEmblemTone& tone, Variant v) {
    fill(painter, regularPolygon({50, 50}, 32, 6, v.alternate ? 0 : 30), tone.primary());
    // The hole is 14 to 26 units wide, which stays inside the nut, whose sides are about 27.7 from
    // the centre.
    const double hole = 14 + v.step * 4;
    fillEllipse(painter, QRectF(50 - hole / 2, 50 - hole / 2, hole, hole), tone.cutout(0.9));
}

// A gauge with a needle.
void gauge(QPainter& painter, const ZarnEmblemTone& tone, Variant v) {
    const QRectF dialBox(22, 26, 56, 56);
    QPainterPath dial;
    dial.arcMoveTo(dialBox, 200);
    // A negative sweep runs clockwise, from the lower left over the top to the lower right.
    dial.arcTo(dialBox, 200, -220);
    stroke(painter, dial, tone.stroke(), 7);
    QPainterPath lit;
    lit.arcMoveTo(dialBox, 200);
    // Lights 50, 95, 140 or 185 of the dial's 220 degrees, so it never runs past the end.
    lit.arcTo(dialBox, 200, -(50.0 + v.step * 45));
    stroke(painter, lit, v.alternate ? tone.accent() : tone.primary(), 7);
    painter.save();
    // The needle is drawn upright around the dial's centre and then turned clockwise from up, from
    // -80 to 55 degrees; its foot reaches 2 units past the pivot and the hub drawn last hides it.
    painter.translate(50, 54);
    painter.rotate(-80 + v.step * 45);
    fill(painter, roundedRect(QRectF(-2.2, -24, 4.4, 26), 2.2), v.alternate ? tone.primary() : tone.accent());
    painter.restore();
    fillEllipse(painter, QRectF(44, 48, 12, 12), tone.primary());
}

// A speech bubble with dots.
void bubble(QPainter& painter, const ZarnEmblemTone& tone, Variant v) {
    QPainterPath body = roundedRect(QRectF(22, 24, 56, 42), v.alternate ? 21 : 12);
    const double tailX = v.alternate ? 60 : 34;
    QPainterPath tail(QPointF(tailX, 62));
    tail.lineTo(tailX + (v.alternate ? 6 : -4), 77);
    tail.lineTo(tailX + 14, 64);
    tail.closeSubpath();
    // Uniting the two gives one outline, so the translucent white-glass paint is laid only once
    // where the tail overlaps the body.
    fill(painter, body.united(tail), tone.primary());
    const int dots = 1 + v.step;
    for (int dot = 0; dot < dots; ++dot) {
        // Centres the row on x = 50 with dots 12 apart; four lie at 32, 44, 56 and 68.
        const double x = 50 - (dots - 1) * 6 + dot * 12;
        fillEllipse(painter, QRectF(x - 4, 41, 8, 8), tone.cutout(0.9));
    }
}

// A small network of nodes.
void network(QPainter& painter, const ZarnEmblemTone& tone, Variant v) {
    const int nodes = 3 + v.step;
    // Six is the most that step 3 asks for; a larger step range needs a larger array.
    QPointF points[6];
    for (int index = 0; index < nodes; ++index) points[index] = polar({50, 50}, 25, -90 + 360.0 * index / nodes);
    for (int index = 0; index < nodes; ++index) {
        QPainterPath link(points[index]);
        // The remainder leads the last node back to the first and closes the loop; the alternate
        // style links each node to the hub instead.
        link.lineTo(v.alternate ? QPointF(50, 50) : points[(index + 1) % nodes]);
        stroke(painter, link, tone.stroke(), 3.2);
    }
    if (v.alternate) fillEllipse(painter, QRectF(42, 42, 16, 16), tone.accent());
    for (int index = 0; index < nodes; ++index) {
        fillEllipse(painter, QRectF(points[index].x() - 7, points[index].y() - 7, 14, 14), tone.primary());
    }
}

using Motif = void (*)(QPainter&, const ZarnEmblemTone&, Variant);
// The order is part of the result: inserting, removing or moving an entry changes which picture a
// position gets.
constexpr Motif motifs[] = {listTile, orbit, signal, grid, chevrons, gem, burst, cards, wave, hexNut, gauge, bubble, network};
constexpr std::size_t motifCount = std::size(motifs);

} // namespace

void draw(std::size_t position, QPainter& painter, const ZarnEmblemTone& tone) {
    // Position 30 is variant 2 of motif 4, chevrons at step 2. Positions 0 to 90 cover the seven
    // variants; from 104 on, variant 8 and up repeat earlier pictures.
    const int variant = int(position / motifCount);
    motifs[position % motifCount](painter, tone, Variant{variant % 4, variant >= 4});
}

} // namespace ZarnEmblemFamily
