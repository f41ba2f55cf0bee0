/*
 * Draws the emblems from position 52 to the table's end. Three rows put a mark of their own on a
 * common shield, which must be painted first, and the others use the family. False means the row
 * is out of range and nothing was drawn.
 */
#include <QPainter>

#include "ZarnKit/UI/Emblems/ZarnEmblemArtwork.hpp"

namespace ZarnEmblemArtworkSystemNet {

namespace {

using namespace ZarnEmblemCanvas;

constexpr std::size_t firstPosition = 52;

void guardian(QPainter& painter, const ZarnEmblemTone& tone) {
    ZarnFlatDraw::splitShield(painter, tone);
    QPainterPath check(QPointF(38, 48));
    check.lineTo(46, 56);
    check.lineTo(62, 39);
    stroke(painter, check, tone.onPrimaryAccent(), 5);
}

void vault(QPainter& painter, const ZarnEmblemTone& tone) {
    ZarnFlatDraw::splitShield(painter, tone);
    fillEllipse(painter, QRectF(43, 38, 14, 14), tone.cutout(0.9));
    fill(painter, roundedRect(QRectF(47.5, 48, 5, 14), 2), tone.cutout(0.9));
}

void firewall(QPainter& painter, const ZarnEmblemTone& tone) {
    ZarnFlatDraw::splitShield(painter, tone);
    for (int row = 0; row < 3; ++row) {
        // Each row moves both ends in by 2, so the lines span 34 to 66, 36 to 64 and 38 to 62,
        // narrowing downward.
        QPainterPath line(QPointF(34 + row * 2, 38 + row * 10));
        line.lineTo(66 - row * 2, 38 + row * 10);
        stroke(painter, line, tone.cutout(0.8), 3);
    }
}

} // namespace

bool draw(ZarnAppIdentity app, QPainter& painter, const ZarnEmblemTone& tone) {
    const std::size_t position = app.position();
    if (position < firstPosition || position >= ZarnAppIdentity::count) return false;
    if (position == 60) guardian(painter, tone);
    else if (position == 70) vault(painter, tone);
    else if (position == 80) firewall(painter, tone);
    else ZarnEmblemFamily::draw(position, painter, tone);
    return true;
}

} // namespace ZarnEmblemArtworkSystemNet
