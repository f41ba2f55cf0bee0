#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QRectF>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QPainter;

// The symbol images of the kit and the studio, by the names the views use ("waveform",
// "play.fill", "ladybug.fill", ...). Every symbol is drawn by the project as one path on a
// 24 x 24 canvas, filled in a single colour; nothing is read from files.
//
// Adding symbols: put the drawings in the .cpp of the widget that shows them, with
//     static ZarnSymbols::Registration symbols{{"name", [] { ... return path; }}, ...};
// (a file the program links, so its registration runs), or call ZarnSymbols::add before the first
// paint. ZarnSymbolDrawing.hpp has the building blocks. A name added again replaces the drawing.
class ZarnSymbols {
public:
    static constexpr double canvasSize = 24.0;
    using Drawing = std::function<QPainterPath()>;

    static void add(std::string name, Drawing drawing);
    static bool contains(std::string_view name);
    static std::vector<std::string> names();

    // The symbol on the 24 x 24 canvas; empty for an unknown name. Built once, then cached.
    static QPainterPath path(std::string_view name);

    // The symbol fitted (aspect kept, centred) into `rect`. An unknown name draws a small
    // placeholder ring, so a missing drawing shows instead of vanishing.
    static void paint(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& color);

    // A rendered image `points` wide and high at the device pixel ratio given.
    static QImage image(std::string_view name, double points, const QColor& color, double devicePixelRatio = 1.0);

    // An icon drawn at whatever size Qt asks (crisp on every screen); disabled: at half opacity.
    static QIcon icon(std::string_view name, const QColor& color);

    struct Registration {
        Registration(std::initializer_list<std::pair<const char*, Drawing>> drawings);
    };
};
