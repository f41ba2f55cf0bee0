/*
 * Draws the emblems from the table's first row up to its last position. Three rows have their own
 * drawings, laid over a shared frame or sheet, and the others go to the family. The result tells
 * the caller whether the row belonged here.
 */
#include <QPainter>

#include "ZarnKit/UI/Emblems/ZarnEmblemArtwork.hpp"

namespace ZarnEmblemArtworkProductivity {

namespace {

using namespace ZarnEmblemCanvas;

constexpr std::size_t lastPosition = 34;

void presenter(QPainter& painter, const ZarnEmblemTone& tone) {
    ZarnFlatDraw::displayFrame(painter, tone);
    QPainterPath play(QPointF(45, 36));
    play.lineTo(58, 44.5);
    play.lineTo(45, 53);
    play.closeSubpath();
    fill(painter, play, tone.accent());
}

void dashboard(QPainter& painter, const ZarnEmblemTone& tone) {
    ZarnFlatDraw::displayFrame(painter, tone);
    for (int bar = 0; bar < 3; ++bar) {
        // Heights are 8, 14 and 20, and subtracting them from 56 keeps a common base.
        const double height = 8 + bar * 6;
        fill(painter, roundedRect(QRectF(35 + bar * 11, 56 - height, 7, height), 2), bar == 2 ? tone.accent() : tone.mid());
    }
}

void notes(QPainter& painter, const ZarnEmblemTone& tone) {
    ZarnFlatDraw::foldedSheet(painter, tone);
    for (int line = 0; line < 3; ++line) {
        QPainterPath stroke(QPointF(36, 50 + line * 8));
        stroke.lineTo(line == 2 ? 54 : 64, 50 + line * 8);
        // The local path hides the function of the same name, so the call needs its namespace.
        ZarnEmblemCanvas::stroke(painter, stroke, tone.onPrimaryAccent(), 3.6);
    }
}

} // namespace

bool draw(ZarnAppIdentity app, QPainter& painter, const ZarnEmblemTone& tone) {
    const std::size_t position = app.position();
    if (position > lastPosition) return false;
    if (position == 3) presenter(painter, tone);
    else if (position == 20) dashboard(painter, tone);
    else if (position == 8) notes(painter, tone);
    else ZarnEmblemFamily::draw(position, painter, tone);
    return true;
}

} // namespace ZarnEmblemArtworkProductivity
