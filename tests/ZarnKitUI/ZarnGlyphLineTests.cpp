#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Drawing/ZarnGlyphLine.hpp"

namespace {

QImage drawn(const std::function<void(QPainter&)>& draw) {
    QImage image(220, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(240, 236, 230));
    draw(painter);
    return image;
}

} // namespace

TEST(ZarnGlyphLine, DrawsAsQtsOwnTextWhateverTheCharacters) {
    const QFont fonts[] = {ZarnFonts::monospaced(12.5, QFont::Bold), ZarnFonts::monospaced(10.5)};
    for (const QFont& font : fonts) {
        ZarnGlyphLine line(font);
        // Twice each: the second draw reads only looked-up glyphs. The last ones hold characters
        // it leaves to Qt (a Turkish letter, a minus sign, a face of its own).
        for (const char* text : {"00:00.000", "01:23.456", "-12.3 LUFS", "01:23.456", "İ 12:00", "−∞ dB", "😀 1", ""}) {
            const QString string = QString::fromUtf8(text);
            const QImage expected = drawn([&](QPainter& painter) {
                painter.setFont(font);
                painter.drawText(QPointF(10, 26), string);
            });
            EXPECT_EQ(drawn([&](QPainter& painter) { line.draw(painter, QPointF(10, 26), string); }), expected) << text;
        }
    }
}
