/*
 * Builds a set of symbols as QPainterPath outlines and passes each one, under its name, to the
 * caller's callback. Registering computes no geometry; a lambda builds its path when it is called.
 * Coordinates are laid out around the centre (12, 12), with y growing downward. Shapes are joined
 * with united and opened with subtracted, so the order of those steps decides what stays visible
 * where parts overlap. The drawings share constants and helpers but no mutable state.
 */
#include "ZarnKit/UI/Drawing/ZarnSymbolsBuiltIn.hpp"

#include <QTransform>

#include <cmath>
#include <numbers>

#include "ZarnKit/UI/Drawing/ZarnSymbolDrawing.hpp"

namespace {

using namespace ZarnSymbolDrawing;
using P = QPointF;

// Common stroke width for main outlines; drawings with finer parts pass their own smaller numbers
// instead.
constexpr double weight = 1.8;

// The inset is the wall thickness left around the central hole. It must stay below 6, half the
// body's side, or the hole has no area.
QPainterPath chip(double inset) {
    QPainterPath body = roundedRect(QRectF(6, 6, 12, 12), 2.2);
    QPainterPath pins;
    for (double at : {9.0, 12.0, 15.0}) {
        pins = pins.united(line(P(at, 2.5), P(at, 5.5), 1.5)).united(line(P(at, 18.5), P(at, 21.5), 1.5));
        pins = pins.united(line(P(2.5, at), P(5.5, at), 1.5)).united(line(P(18.5, at), P(21.5, at), 1.5));
    }
    return body.united(pins).subtracted(roundedRect(QRectF(6 + inset, 6 + inset, 12 - 2 * inset, 12 - 2 * inset), 1));
}

// The same dial serves the outlined and the filled symbol, so a change to the ticks or the pointer
// affects both.
QPainterPath dial(bool filled) {
    QPainterPath knob = filled ? circle(P(12, 12), 6.2) : ring(P(12, 12), 6.2, weight);
    QPainterPath ticks;
    for (int tick = 0; tick < 7; ++tick) {
        // Seven ticks 45 degrees apart run from 135 to 405 degrees, a 270-degree sweep. With y
        // downward, that leaves the gap at the bottom, at 90 degrees.
        const double angle = (135 + tick * 45) * std::numbers::pi / 180;
        ticks = ticks.united(line(P(12 + 8.6 * std::cos(angle), 12 + 8.6 * std::sin(angle)),
                                  P(12 + 10.2 * std::cos(angle), 12 + 10.2 * std::sin(angle)), 1.5));
    }
    // Points up and to the right at 315 degrees, in line with the tick at index 4 (135 + 4 * 45).
    QPainterPath pointer = line(P(12, 12), P(15.4, 8.6), 2.0);
    // A pointer united with a solid knob would vanish into it, so the filled form cuts the
    // pointer's stroked outline out instead. The ticks start at 8.6, outside the knob's radius of
    // 6.2, and are added after the cut.
    return (filled ? knob.subtracted(stroke(pointer, 1.4)) : knob.united(pointer)).united(ticks);
}

} // namespace

// Calls the callback once per symbol, synchronously. The lambdas capture nothing, so they stay
// valid after this function returns and give the same path on each call.
void zarnAddBuiltInMoreSymbols(const std::function<void(const char*, ZarnSymbols::Drawing)>& add) {
    // An inset of 3.4 leaves a hole from 9.4 to 14.6 (side 12 - 6.8 = 5.2). The inner square spans
    // 9.8 to 14.2, so a gap of 0.4 separates it from the wall.
    add("cpu", [] { return chip(3.4).united(roundedRect(QRectF(9.8, 9.8, 4.4, 4.4), 0.8)); });
    add("memorychip", [] {
        // The stroke reaches 0.9 beyond the rectangle on each side, giving outer edges of 3 to 21
        // by 7 to 16. Those match the solid board of the filled variant, so keep the two in step.
        QPainterPath board = stroke(roundedRect(QRectF(3.9, 7.9, 16.2, 7.2), 1.4), 1.8);
        for (double x : {6.0, 9.0, 12.0, 15.0, 18.0}) board = board.united(line(P(x, 16.5), P(x, 19), 1.4));
        return board;
    });
    add("memorychip.fill", [] {
        QPainterPath board = roundedRect(QRectF(3, 7, 18, 9), 1.6);
        // Each window is 2.4 wide and centred on x. The centres are 3.5 apart, which leaves 1.1 of
        // solid board between neighbours.
        for (double x : {7.0, 10.5, 14.0, 17.5}) board = board.subtracted(roundedRect(QRectF(x - 1.2, 9.8, 2.4, 3.4), 0.5));
        for (double x : {6.0, 9.0, 12.0, 15.0, 18.0}) board = board.united(line(P(x, 16.5), P(x, 19), 1.4));
        return board;
    });
    add("externaldrive.badge.timemachine", [] {
        QPainterPath drive = stroke(roundedRect(QRectF(2.5, 6, 14, 9), 2), weight).united(circle(P(13.2, 10.5), 1.1));
        const QPainterPath clock = ring(P(17, 16.5), 4.4, 1.6).united(polyline({P(17, 14), P(17, 16.7), P(18.8, 17.8)}, 1.3));
        // Clears a disc wider than the clock before adding the clock. In the other order the cut
        // would erase the clock as well.
        return drive.subtracted(circle(P(17, 16.5), 6.4)).united(clock);
    });
    add("doc.on.clipboard", [] {
        QPainterPath board = stroke(roundedRect(QRectF(4, 4, 16, 18), 2.4), 1.7);
        // The board is cut around the clip first, then the same clip shape is added back. Both
        // rectangles must change together, or the gap around the clip becomes uneven.
        return cutOut(board, roundedRect(QRectF(8, 2, 8, 4.4), 1.4), 1.2)
            .united(roundedRect(QRectF(8, 2, 8, 4.4), 1.4))
            .united(line(P(8, 12), P(16, 12), 1.5))
            .united(line(P(8, 16), P(13.5, 16), 1.5));
    });
    add("doc.text.magnifyingglass", [] {
        QPainterPath page = stroke(roundedRect(QRectF(4, 2.5, 12.5, 18), 2.2), 1.7);
        page = page.united(line(P(7.2, 7.4), P(13.2, 7.4), 1.5)).united(line(P(7.2, 10.8), P(11.2, 10.8), 1.5));
        // The page is cut back before the lens goes in, so the text lines do not run through the
        // glass. The handle starts about 3.8 from the lens centre along the diagonal, just past
        // the ring's radius of 3.6.
        return cutOut(page, circle(P(16, 16), 4.6), 1.2)
            .united(ring(P(16, 16), 3.6, 1.7))
            .united(line(P(18.7, 18.7), P(21.6, 21.6), 2));
    });
    add("sun.max.fill", [] {
        QPainterPath sun = circle(P(12, 12), 4.6);
        // Eight rays at 45-degree steps run from 7.2 to 10 units from the centre, clear of the
        // disc of radius 4.6. Ray 2, for example, goes from (12, 19.2) to (12, 22).
        for (int ray = 0; ray < 8; ++ray) {
            const double angle = ray * std::numbers::pi / 4;
            sun = sun.united(line(P(12 + 7.2 * std::cos(angle), 12 + 7.2 * std::sin(angle)),
                                  P(12 + 10 * std::cos(angle), 12 + 10 * std::sin(angle)), 2.0));
        }
        return sun;
    });
    add("thermometer.medium", [] {
        // The corner radius of 2.5 is half the tube's width of 5, so the ends are full half
        // circles. The lower end, at 15.5, disappears into the bulb, whose top is at 13.3.
        const QPainterPath tube = stroke(roundedRect(QRectF(9.5, 2.5, 5, 13), 2.5), 1.6);
        const QPainterPath bulb = circle(P(12, 17.5), 4.2);
        return tube.united(bulb).united(line(P(12, 9), P(12, 16), 2.2))
            .united(line(P(16.5, 6), P(19, 6), 1.4)).united(line(P(16.5, 9.5), P(19, 9.5), 1.4));
    });
    add("tag.fill", [] {
        QPainterPath tag = polygon({P(3, 4.5), P(12.5, 4.5), P(21, 13), P(13, 21), P(3, 11.5)});
        return tag.subtracted(circle(P(7.6, 9), 1.8));
    });
    add("leaf.fill", [] {
        QPainterPath leaf;
        leaf.moveTo(4, 20);
        leaf.cubicTo(3, 10, 9, 3.5, 20.5, 3.5);
        // Ends on the starting point (4, 20), which closes the outline without a closing line.
        leaf.cubicTo(21, 14, 15, 20.5, 4, 20);
        return leaf.subtracted(line(P(5.5, 18.5), P(15.5, 8.5), 1.3));
    });
    add("flame.fill", [] {
        QPainterPath flame;
        flame.moveTo(12, 2);
        flame.cubicTo(14, 6.5, 19.5, 9, 19.5, 14.5);
        flame.cubicTo(19.5, 19, 16, 22, 12, 22);
        flame.cubicTo(8, 22, 4.5, 19, 4.5, 14.5);
        flame.cubicTo(4.5, 11, 7, 9.2, 8.2, 7.2);
        flame.cubicTo(8.8, 9.2, 9.6, 10.2, 10.6, 10.6);
        // Returns to the tip at (12, 2) to close the outline. The two curves before it form the
        // notch on the left side.
        flame.cubicTo(10.4, 7.4, 11, 4.4, 12, 2);
        QPainterPath core;
        core.moveTo(12, 13);
        core.cubicTo(13.6, 15, 15, 16.2, 15, 18);
        core.cubicTo(15, 19.8, 13.6, 20.8, 12, 20.8);
        core.cubicTo(10.4, 20.8, 9, 19.8, 9, 18);
        core.cubicTo(9, 16.2, 10.6, 15, 12, 13);
        // The core ends at y 20.8 and the flame at 22, so a rim of solid flame remains beneath the
        // opening.
        return flame.subtracted(core);
    });
    add("music.note.list", [] {
        // The third line stops at x 9 rather than 13 to leave room for the note head, whose left
        // edge is at 16 - 2.8 = 13.2.
        return line(P(3, 5), P(13, 5), 1.8).united(line(P(3, 10), P(13, 10), 1.8)).united(line(P(3, 15), P(9, 15), 1.8))
            .united(line(P(18.5, 4), P(18.5, 17), 1.8)).united(line(P(18.5, 4), P(21.5, 5.5), 1.8))
            .united(circle(P(16, 17.5), 2.8));
    });
    add("list.bullet.rectangle", [] {
        QPainterPath frame = stroke(roundedRect(QRectF(2.5, 4, 19, 16), 2.6), weight);
        for (double y : {8.5, 12.0, 15.5}) frame = frame.united(circle(P(7, y), 1.1)).united(line(P(10, y), P(17.5, y), 1.5));
        return frame;
    });
    add("checklist.checked", [] {
        QPainterPath list;
        for (double y : {6.0, 12.0, 18.0}) {
            // The tick reaches 1.8 above and below its row's centre. Rows are 6 apart, so
            // neighbouring ticks stay separate.
            list = list.united(polyline({P(3, y), P(4.8, y + 1.8), P(8, y - 1.8)}, 1.6)).united(line(P(11, y), P(21, y), 1.8));
        }
        return list;
    });
    add("chart.bar.xaxis", [] {
        // Each bar's top and height add up to 18.5 (12 + 6.5, 5 + 13.5, 9 + 9.5), which keeps a
        // common base above the axis. Changing a height means moving the top by the same amount.
        return line(P(3, 20.5), P(21, 20.5), 1.8)
            .united(roundedRect(QRectF(5, 12, 3.4, 6.5), 1))
            .united(roundedRect(QRectF(10.3, 5, 3.4, 13.5), 1))
            .united(roundedRect(QRectF(15.6, 9, 3.4, 9.5), 1));
    });
    add("dial.high", [] { return dial(false); });
    add("dial.high.fill", [] { return dial(true); });
    add("delete.left", [] {
        QPainterPath key = polygon({P(8, 5), P(21, 5), P(21, 19), P(8, 19), P(2.5, 12)});
        key = stroke(key, weight);
        return key.united(line(P(11.5, 9), P(17, 15), 1.7)).united(line(P(17, 9), P(11.5, 15), 1.7));
    });
    add("arrow.right.to.line", [] {
        return line(P(3, 12), P(14.5, 12), weight).united(arrowHead(P(17, 12), 0, 4.2)).united(line(P(20.5, 5), P(20.5, 19), weight));
    });
    add("arrow.left.to.line", [] {
        // The mirror image of the right-hand arrow about x 12: each x becomes 24 - x, so 14.5
        // turns into 9.5, and the head turns by 180 degrees.
        return line(P(21, 12), P(9.5, 12), weight).united(arrowHead(P(7, 12), 180, 4.2)).united(line(P(3.5, 5), P(3.5, 19), weight));
    });
    add("align.horizontal.left", [] {
        return line(P(3.5, 3), P(3.5, 21), weight)
            .united(roundedRect(QRectF(6.5, 5.5, 14, 5), 1.4))
            .united(roundedRect(QRectF(6.5, 13.5, 9, 5), 1.4));
    });
    add("transform.scale.x", [] {
        return stroke(roundedRect(QRectF(7, 7, 10, 10), 1.5), 1.5)
            .united(line(P(1.5, 12), P(5, 12), 1.5)).united(arrowHead(P(1.2, 12), 180, 2.6))
            .united(line(P(19, 12), P(22.5, 12), 1.5)).united(arrowHead(P(22.8, 12), 0, 2.6));
    });
    // The horizontal version with x and y swapped. Head angles follow the downward y axis, so -90
    // points up and 90 points down.
    add("transform.scale.y", [] {
        return stroke(roundedRect(QRectF(7, 7, 10, 10), 1.5), 1.5)
            .united(line(P(12, 1.5), P(12, 5), 1.5)).united(arrowHead(P(12, 1.2), -90, 2.6))
            .united(line(P(12, 19), P(12, 22.5), 1.5)).united(arrowHead(P(12, 22.8), 90, 2.6));
    });
    add("repeat", [] {
        QPainterPath top(P(4, 12));
        top.lineTo(P(4, 9));
        top.cubicTo(P(4, 7.5), P(5, 6.5), P(6.5, 6.5));
        top.lineTo(P(17, 6.5));
        // The lower path is the upper one turned half a circle about (12, 12), so (4, 9) becomes
        // (20, 15). Both paths are open and must be stroked before they are united, because a fill
        // would close them into solid areas.
        QPainterPath bottom(P(20, 12));
        bottom.lineTo(P(20, 15));
        bottom.cubicTo(P(20, 16.5), P(19, 17.5), P(17.5, 17.5));
        bottom.lineTo(P(7, 17.5));
        return stroke(top, weight).united(arrowHead(P(20.5, 6.5), 0, 3.6)).united(stroke(bottom, weight))
            .united(arrowHead(P(3.5, 17.5), 180, 3.6));
    });
    add("photo.on.rectangle.angled", [] {
        QPainterPath back = stroke(roundedRect(QRectF(2.5, 3, 15, 12), 2), 1.5);
        QPainterPath front = roundedRect(QRectF(6.5, 8, 15, 12.5), 2);
        QPainterPath picture = polygon({P(8.5, 18.5), P(13, 13.5), P(16, 16.5), P(17.5, 15), P(20, 18.5)})
                                   .united(circle(P(17.2, 11.4), 1.4));
        // The solid front shape serves as a mask that removes the hidden part of the back frame.
        // Only its outline is then drawn, leaving the inside free for the picture.
        return back.subtracted(front).united(stroke(front, 1.6)).united(picture);
    });
    add("qrcode", [] {
        QPainterPath code;
        for (const P corner : {P(3, 3), P(14, 3), P(3, 14)}) {
            // The stroke of 1.8 around a 5.2 square set in by 0.9 gives an outer side of exactly
            // 7. Its inner edge is at 1.8, so the centre block, which starts at 2.4, keeps a gap
            // of 0.6.
            code = code.united(stroke(roundedRect(QRectF(corner.x() + 0.9, corner.y() + 0.9, 5.2, 5.2), 0.8), 1.8));
            code = code.united(roundedRect(QRectF(corner.x() + 2.4, corner.y() + 2.4, 2.2, 2.2), 0.3));
        }
        for (const P cell : {P(14, 14), P(18, 14), P(16, 16.5), P(14, 19), P(18.5, 19)})
            code = code.united(roundedRect(QRectF(cell.x(), cell.y(), 2.4, 2.4), 0.3));
        return code;
    });
    add("safari", [] {
        // The pivot hole is subtracted last so that it goes through the needle.
        return ring(P(12, 12), 9.3, 1.7)
            .united(polygon({P(16.8, 7.2), P(13.4, 13.4), P(7.2, 16.8), P(10.6, 10.6)}))
            .subtracted(circle(P(12, 12), 1.1));
    });
    add("brain.head.profile", [] {
        QPainterPath head(P(8, 21.5));
        head.lineTo(P(8, 17.5));
        head.cubicTo(P(4.5, 15.5), P(3.5, 12), P(4, 9));
        head.cubicTo(P(5, 4.5), P(9, 2.5), P(13, 2.5));
        head.cubicTo(P(17.5, 2.5), P(20.5, 6), P(20, 10));
        head.lineTo(P(21.5, 13.5));
        head.lineTo(P(19.5, 14));
        head.lineTo(P(19.5, 17));
        head.cubicTo(P(19.5, 18), P(18.5, 18.5), P(17.5, 18.5));
        head.lineTo(P(15.5, 18.5));
        head.lineTo(P(15.5, 21.5));
        QPainterPath folds(P(9, 9));
        folds.cubicTo(P(9, 6.5), P(12, 6), P(13, 7.5));
        folds.cubicTo(P(15.5, 6.5), P(17, 9), P(15.5, 10.5));
        QPainterPath stem(P(12, 8));
        stem.lineTo(P(12, 12.5));
        // The head path is left open between (15.5, 21.5) and (8, 21.5), so stroking it leaves the
        // neck without a bottom edge.
        return stroke(head, weight).united(stroke(folds, 1.4)).united(stroke(stem, 1.4));
    });
    add("stethoscope", [] {
        QPainterPath tube(P(6, 3));
        tube.lineTo(P(6, 9));
        tube.cubicTo(P(6, 13), P(12, 13), P(12, 9));
        tube.lineTo(P(12, 3));
        // Starts where the tube's curve is lowest: halfway along, its y is (9 + 3 * 13 + 3 * 13 +
        // 9) / 8 = 12, and its x is 9. Moving the curve means moving this point too.
        QPainterPath lead(P(9, 12));
        lead.lineTo(P(9, 16));
        lead.cubicTo(P(9, 21), P(18, 21), P(18, 16));
        lead.lineTo(P(18, 14.5));
        return stroke(tube, weight).united(stroke(lead, weight)).united(ring(P(18, 12), 2.4, 1.7));
    });
    add("paperplane.fill", [] {
        QPainterPath plane = polygon({P(2.5, 11), P(21.5, 3), P(14, 21.5), P(11, 13.5)});
        // Uniting the shape with its own stroke grows it by 0.6 all round. The fold is cut
        // afterwards, from the inner corner to the nose.
        plane = stroke(plane, 1.2).united(plane);
        return plane.subtracted(line(P(11, 13.5), P(21.5, 3), 1.2));
    });
    add("rectangle.stack.badge.plus", [] {
        QPainterPath stack = stroke(roundedRect(QRectF(3, 8, 15, 11), 2), weight)
                                 .united(line(P(5, 5.2), P(16, 5.2), 1.5))
                                 .united(line(P(7, 2.6), P(14, 2.6), 1.3));
        // The disc is cleared before the plus goes in, so the plus stands in open space instead of
        // merging with the stack.
        return stack.subtracted(circle(P(18.5, 18.5), 5.6)).united(plusSign(P(18.5, 18.5), 3.2, 1.8));
    });
    add("plus.square.on.square", [] {
        const QPainterPath back = stroke(roundedRect(QRectF(2.5, 2.5, 13, 13), 2.2), 1.6);
        const QPainterPath front = roundedRect(QRectF(8.5, 8.5, 13, 13), 2.2);
        // The cleared square spans 7 to 23 and the front one 8.5 to 21.5, which leaves a gap of
        // 1.5 on the sides facing the back frame. The plus is an opening in the solid front.
        return back.subtracted(roundedRect(QRectF(7, 7, 16, 16), 3)).united(front.subtracted(plusSign(P(15, 15), 3.4, 1.8)));
    });
    add("rectangle.inset.topright.filled", [] {
        return stroke(roundedRect(QRectF(2.5, 4.5, 19, 15), 2.6), weight).united(roundedRect(QRectF(12.5, 7.5, 6.5, 4.5), 1));
    });
    add("clock.arrow.circlepath", [] {
        return arc(P(12, 12), 8.4, 110, 300, 1.8)
            .united(polygon({P(0.8, 8.6), P(6.4, 8.6), P(3.4, 13.2)}))
            .united(polyline({P(12, 7.4), P(12, 12.4), P(15.4, 14.4)}, 1.7));
    });
    add("gauge.with.dots.needle.33percent", [] {
        QPainterPath dots;
        for (int dot = 0; dot < 7; ++dot) {
            // Seven dots at 30-degree steps trace the upper half circle about (12, 15): the first
            // is at (3.5, 15), the fourth at (12, 6.5) and the last at (20.5, 15).
            const double angle = (180 + dot * 30) * std::numbers::pi / 180;
            dots = dots.united(circle(P(12 + 8.5 * std::cos(angle), 15 + 8.5 * std::sin(angle)), 1.1));
        }
        return ring(P(12, 15), 1.9, 1.5).united(line(P(10.8, 13.7), P(7.2, 9.6), 1.8)).united(dots);
    });
}
