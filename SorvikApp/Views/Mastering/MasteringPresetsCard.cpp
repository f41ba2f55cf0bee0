/*
 * Draws the preset cells and connects the card's buttons to the mastering actions. A click only
 * calls applyMasteringPreset or applyOneClickAutoNormalize; it does not mark anything as chosen.
 * The lit cell, the loudness text and the highlighted target are set by refresh from the view
 * model, when the project, the measured loudness or the language changes. Once a hand edit on
 * another card turns the preset to custom, no cell is lit.
 */
#include "SorvikApp/Views/Mastering/MasteringPresetsCard.hpp"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "SorvikApp/Views/Parts/InspectorFormats.hpp"
#include "SorvikApp/Views/Parts/InspectorParts.hpp"
#include "SorvikApp/Views/Controls/StudioLabelButton.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Controls/ZarnGlassCard.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"

namespace {

constexpr double cellPoints = 10.5;
constexpr double smallestScale = 0.8;
constexpr double cellPadding = 6;

// Used for measuring as well as painting, so a name is fitted in the same font it is drawn with.
QFont cellFont(double points, bool bold) { return ZarnFonts::system(points, bold ? QFont::Bold : QFont::Medium); }

// Replaces the alpha the colour came with; it does not multiply it.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

MasteringPresetCell::MasteringPresetCell(MasteringPreset preset, QColor accent, QWidget* parent)
    : QAbstractButton(parent), preset_(preset), accent_(accent) {
    setCursor(Qt::PointingHandCursor);
    // The Tab key reaches the cell, but a mouse click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// refresh calls this for every cell each time it runs, so a cell whose state stays the same
// returns without asking for a repaint.
void MasteringPresetCell::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

// Measures the name at 10.5, 10.4 and so on and returns the first size that fits. If the width
// scales with the size, a name 70 wide at 10.5 points fits into 61 at about 9.1. The 1e-9 allows
// for the rounding error of repeated subtraction, which could otherwise skip the last step at 8.4.
double MasteringPresetCell::fittedPointSize(const QString& text, bool bold, double width) {
    // Shrinks in tenths of a point, as far as 80 %, until the name fits.
    for (double points = cellPoints; points >= cellPoints * smallestScale - 1e-9; points -= 0.1) {
        if (QFontMetricsF(cellFont(points, bold)).horizontalAdvance(text) <= width) return points;
    }
    // Reached when the name is too wide even at the smallest size, which includes any non-empty
    // name in a width of zero or less. paintEvent then cuts it short.
    return cellPoints * smallestScale;
}

// Measured in bold at full size even while the cell is drawn in the medium weight, so selecting a
// cell does not change its hint and shift the grid.
QSize MasteringPresetCell::sizeHint() const {
    const QFontMetricsF metrics(cellFont(cellPoints, true));
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()) + 2 * cellPadding)),
                 int(std::ceil(metrics.height() + 2 * cellPadding)));
}

// The small minimum width lets the layout make a cell narrower than its name; the painting then
// shrinks the text. The height is not given up.
QSize MasteringPresetCell::minimumSizeHint() const { return QSize(10, sizeHint().height()); }

void MasteringPresetCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF body(rect());
    ZarnShapes::paintGlassSurface(painter, body, 7,
                                  selected_ ? withAlpha(accent_, 0.32) : zarnQColor(ZarnGlassTokens::surface2),
                                  selected_ ? accent_ : zarnQColor(ZarnGlassTokens::borderSubtle));
    // The padding taken off here is the same as in the text rectangle below, so a cell 100 wide
    // fits and elides its name for 88. The weight must match the selected state too, since bold
    // runs wider.
    const double available = body.width() - 2 * cellPadding;
    const QFont font = cellFont(fittedPointSize(text(), selected_, available), selected_);
    painter.setFont(font);
    painter.setPen(selected_ ? QColor(Qt::white) : zarnQColor(ZarnGlassTokens::textSecondary));
    painter.drawText(body.adjusted(cellPadding, 0, -cellPadding, 0), Qt::AlignCenter,
                     QFontMetricsF(font).elidedText(text(), Qt::ElideRight, available));
}

MasteringPresetsCard::MasteringPresetsCard(const MasteringInspectorContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    const auto card = InspectorParts::fillWithCard(this);

    auto* header = new QHBoxLayout;
    title_ = new InspectorSymbolTitle("wand.and.stars", context_.accent, InspectorParts::font(12.5, QFont::Bold));
    loudness_ = InspectorParts::label(InspectorParts::mono(11, QFont::Bold), zarnQColor(ZarnGlassTokens::success));
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(loudness_);
    card.column->addLayout(header);

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(6);
    grid->setHorizontalSpacing(8);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    for (MasteringPreset preset : allMasteringPresets) {
        // custom stands for a chain edited by hand and has nothing to apply, so it gets no cell.
        if (preset == MasteringPreset::custom) continue;
        auto* cell = new MasteringPresetCell(preset, context_.accent);
        // Also when it is already the project's preset.
        connect(cell, &QAbstractButton::clicked, this, [this, preset] { context_.actions.applyMasteringPreset(preset); });
        // Counted from the cells made so far and not from the loop, so the skipped preset leaves
        // no gap in the grid. The third cell has index 2 and lands in row 1, column 0.
        const int index = int(cells_.size());
        grid->addWidget(cell, index / 2, index % 2);
        cells_.push_back(cell);
    }
    card.column->addLayout(grid);

    // Created without a label, because the label contains the stored target and depends on the
    // language; refresh writes it. The click passes no target of its own.
    normalize_ = new StudioLabelButton(QString(), ZarnPrimaryButtonStyle{});
    normalize_->setSymbol("dial.high.fill");
    normalize_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(normalize_, &QAbstractButton::clicked, this,
            [this] { context_.actions.applyOneClickAutoNormalize(std::nullopt); });
    card.column->addWidget(normalize_);

    auto* targetRow = new QHBoxLayout;
    targetRow->setSpacing(6);
    targetCaption_ = InspectorParts::label(InspectorParts::caption2(), zarnQColor(ZarnGlassTokens::textMuted));
    targetRow->addWidget(targetCaption_);
    for (std::size_t index = 0; index < targets.size(); ++index) {
        // Captured by value below, so each button keeps its own figure. The label is that bare
        // figure, the same in both languages, and is set only once.
        const double target = targets[index];
        auto* button = new StudioLabelButton(QString::fromStdString(InspectorFormats::target(target)),
                                             ZarnGlassButtonStyle{false});
        button->setLabelFont(ZarnFonts::system(10, QFont::Medium));
        connect(button, &QAbstractButton::clicked, this,
                [this, target] { context_.actions.applyOneClickAutoNormalize(target); });
        targetRow->addWidget(button);
        targetButtons_[index] = button;
    }
    targetRow->addStretch(1);
    card.column->addLayout(targetRow);

    connections_.connect(context_.model.project.changed, [this](const SorvikProject&) { refresh(); });
    // The loudness is a value of its own in the view model, apart from the project, so it needs
    // its own connection for the header text to follow a new measurement.
    connections_.connect(context_.model.masterLoudness.changed, [this](const LoudnessMeasurement&) { refresh(); });
    connections_.connect(context_.model.language.changed, [this](const ZarnLanguage&) { refresh(); });
    refresh();
}

// Returns null for a preset without a cell, such as custom, so callers must be ready for that.
MasteringPresetCell* MasteringPresetsCard::cell(MasteringPreset preset) const {
    for (MasteringPresetCell* cell : cells_)
        if (cell->preset() == preset) return cell;
    return nullptr;
}

void MasteringPresetsCard::refresh() {
    const MasteringChainSettings& mastering = context_.model.project.get().mastering;
    const ZarnLanguage language = context_.model.language.get();
    title_->setText(context_.qtext("Mastering Presets", "Mastering Ön Ayarları"));
    loudness_->setText(QString::fromStdString(context_.model.masterLoudness.get().formattedIntegrated()));
    for (MasteringPresetCell* cell : cells_) {
        cell->setText(QString::fromStdString(localizedName(cell->preset(), language)));
        cell->setSelected(cell->preset() == mastering.preset);
    }
    // Formatted by the same function as the small target buttons, so both spell a target alike.
    const std::string target = InspectorFormats::target(mastering.targetLUFS);
    normalize_->setText(context_.qtext("Auto-Normalize (" + target + " LUFS)", "Otomatik Normalize (" + target + " LUFS)"));
    targetCaption_->setText(context_.qtext("Target:", "Hedef:"));
    // The highlight is worked out from the stored target and not from the last button pressed, so
    // it also follows a target that was changed in another way.
    for (std::size_t index = 0; index < targets.size(); ++index)
        targetButtons_[index]->setButtonStyle(
            ZarnGlassButtonStyle{InspectorFormats::isTargetActive(mastering.targetLUFS, targets[index])});
}
