/*
 * Draws a line of printable ASCII as a single glyph run, using glyphs that Qt lays out once per
 * character and that are then cached. draw() collects them from glyph() and adds up their
 * advances; one character without a usable glyph sends the whole text to drawText().
 */
#include "ZarnKit/UI/Drawing/ZarnGlyphLine.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

ZarnGlyphLine::ZarnGlyphLine(QFont font) : font_(std::move(font)) {}

const std::optional<ZarnGlyphLine::Glyph>& ZarnGlyphLine::glyph(char16_t character) {
    static const std::optional<Glyph> none;
    if (character < 0x20 || character >= 0x7F) return none;
    // An empty slot means not tried yet; a slot holding an empty value means tried and unusable,
    // so failures are not laid out again.
    auto& slot = glyphs_[character];
    if (slot) return *slot;
    // Laid out once by Qt itself, so the glyph and its place are what drawText would use.
    QTextLayout layout(QString(QChar(character)), font_);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    std::optional<Glyph> found;
    // One face for the whole run: a glyph from a fallback face is left to Qt's own drawing.
    if (line.isValid() && runs.size() == 1 && runs.front().glyphIndexes().size() == 1 &&
        (!raw_.isValid() || runs.front().rawFont() == raw_)) {
        const QGlyphRun& run = runs.front();
        raw_ = run.rawFont();
        // Layout positions count from the line's top: y 12 with ascent 12 becomes 0, relative to
        // the baseline.
        found = Glyph{run.glyphIndexes().front(), run.positions().front() - QPointF(0, line.ascent()),
                      QFontMetricsF(font_).horizontalAdvance(QChar(character))};
    }
    slot = found;
    return *slot;
}

void ZarnGlyphLine::draw(QPainter& painter, QPointF baseline, const QString& text) {
    indexes_.clear();
    positions_.clear();
    qreal x = 0;
    for (const QChar character : text) {
        const std::optional<Glyph>& found = glyph(character.unicode());
        // Nothing has been painted yet, so no part is drawn twice.
        if (!found) {
            painter.setFont(font_);
            painter.drawText(baseline, text);
            return;
        }
        indexes_.append(found->index);
        positions_.append(QPointF(x, 0) + found->offset);
        x += found->advance;
    }
    if (indexes_.isEmpty()) return;
    run_.setRawFont(raw_);
    run_.setGlyphIndexes(indexes_);
    run_.setPositions(positions_);
    painter.drawGlyphRun(baseline, run_);
}
