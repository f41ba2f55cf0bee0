/*
 * Builds the dynamics rows from one table and keeps them in step with the project's mastering
 * chain. Each table entry names its chain fields by pointer to member, so the same loops create,
 * wire and refresh every row. A flip or drag on a row goes out through the context's editMastering
 * action. The card holds no copy of the settings: refresh reads them from the project whenever the
 * project or the language changes.
 */
#include "SorvikApp/Views/Mastering/MasteringDynamicsCard.hpp"

#include <QVBoxLayout>

#include "SorvikApp/Views/Parts/InspectorFormats.hpp"
#include "SorvikApp/Views/Parts/InspectorParts.hpp"
#include "SorvikApp/Views/Mastering/MasteringProcessorRow.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Controls/ZarnGlassCard.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"

namespace {

// One row's recipe. valueText gets the whole settings and not just the slider's value, because a
// text may need a second field, as the compressor's does with its ratio.
struct ProcessorSpec {
    const char* en;
    const char* tr;
    bool MasteringChainSettings::*enabled;
    double MasteringChainSettings::*value;
    double lo;
    double hi;
    std::string (*valueText)(const MasteringChainSettings&);
};

// The order must follow the Processor enum: the constructor fills rows_ in table order and row()
// indexes it by enum value. An entry missing at the end would still compile and leave null member
// pointers behind.
const std::array<ProcessorSpec, MasteringDynamicsCard::processorCount> specs{{
    {"High-Pass Rumble", "Dip Gürültü HPF", &MasteringChainSettings::highPassEnabled, &MasteringChainSettings::highPassHz,
     30, 180, [](const MasteringChainSettings& s) { return InspectorFormats::highPass(s.highPassHz); }},
    {"Noise Gate", "Gürültü Kapısı", &MasteringChainSettings::noiseGateEnabled,
     &MasteringChainSettings::noiseGateThresholdDB, -68, -24,
     [](const MasteringChainSettings& s) { return InspectorFormats::decibels(s.noiseGateThresholdDB); }},
    {"De-Esser (6.8 kHz)", "De-Esser (6.8 kHz)", &MasteringChainSettings::deEsserEnabled,
     &MasteringChainSettings::deEsserAmount, 0, 1,
     [](const MasteringChainSettings& s) { return InspectorFormats::percent(s.deEsserAmount); }},
    {"Compressor", "Kompresör", &MasteringChainSettings::compressorEnabled,
     &MasteringChainSettings::compressorThresholdDB, -36, -6,
     [](const MasteringChainSettings& s) {
         // The slider moves only the threshold; the ratio goes into the text but has no control in
         // this row.
         return InspectorFormats::compressor(s.compressorThresholdDB, s.compressorRatio);
     }},
    {"Brickwall Limiter", "Brickwall Limiter", &MasteringChainSettings::limiterEnabled,
     &MasteringChainSettings::limiterCeilingDB, -4, -0.2,
     [](const MasteringChainSettings& s) { return InspectorFormats::limiterCeiling(s.limiterCeilingDB); }},
}};

} // namespace

MasteringDynamicsCard::MasteringDynamicsCard(const MasteringInspectorContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    const auto card = InspectorParts::fillWithCard(this);
    title_ = new InspectorSymbolTitle("waveform.and.magnifyingglass", zarnQColor(ZarnGlassTokens::textPrimary),
                                      InspectorParts::font(12.5, QFont::Bold));
    card.column->addWidget(title_);
    for (std::size_t index = 0; index < specs.size(); ++index) {
        const ProcessorSpec& spec = specs[index];
        auto* row = new MasteringProcessorRow(spec.lo, spec.hi, context_.accent);
        // The captured member pointer picks the field, so one lambda serves all rows: for the
        // noise gate, settings.*enabled is noiseGateEnabled.
        row->onToggled = [this, enabled = spec.enabled](bool on) {
            context_.actions.editMastering([enabled, on](MasteringChainSettings& settings) {
                settings.*enabled = on;
                settings.preset = MasteringPreset::custom;
            });
        };
        row->onValueChanged = [this, field = spec.value](double value) {
            context_.actions.editMastering([field, value](MasteringChainSettings& settings) {
                settings.*field = value;
                settings.preset = MasteringPreset::custom;
            });
        };
        card.column->addWidget(row);
        rows_[index] = row;
    }
    // Connected after the loop, because refresh dereferences every entry of rows_. The direct call
    // below gives the rows their first titles and values, which the constructor leaves unset.
    connections_.connect(context_.model.project.changed, [this](const SorvikProject&) { refresh(); });
    connections_.connect(context_.model.language.changed, [this](const ZarnLanguage&) { refresh(); });
    refresh();
}

void MasteringDynamicsCard::refresh() {
    const MasteringChainSettings& mastering = context_.model.project.get().mastering;
    title_->setText(context_.qtext("Dynamics & Voice Polish", "Dinamik ve Ses Temizleme"));
    for (std::size_t index = 0; index < specs.size(); ++index) {
        const ProcessorSpec& spec = specs[index];
        // Title, text, switch and slider are handed over together from the same settings, so a row
        // cannot show a text that belongs to another slider position.
        rows_[index]->present(context_.qtext(spec.en, spec.tr), QString::fromStdString(spec.valueText(mastering)),
                           mastering.*spec.enabled, mastering.*spec.value);
    }
}
