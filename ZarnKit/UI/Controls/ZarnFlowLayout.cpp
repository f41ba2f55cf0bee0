/*
 * Turns the children's size hints into plain sizes, lets ZarnFlowGeometry do the wrapping, and
 * applies the result to the items. Height and size hint come from measure and the final positions
 * from place, both fed the same sizes and gaps so that they agree. idealSizes returns one entry
 * per item in item order, and setGeometry relies on that to pair items, sizes and origins by
 * index.
 */
#include "ZarnKit/UI/Controls/ZarnFlowLayout.hpp"

#include <QWidget>

#include <cmath>
#include <vector>

#include "ZarnKit/Design/ZarnFlowGeometry.hpp"

namespace {

std::vector<ZarnFlowGeometry::Size> idealSizes(const QList<QLayoutItem*>& items) {
    std::vector<ZarnFlowGeometry::Size> sizes;
    sizes.reserve(std::size_t(items.size()));
    for (const QLayoutItem* item : items) {
        // Hidden widgets take no room.
        if (item->isEmpty()) {
            // An empty entry instead of none: skipping it would shift the indexes of all later
            // items.
            sizes.push_back({0, 0});
            continue;
        }
        const QSize hint = item->sizeHint();
        sizes.push_back({double(hint.width()), double(hint.height())});
    }
    return sizes;
}

} // namespace

ZarnFlowLayout::ZarnFlowLayout(double spacing, double lineSpacing, QWidget* parent)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// takeAt returns null once the list is empty, which ends the loop. Deleting an item does not
// delete the widget it holds; that belongs to its parent widget.
ZarnFlowLayout::~ZarnFlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void ZarnFlowLayout::setHorizontalSpacing(double spacing) {
    spacing_ = spacing;
    // Drops what Qt has cached about this layout, since the gap affects both width and wrapping.
    invalidate();
}

void ZarnFlowLayout::setLineSpacing(double lineSpacing) {
    lineSpacing_ = lineSpacing;
    invalidate();
}

// Rounded for Qt's integer interface, 6.5 to 7; horizontalSpacing still gives the exact value.
int ZarnFlowLayout::spacing() const { return int(std::lround(spacing_)); }

void ZarnFlowLayout::setSpacing(int spacing) { setHorizontalSpacing(spacing); }

// The layout owns the item from here on, until takeAt hands it back to the caller.
void ZarnFlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

int ZarnFlowLayout::count() const { return int(items_.size()); }

// Qt walks a layout until it gets null, so an index past the end must give null and not fail.
QLayoutItem* ZarnFlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* ZarnFlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations ZarnFlowLayout::expandingDirections() const { return Qt::Horizontal; }

bool ZarnFlowLayout::hasHeightForWidth() const { return true; }

int ZarnFlowLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const auto sizes = idealSizes(items_);
    const double inner = double(width - margins.left() - margins.right());
    const auto measured = ZarnFlowGeometry::measure(sizes, inner, spacing_, lineSpacing_);
    // Rounded up so that the last row is not cut. With margins of 10 all round and a width of 200,
    // the rows get 180; if they measure 40.5 high, the result is 41 + 20 = 61.
    return int(std::ceil(measured.height)) + margins.top() + margins.bottom();
}

QSize ZarnFlowLayout::sizeHint() const {
    const QMargins margins = contentsMargins();
    const auto sizes = idealSizes(items_);
    // No width limit is passed, so the hint does not depend on the layout's current width.
    const auto measured = ZarnFlowGeometry::measure(sizes, std::nullopt, spacing_, lineSpacing_);
    return QSize(int(std::ceil(measured.width)), int(std::ceil(measured.height))) +
           QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

// The widest child: narrower than that, a row cannot hold it.
QSize ZarnFlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    // The height holds the margins alone, because the rows' height depends on the width and is
    // answered by heightForWidth.
    return QSize(size.width(), 0) + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void ZarnFlowLayout::setGeometry(const QRect& rect) {
    // Records the rectangle that geometry() reports.
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const auto sizes = idealSizes(items_);
    const auto origins = ZarnFlowGeometry::place(
        sizes, {double(inner.x()), double(inner.y()), double(inner.width()), double(inner.height())}, spacing_,
        lineSpacing_);
    for (qsizetype index = 0; index < items_.size(); ++index) {
        const auto& origin = origins[std::size_t(index)];
        const auto& size = sizes[std::size_t(index)];
        // Each origin is rounded by itself from its exact position, so fractional gaps do not add
        // up to a drift along the row.
        items_[index]->setGeometry(QRect(int(std::lround(origin.x)), int(std::lround(origin.y)),
                                         int(std::lround(size.width)), int(std::lround(size.height))));
    }
}
