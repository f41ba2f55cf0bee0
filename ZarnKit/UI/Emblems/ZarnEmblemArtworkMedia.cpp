/*
 * Draws the emblems for one range of table positions. Rows outside the range are ignored; one
 * identity has its own waveform drawing, and the rest go to the shared family.
 */
#include <QPainter>

#include "ZarnKit/UI/Emblems/ZarnEmblemArtwork.hpp"

namespace ZarnEmblemArtworkMedia {

namespace {

using namespace ZarnEmblemCanvas;

// The studio's own emblem: seven bars of a waveform under a playhead.
void sorvik(QPainter& painter, const ZarnEmblemTone& tone) {
    struct Bar {
        double centerX;
        double height;
        bool solid;
    };
    constexpr Bar bars[] = {{24, 18, false}, {32.5, 32, true}, {41, 46, true}, {49.5, 38, false},
                            {58, 50, true},  {66.5, 28, false}, {75, 16, false}};
    for (const Bar& bar : bars) {
        // Bars are centred on y 50, so a height of 50 spans 25 to 75.
        fill(painter, roundedRect(QRectF(bar.centerX - 2.6, 50 - bar.height / 2, 5.2, bar.height), 2.6),
             bar.solid ? tone.primary() : tone.mid());
    }
    // Drawn last to lie over the bar at 49.5; it runs from 21 to 79, past the tallest bar.
    fill(painter, roundedRect(QRectF(48.1, 21, 2.8, 58), 1.4), tone.isWhiteGlass ? tone.primary() : tone.accent());
}

} // namespace

void draw(ZarnAppIdentity app, QPainter& painter, const ZarnEmblemTone& tone) {
    const std::size_t position = app.position();
    if (position < firstPosition || position > lastPosition) return;
    if (app == ZarnAppIdentity::sorvik) sorvik(painter, tone);
    else ZarnEmblemFamily::draw(position, painter, tone);
}

} // namespace ZarnEmblemArtworkMedia
