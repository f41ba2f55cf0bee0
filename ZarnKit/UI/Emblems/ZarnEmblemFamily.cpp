#include <QPainter>

#include <cmath>
#include <numbers>

#include "ZarnKit/UI/Emblems/ZarnEmblemArtwork.hpp"

namespace ZarnEmblemFamily {

namespace {

using namespace ZarnEmblemCanvas;

constexpr double pi = std::numbers::pi;

QPointF polar(QPointF center, double radius, double degrees) {
    const double angle = degrees * pi / 180.0;
    return {center.x() + radius * std::cos(angle), center.y() + radius * std::sin(angle)};
}

QPainterPath regularPolygon(QPointF center, double radius, int corners, double rotation) {
    QPainterPath path(polar(center, radius, rotation));
    for (int corner = 1; corner < corners; ++corner) path.lineTo(polar(center, radius, rotation + 360.0 * corner / corners));
    path.closeSubpath();
    return path;
}

QPainterPath star(QPointF center, double outer, double inner, int points, double rotation) {
    QPainterPath path(polar(center, outer, rotation));
    for (int index = 1; index < points * 2; ++index) {
        path.lineTo(polar(center, index % 2 ? inner : outer, rotation + 180.0 * index / points));
    }
    path.closeSubpath();
    return path;
}

// List rows cut into a tile.
void listTile(QPainter& painter, const ZarnEmblemTone& tone, int variant) {
    const double inset = 22 + variant % 3;
    fill(painter, roundedRect(QRectF(inset, inset, 100 - 2 * inset, 100 - 2 * inset), 10 + variant), tone.primary());
    const int rows = 2 + variant % 3;
    for (int row = 0; row < rows; ++row) {
        const double y = 36 + row * (28.0 / std::max(1, rows - 1));
        QPainterPath line(QPointF(inset + 12, y));
        line.lineTo(100 - inset - 12 - (row % 2) * (8 + variant), y);
        stroke(painter, line, tone.cutout(0.9), 4.2);
    }
}

// A ring with satellites.
void orbit(QPainter& painter, const ZarnEmblemTone& tone, int variant) {
    const QPointF center(50, 50);
    strokeEllipse(painter, QRectF(24, 24, 52, 52), tone.stroke(), 3 + variant % 2);
    fillEllipse(painter, QRectF(38 - variant, 38 - variant, 24 + 2 * variant, 24 + 2 * variant), tone.primary());
    const int satellites = 2 + variant % 4;
    for (int index = 0; index < satellites; ++index) {
        const QPointF at = polar(center, 26, -90 + 360.0 * index / satellites + variant * 17);
        fillEllipse(painter, QRectF(at.x() - 5, at.y() - 5, 10, 10), index == 0 ? tone.accent() : tone.mid());
    }
}

// Signal arcs from a corner dot.
void signal(QPainter& painter, const ZarnEmblemTone& tone, int variant) {
    const QPointF origin(30 + variant, 70 - variant);
    fillEllipse(painter, QRectF(origin.x() - 6, origin.y() - 6, 12, 12), tone.primary());
    const int arcs = 2 + variant % 3;
    for (int index = 1; index <= arcs; ++index) {
        const double radius = 13.0 * index + variant % 2 * 2;
        QPainterPath arc;
        arc.arcMoveTo(QRectF(origin.x() - radius, origin.y() - radius, 2 * radius, 2 * radius), 0);
        arc.arcTo(QRectF(origin.x() - radius, origin.y() - radius, 2 * radius, 2 * radius), 0, 90);
        stroke(painter, arc, index == arcs ? tone.mid() : tone.primary(), 5.5);
    }
}

// A grid of cells, one lit.
void grid(QPainter& painter, const ZarnEmblemTone& tone, int variant) {
    const int cells = 2 + variant % 2;
    const double span = 50, gap = 5;
    const double cell = (span - gap * (cells - 1)) / cells;
    for (int row = 0; row < cells; ++row) {
        for (int column = 0; column < cells; ++column) {
            const QRectF rect(25 + column * (cell + gap), 25 + row * (cell + gap), cell, cell);
            const bool lit = (row * cells + column) == variant % (cells * cells);
            fill(painter, roundedRect(rect, 3 + variant % 3), lit ? tone.accent() : (row + column) % 2 ? tone.mid() : tone.primary());
        }
    }
}

// Stacked chevrons.
void chevrons(QPainter& painter, const ZarnEmblemTone& tone, int variant) {
    const int count = 2 + variant % 2;
    for (int index = 0; index < count; ++index) {
        const double y = 32 + index * (36.0 / std::max(1, count - 1)) - (count == 2 ? 0 : 0);
        QPainterPath chevron(QPointF(28, y + 10));
        chevron.lineTo(50, y - 6 + variant % 3);
        chevron.lineTo(72, y + 10);
        stroke(painter, chevron, index == 0 ? tone.primary() : tone.mid(), 7);
    }
}

// A gem with a cut facet.
void gem(QPainter& painter, const ZarnEmblemTone& tone, int variant) {
    const int corners = 4 + variant % 3;
    fill(painter, regularPolygon({50, 50}, 31, corners, -90), tone.primary());
    fill(painter, regularPolygon({50, 50}, 13 + variant, corners, -90 + 180.0 / corners), tone.cutout(0.7));
}

// A star burst.
void burst(QPainter& painter, const ZarnEmblemTone& tone, int variant) {
    const int points = 4 + variant % 4;
    fill(painter, star({50, 50}, 32, 13 + variant % 3, points, -90), tone.primary());
    fillEllipse(painter, QRectF(44, 44, 12, 12), tone.onPrimaryAccent());
}

// Offset cards.
void cards(QPainter& painter, const ZarnEmblemTone& tone, int variant) {
    const double shift = 7 + variant % 3;
    fill(painter, roundedRect(QRectF(26 + 2 * shift, 22, 40, 44), 7), tone.soft());
    fill(painter, roundedRect(QRectF(26 + shift, 22 + shift, 40, 44), 7), tone.mid());
    fill(painter, roundedRect(QRectF(26, 22 + 2 * shift, 40, 44), 7), tone.primary());
    QPainterPath mark(QPointF(34, 40 + 2 * shift));
    mark.lineTo(52 - variant % 2 * 6, 40 + 2 * shift);
    stroke(painter, mark, tone.cutout(0.8), 4);
}

// A wave with a marker.
void wave(QPainter& painter, const ZarnEmblemTone& tone, int variant) {
    const int humps = 2 + variant % 3;
    QPainterPath path(QPointF(22, 50));
    const double step = 56.0 / humps;
    for (int hump = 0; hump < humps; ++hump) {
        const double x = 22 + hump * step;
        path.cubicTo(x + step * 0.3, 50 - 20, x + step * 0.7, 50 + 20, x + step, 50);
    }
    stroke(painter, path, tone.primary(), 6.5);
    fillEllipse(painter, QRectF(22 + step * (variant % humps) + step / 2 - 5.5, 26, 11, 11), tone.accent());
}

// A hexagon nut.
void hexNut(QPainter& painter, const ZarnEmblemTone& tone, int variant) {
    fill(painter, regularPolygon({50, 50}, 32, 6, variant % 2 ? 0 : 30), tone.primary());
    fillEllipse(painter, QRectF(50 - 11 - variant, 50 - 11 - variant, 22 + 2 * variant, 22 + 2 * variant), tone.cutout(0.9));
}

// A gauge with a needle.
void gauge(QPainter& painter, const ZarnEmblemTone& tone, int variant) {
    QPainterPath dial;
    dial.arcMoveTo(QRectF(22, 26, 56, 56), 200);
    dial.arcTo(QRectF(22, 26, 56, 56), 200, -220);
    stroke(painter, dial, tone.stroke(), 7);
    QPainterPath lit;
    lit.arcMoveTo(QRectF(22, 26, 56, 56), 200);
    lit.arcTo(QRectF(22, 26, 56, 56), 200, -(60.0 + variant * 22));
    stroke(painter, lit, tone.primary(), 7);
    painter.save();
    painter.translate(50, 54);
    painter.rotate(-70 + variant * 24);
    fill(painter, roundedRect(QRectF(-2.2, -24, 4.4, 26), 2.2), tone.accent());
    painter.restore();
    fillEllipse(painter, QRectF(44, 48, 12, 12), tone.primary());
}

// A speech bubble with dots.
void bubble(QPainter& painter, const ZarnEmblemTone& tone, int variant) {
    QPainterPath body = roundedRect(QRectF(22, 24, 56, 42), 14);
    QPainterPath tail(QPointF(34 + variant * 3, 62));
    tail.lineTo(30 + variant * 3, 77);
    tail.lineTo(48 + variant * 3, 64);
    tail.closeSubpath();
    fill(painter, body.united(tail), tone.primary());
    const int dots = 2 + variant % 2;
    for (int dot = 0; dot < dots; ++dot) {
        const double x = 50 - (dots - 1) * 6.5 + dot * 13;
        fillEllipse(painter, QRectF(x - 4, 41, 8, 8), tone.cutout(0.9));
    }
}

// A small network of nodes.
void network(QPainter& painter, const ZarnEmblemTone& tone, int variant) {
    const int nodes = 3 + variant % 3;
    QPointF points[6];
    for (int index = 0; index < nodes; ++index) points[index] = polar({50, 50}, 25, -90 + 360.0 * index / nodes + variant * 9);
    for (int index = 0; index < nodes; ++index) {
        QPainterPath link(points[index]);
        link.lineTo(index % 2 ? QPointF(50, 50) : points[(index + 1) % nodes]);
        stroke(painter, link, tone.stroke(), 3.2);
    }
    fillEllipse(painter, QRectF(43, 43, 14, 14), tone.accent());
    for (int index = 0; index < nodes; ++index) {
        fillEllipse(painter, QRectF(points[index].x() - 7, points[index].y() - 7, 14, 14), tone.primary());
    }
}

using Motif = void (*)(QPainter&, const ZarnEmblemTone&, int);
constexpr Motif motifs[] = {listTile, orbit, signal, grid, chevrons, gem, burst, cards, wave, hexNut, gauge, bubble, network};
constexpr std::size_t motifCount = std::size(motifs);

} // namespace

void draw(std::size_t position, QPainter& painter, const ZarnEmblemTone& tone) {
    motifs[position % motifCount](painter, tone, int(position / motifCount));
}

} // namespace ZarnEmblemFamily
