/*
 * Keeps a table of named drawings, builds a path on first use and paints it scaled into a
 * rectangle, an image or an icon. The functions that touch the table lock its mutex and put the
 * built-ins in before they look, so callers need no set-up call. Painting takes a copy of the path
 * and holds no lock while it draws; images and icons go through the same paint function.
 */
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

#include <QIconEngine>
#include <QPainter>

#include <cmath>
#include <map>
#include <mutex>
#include <optional>

#include "ZarnKit/UI/Drawing/ZarnSymbolsBuiltIn.hpp"

namespace {

// The path stays unset until first asked for; a set but empty path means there was nothing to
// draw.
struct Entry {
    ZarnSymbols::Drawing drawing;
    std::optional<QPainterPath> path;
};

struct Table {
    std::mutex mutex;
    std::map<std::string, Entry, std::less<>> entries;
    bool builtInsAdded = false;
};

// A local static exists from the first call on, so registrations in other files can run before
// main in whatever order.
Table& table() {
    static Table shared;
    return shared;
}

// Built-ins go in first, so a registration of the same name (in any order) replaces them.
void addBuiltInsLocked(Table& symbols) {
    if (symbols.builtInsAdded) return;
    symbols.builtInsAdded = true;
    zarnAddBuiltInSymbols([&symbols](const char* name, ZarnSymbols::Drawing drawing) {
        // try_emplace keeps the first drawing when a built-in name comes twice.
        symbols.entries.try_emplace(name, Entry{std::move(drawing), std::nullopt});
    });
}

class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(std::string name, QColor color) : name_(std::move(name)), color_(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor color = color_;
        if (mode == QIcon::Disabled) color.setAlphaF(color.alphaF() * 0.5f);
        ZarnSymbols::paint(*painter, name_, QRectF(rect), color);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // Paints in device pixels and sets the ratio only afterwards; set earlier, it would scale the
    // drawing a second time.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pixmap(size * scale);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            paint(&painter, QRect(QPoint(), size * scale), mode, state);
        }
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QIconEngine* clone() const override { return new SymbolIconEngine(name_, color_); }

private:
    std::string name_;
    QColor color_;
};

} // namespace

void ZarnSymbols::add(std::string name, Drawing drawing) {
    Table& symbols = table();
    std::lock_guard lock(symbols.mutex);
    addBuiltInsLocked(symbols);
    // A fresh entry drops the cached path, so the new drawing shows on the next request.
    symbols.entries[std::move(name)] = Entry{std::move(drawing), std::nullopt};
}

bool ZarnSymbols::contains(std::string_view name) {
    Table& symbols = table();
    std::lock_guard lock(symbols.mutex);
    addBuiltInsLocked(symbols);
    return symbols.entries.find(name) != symbols.entries.end();
}

std::vector<std::string> ZarnSymbols::names() {
    Table& symbols = table();
    std::lock_guard lock(symbols.mutex);
    addBuiltInsLocked(symbols);
    std::vector<std::string> result;
    result.reserve(symbols.entries.size());
    for (const auto& [name, entry] : symbols.entries) result.push_back(name);
    return result;
}

QPainterPath ZarnSymbols::path(std::string_view name) {
    Table& symbols = table();
    std::lock_guard lock(symbols.mutex);
    addBuiltInsLocked(symbols);
    const auto found = symbols.entries.find(name);
    if (found == symbols.entries.end()) return {};
    Entry& entry = found->second;
    // The drawing runs with the mutex held, so it must not call back into add, contains, names or
    // path: the mutex is not recursive.
    if (!entry.path) {
        // Simplified: no overlapping edges, so the even-odd rule it comes with keeps cut-outs open.
        entry.path = entry.drawing ? entry.drawing().simplified() : QPainterPath();
    }
    return *entry.path;
}

void ZarnSymbols::paint(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& color) {
    if (rect.isEmpty()) return;
    QPainterPath symbol = path(name);
    if (symbol.isEmpty()) {
        // Two circles under the odd-even rule leave a ring 1.5 wide.
        symbol.addEllipse(QPointF(12, 12), 7, 7);
        symbol.addEllipse(QPointF(12, 12), 5.5, 5.5);
        symbol.setFillRule(Qt::OddEvenFill);
    }
    const double scale = std::min(rect.width(), rect.height()) / canvasSize;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The shorter side sets the scale: in 48 x 24 it is 1, and the canvas starts 12 in from the
    // left.
    painter.translate(rect.center().x() - canvasSize * scale / 2, rect.center().y() - canvasSize * scale / 2);
    painter.scale(scale, scale);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(symbol);
    painter.restore();
}

QImage ZarnSymbols::image(std::string_view name, double points, const QColor& color, double devicePixelRatio) {
    const int pixels = std::max(1, int(std::ceil(points * devicePixelRatio)));
    QImage result(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        paint(painter, name, QRectF(0, 0, pixels, pixels), color);
    }
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QIcon ZarnSymbols::icon(std::string_view name, const QColor& color) {
    // QIcon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(std::string(name), color));
}

// Runs through add, so the built-ins are in before these and get replaced by name.
ZarnSymbols::Registration::Registration(std::initializer_list<std::pair<const char*, Drawing>> drawings) {
    for (const auto& [name, drawing] : drawings) add(name, drawing);
}
