/*
 * Shows the equaliser switch and one fader column per band, and replaces the columns when the
 * number of bands changes. Columns are tied to bands by index alone, so a fader's reads and writes
 * check that index against the current list. Writes go through writeGain to the editMastering
 * action. A change of the project or the language runs refresh, which sets the labels, colours and
 * dimming from the stored chain.
 */
#include "SorvikApp/Views/Mastering/MasteringEqualizerCard.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

#include "SorvikApp/Views/Parts/InspectorFormats.hpp"
#include "SorvikApp/Views/Parts/InspectorParts.hpp"
#include "SorvikApp/Views/Controls/StudioSwitch.hpp"
#include "SorvikApp/Views/Mastering/VerticalEQSlider.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Controls/ZarnGlassCard.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"

namespace {
constexpr double offOpacity = 0.45;
}

MasteringEqualizerCard::MasteringEqualizerCard(const MasteringInspectorContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    const auto card = InspectorParts::fillWithCard(this);

    auto* header = new QHBoxLayout;
    title_ = new InspectorSymbolTitle("slider.horizontal.3", zarnQColor(ZarnGlassTokens::textPrimary),
                                      InspectorParts::font(12.5, QFont::Bold));
    switch_ = new StudioSwitch(context_.accent);
    // Only the flag and the preset change here. The band gains stay as they are, so switching the
    // equaliser off and on again keeps the curve.
    switch_->onToggled = [this](bool on) {
        context_.actions.editMastering([on](MasteringChainSettings& settings) {
            settings.eqEnabled = on;
            settings.preset = MasteringPreset::custom;
        });
    };
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(switch_);
    card.column->addLayout(header);

    // The row starts without columns; the refresh at the end of the constructor finds zero columns
    // against the project's bands and has them built.
    bandRow_ = new QWidget;
    bandLayout_ = new QHBoxLayout(bandRow_);
    bandLayout_->setContentsMargins(0, 0, 0, 0);
    bandLayout_->setSpacing(4);
    card.column->addWidget(bandRow_);

    connections_.connect(context_.model.project.changed, [this](const SorvikProject&) { refresh(); });
    connections_.connect(context_.model.language.changed, [this](const ZarnLanguage&) { refresh(); });
    refresh();
}

void MasteringEqualizerCard::writeGain(std::size_t band, double gainDB) {
    // A column whose band is gone writes nothing.
    if (band >= context_.model.project.get().mastering.eqBands.size()) return;
    // The edit receives the settings it is to change, so the index is checked again against that
    // very list before it is used. The check above keeps a stale column from starting an edit at
    // all.
    context_.actions.editMastering([band, gainDB](MasteringChainSettings& settings) {
        if (band >= settings.eqBands.size()) return;
        settings.eqBands[band].gainDB = gainDB;
        settings.preset = MasteringPreset::custom;
    });
}

// Replaces all columns with new, still blank ones. Texts and colours are left to refresh, which
// calls this before it fills the columns in.
void MasteringEqualizerCard::rebuildColumns(std::size_t count) {
    // Later: the edit that changed the band count may come from one of these faders' events.
    for (Column& column : columns_) {
        // deleteLater keeps the widget alive until the event loop gets to it, so it is hidden and
        // taken out of the layout now. Otherwise old and new columns would share the row in the
        // meantime.
        column.widget->hide();
        bandLayout_->removeWidget(column.widget);
        column.widget->deleteLater();
    }
    // Drops the pointers before the widgets die, so that refresh and the accessors reach only the
    // new columns.
    columns_.clear();
    const QColor accent = context_.accent;
    for (std::size_t band = 0; band < count; ++band) {
        auto* widget = new QWidget(bandRow_);
        auto* layout = new QVBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(3);
        auto* gain = InspectorParts::label(InspectorParts::mono(8.5), zarnQColor(ZarnGlassTokens::textMuted));
        gain->setAlignment(Qt::AlignCenter);
        auto* fader = new VerticalEQSlider(
            {[this, band] {
                 // A removed fader may still ask for its gain before it is deleted. If ten bands
                 // become five, the fader of band 7 gets 0.0 instead of reading past the end of
                 // the list.
                 const auto& bands = context_.model.project.get().mastering.eqBands;
                 return band < bands.size() ? bands[band].gainDB : 0.0;
             },
             [this, band](double value) { writeGain(band, value); }},
            -12, 12, accent);
        fader->setFixedHeight(int(faderHeight));
        fader->setMinimumWidth(10);
        auto* frequency = InspectorParts::label(InspectorParts::mono(8.5, QFont::Medium), zarnQColor(ZarnGlassTokens::textSecondary));
        frequency->setAlignment(Qt::AlignCenter);
        layout->addWidget(gain);
        layout->addWidget(fader);
        layout->addWidget(frequency);
        // The same stretch factor for every column shares the row's width evenly, whatever the
        // number of bands.
        bandLayout_->addWidget(widget, 1, Qt::AlignBottom);
        columns_.push_back({widget, gain, fader, frequency});
    }
}

void MasteringEqualizerCard::refresh() {
    const MasteringChainSettings& mastering = context_.model.project.get().mastering;
    title_->setText(context_.qtext("10-Band Master EQ", "10-Bant Master EQ"));
    switch_->setOn(mastering.eqEnabled);
    // Dimmed by painting each part fainter: an opacity effect breaks rendering to images.
    rowOpacity_ = mastering.eqEnabled ? 1.0 : offOpacity;
    // Scales the colour's own alpha instead of replacing it, so translucent colours keep their
    // relation to opaque ones: an alpha of 0.6 becomes 0.6 * 0.45 = 0.27 while the equaliser is
    // off.
    const auto faded = [this](QColor color) {
        color.setAlphaF(float(color.alphaF() * rowOpacity_));
        return color;
    };
    // Only the count is compared. A changed gain keeps the existing widgets, so the fader being
    // dragged survives its own edits. From here on both lists have the same length, and one index
    // is valid in both.
    if (columns_.size() != mastering.eqBands.size()) rebuildColumns(mastering.eqBands.size());
    for (std::size_t band = 0; band < columns_.size(); ++band) {
        const SorvikEQBand& eqBand = mastering.eqBands[band];
        Column& column = columns_[band];
        column.gain->setText(QString::fromStdString(InspectorFormats::bandGain(eqBand.gainDB)));
        InspectorParts::setColor(column.gain, faded(InspectorFormats::isBandGainHighlighted(eqBand.gainDB)
                                                        ? context_.accent
                                                        : zarnQColor(ZarnGlassTokens::textMuted)));
        column.frequency->setText(QString::fromStdString(eqBand.shortLabel()));
        InspectorParts::setColor(column.frequency, faded(zarnQColor(ZarnGlassTokens::textSecondary)));
        column.fader->setOpacity(rowOpacity_);
        // No gain is passed to the fader here; it has the getter given to it in rebuildColumns.
        // The repaint is requested so that a changed gain shows.
        column.fader->update();
    }
}
