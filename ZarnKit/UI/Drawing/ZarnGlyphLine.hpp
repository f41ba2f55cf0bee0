#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QPointF>
#include <QString>

#include <array>
#include <optional>

class QPainter;

// A readout that changes with every frame (a running time, a level) drawn from glyphs looked up
// once per character: Qt would shape the whole text again for each frame. Only plain ASCII in the
// font's own face is laid out this way, each character after the one before, as a text of
// monospaced digits is; anything else is drawn by Qt as usual.
class ZarnGlyphLine {
public:
    explicit ZarnGlyphLine(QFont font);

    // Draws `text` with its baseline's left end at `baseline`, in the painter's pen.
    void draw(QPainter& painter, QPointF baseline, const QString& text);

private:
    struct Glyph {
        quint32 index = 0;
        QPointF offset;
        qreal advance = 0;
    };
    const std::optional<Glyph>& glyph(char16_t character);

    QFont font_;
    QRawFont raw_;
    std::array<std::optional<std::optional<Glyph>>, 128> glyphs_;
    QList<quint32> indexes_;
    QList<QPointF> positions_;
    QGlyphRun run_;
};
