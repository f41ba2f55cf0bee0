/*
 * Runs two cards, one for finding and trimming silences and one for splitting the mix into stems.
 * Slider moves are not written at once: they collect in pending_, and writePending sends them as
 * one edit when writeDelay has passed without another move. Every signal listened to here leads to
 * refresh, which rereads the whole state and puts waiting values ahead of the project's. The stem
 * buttons guard against repeated presses with flags in context_.uiState, which
 * MasteringInspectorView clears when the model stops being busy.
 */
#include "SorvikApp/Views/Inspector/SilenceAndStemsTab.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "SorvikApp/Views/Parts/InspectorFormats.hpp"
#include "SorvikApp/Views/Parts/InspectorParts.hpp"
#include "SorvikApp/Views/Controls/StudioLabelButton.hpp"
#include "SorvikApp/Views/Controls/StudioSwitch.hpp"
#include "SorvikApp/Views/Controls/StudioValueSlider.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Controls/ZarnGlassCard.hpp"
#include "ZarnKit/UI/Controls/ZarnKitViewParts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"

namespace {

// The pointer to member lets one loop read, and another write, the different settings without a
// case for each.
struct SliderSpec {
    const char* en;
    const char* tr;
    double SilenceDetectionConfig::*field;
    double lo;
    double hi;
};

// A position in this table also indexes sliders_ and pending_ and is cast to Slider, so the order
// here has to agree with that enum.
const std::array<SliderSpec, 3> sliderSpecs{{
    {"Threshold", "Eşik (dB)", &SilenceDetectionConfig::thresholdDB, -64, -18},
    {"Min Silence Duration", "Min Sessizlik Süresi", &SilenceDetectionConfig::minSilenceDuration, 0.15, 2},
    {"Speech Padding", "Konuşma Payı", &SilenceDetectionConfig::speechPadding, 0, 0.3},
}};

// The threshold is a level and is shown in decibels; the other two are lengths of time.
std::string valueText(std::size_t which, double value) {
    return which == SilenceAndStemsTab::threshold ? InspectorFormats::decibels(value) : InspectorFormats::seconds(value);
}

QFont figureFont() { return InspectorParts::font(20, QFont::Bold); }

StudioLabelButton* wideButton(const char* symbol, ZarnButtonStyle style) {
    auto* button = new StudioLabelButton(QString(), style);
    if (symbol) button->setSymbol(symbol);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

} // namespace

SilenceAndStemsTab::SilenceAndStemsTab(const MasteringInspectorContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Both cards are built before any signal is connected, because refresh writes to widgets of
    // both.
    layout->addWidget(buildSilenceCard());
    layout->addWidget(buildStemCard());

    connections_.connect(context_.model.project.changed, [this](const SorvikProject&) { refresh(); });
    connections_.connect(context_.model.detectedSilences.changed, [this](const auto&) { refresh(); });
    connections_.connect(context_.model.showSilenceOverlay.changed, [this](bool) { refresh(); });
    connections_.connect(context_.model.isScanningSilences.changed, [this](bool) { refresh(); });
    connections_.connect(context_.model.language.changed, [this](const ZarnLanguage&) { refresh(); });
    refresh();
}

SilenceAndStemsTab::~SilenceAndStemsTab() {
    // The timer's callback uses this object, so it is cancelled before anything else. The write
    // that may follow ends in refresh, which is still possible here: the child widgets are deleted
    // later, by QWidget's destructor.
    writeTimer_.cancel();
    // A value still waiting is the person's last move: it is written, not lost with the tab.
    if (hasPendingWrite()) writePending();
}

QWidget* SilenceAndStemsTab::buildSilenceCard() {
    const auto card = InspectorParts::makeCard();
    auto* header = new QHBoxLayout;
    silenceTitle_ = new InspectorSymbolTitle("waveform.slash", context_.accent, InspectorParts::font(12.5, QFont::Bold));
    overlay_ = new StudioSwitch(context_.accent);
    // The switch only reports the wish. Its state is set from the model in refresh, which runs
    // when showSilenceOverlay changes.
    overlay_->onToggled = [this](bool on) { context_.actions.setShowSilenceOverlay(on); };
    header->addWidget(silenceTitle_);
    header->addStretch(1);
    header->addWidget(overlay_);
    card.column->addLayout(header);

    auto* stats = new ZarnKitViewParts::FilledPanel(zarnQColor(ZarnColor::black(0.24)), 8);
    auto* statsLayout = new QHBoxLayout(stats);
    statsLayout->setContentsMargins(10, 10, 10, 10);
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    count_ = InspectorParts::label(figureFont(), zarnQColor(ZarnGlassTokens::textSecondary));
    countCaption_ = InspectorParts::label(InspectorParts::caption2(), zarnQColor(ZarnGlassTokens::textMuted));
    left->addWidget(count_);
    left->addWidget(countCaption_);
    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    duration_ = InspectorParts::label(figureFont(), zarnQColor(ZarnGlassTokens::success));
    durationCaption_ = InspectorParts::label(InspectorParts::caption2(), zarnQColor(ZarnGlassTokens::textMuted));
    duration_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    durationCaption_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(duration_);
    right->addWidget(durationCaption_);
    statsLayout->addLayout(left);
    statsLayout->addStretch(1);
    statsLayout->addLayout(right);
    card.column->addWidget(stats);

    for (std::size_t which = 0; which < sliderSpecs.size(); ++which) {
        const SliderSpec& spec = sliderSpecs[which];
        auto* row = new QVBoxLayout;
        row->setSpacing(2);
        auto* line = new QHBoxLayout;
        SliderRow& slider = sliders_[which];
        slider.title = InspectorParts::label(InspectorParts::font(11, QFont::Medium), zarnQColor(ZarnGlassTokens::textPrimary));
        slider.value = InspectorParts::label(InspectorParts::mono(10.5), zarnQColor(ZarnGlassTokens::textSecondary));
        line->addWidget(slider.title);
        line->addStretch(1);
        line->addWidget(slider.value);
        row->addLayout(line);
        slider.slider = new StudioValueSlider;
        slider.slider->setRange(spec.lo, spec.hi);
        slider.slider->setTint(context_.accent);
        slider.slider->setKnobDiameter(10);
        // The index is captured by value, since the loop variable is gone by the time the slider
        // moves.
        slider.slider->onValueChanged = [this, which](double value) { sliderMoved(Slider(which), value); };
        row->addWidget(slider.slider);
        card.column->addLayout(row);
    }

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    rescan_ = new StudioLabelButton(QString(), ZarnGlassButtonStyle{false});
    connect(rescan_, &QAbstractButton::clicked, this, [this] { rescan(); });
    rippleTrim_ = wideButton("scissors", ZarnPrimaryButtonStyle{});
    // Checks two of the conditions that disable the button in refresh once more at the click. With
    // a slider value waiting or a scan running, the regions on hand may not belong to the settings
    // shown, so the press does nothing.
    connect(rippleTrim_, &QAbstractButton::clicked, this, [this] {
        if (!hasPendingWrite() && !context_.model.isScanningSilences.get())
            context_.actions.rippleTrimAllDetectedSilences();
    });
    actions->addWidget(rescan_);
    actions->addWidget(rippleTrim_, 1);
    card.column->addLayout(actions);
    return card.card;
}

QWidget* SilenceAndStemsTab::buildStemCard() {
    const auto card = InspectorParts::makeCard();
    stemTitle_ = new InspectorSymbolTitle("square.split.2x1.fill", zarnQColor(ZarnGlassTokens::accentCyan),
                                          InspectorParts::font(12.5, QFont::Bold));
    card.column->addWidget(stemTitle_);
    stemDescription_ = InspectorParts::label(InspectorParts::caption(), zarnQColor(ZarnGlassTokens::textSecondary));
    stemDescription_->setWordWrap(true);
    card.column->addWidget(stemDescription_);
    split_ = wideButton("rectangle.stack.badge.plus", ZarnPrimaryButtonStyle{});
    connect(split_, &QAbstractButton::clicked, this, [this] { pressSplit(); });
    card.column->addWidget(split_);
    export_ = wideButton("folder.badge.plus", ZarnGlassButtonStyle{false});
    connect(export_, &QAbstractButton::clicked, this, [this] { pressExport(); });
    card.column->addWidget(export_);
    return card.card;
}

// Tests whether a slot holds a value, not what the value is: a speech padding of 0 still counts as
// waiting.
bool SilenceAndStemsTab::hasPendingWrite() const {
    for (const auto& value : pending_)
        if (value) return true;
    return false;
}

// Each move restarts the delay, so a drag ends in one write rather than one for every step. Slots
// are kept per slider: moving the threshold and then the padding within the delay leaves both
// waiting for the same write.
void SilenceAndStemsTab::sliderMoved(Slider which, double value) {
    pending_[which] = value;
    writeTimer_.cancel();
    writeTimer_ = context_.model.executor().postAfter(writeDelay, [this] { writePending(); });
    // Nothing has reached the project yet, so no signal would update the figure beside the slider
    // or disable the trim button.
    refresh();
}

// Serves the timer, the destructor and rescan alike. Cancelling first means that an early write is
// not followed by a second one from the timer.
void SilenceAndStemsTab::writePending() {
    writeTimer_.cancel();
    // The values move to a local copy and the slots are emptied before the edit. If the edit
    // signals a project change while it runs, refresh then finds nothing waiting and shows what
    // the project holds.
    const Pending pending = pending_;
    pending_ = {};
    context_.actions.editSilenceConfig([pending](SilenceDetectionConfig& config) {
        // Only sliders that moved are written. With -40 waiting for the threshold and nothing for
        // the others, the two durations keep the values they have in the project.
        for (std::size_t which = 0; which < pending.size(); ++which)
            if (pending[which]) config.*sliderSpecs[which].field = *pending[which];
    });
    // Needed even if the edit brings no signal, for instance when a slider was moved back to its
    // old value: the trim button was disabled while the value waited.
    refresh();
}

void SilenceAndStemsTab::rescan() {
    // A waiting write rescans anyway; one scan is enough.
    if (hasPendingWrite()) return writePending();
    context_.actions.scanSilencesForAllClips();
}

// The flag is set after the call, and only if the model is then busy. If the action leaves the
// model idle, no later end of work would clear the flag, and setting it regardless would block the
// button for good.
void SilenceAndStemsTab::pressSplit() {
    if (context_.uiState.stemSplitRunning) return;
    context_.actions.splitMidSideStemsOntoTracks();
    if (context_.model.isBusy.get()) context_.uiState.stemSplitRunning = true;
}

// Works like pressSplit but with its own flag, so each button holds back only its own repeats.
void SilenceAndStemsTab::pressExport() {
    if (context_.uiState.stemExportRunning) return;
    context_.actions.exportMidSideStemsToFolder();
    if (context_.model.isBusy.get()) context_.uiState.stemExportRunning = true;
}

// Rewrites every text and state from the model, whichever signal called it. It is cheap enough in
// structure to need no bookkeeping: no widget is created or removed here.
void SilenceAndStemsTab::refresh() {
    const SilenceDetectionConfig& config = context_.model.project.get().silenceConfig;
    silenceTitle_->setText(context_.qtext("Auto Silence & Breath Trimmer", "Otomatik Sessizlik Kesici"));
    overlay_->setTitle(context_.qtext("Overlay", "Göster"), InspectorParts::font(10), zarnQColor(ZarnGlassTokens::textSecondary));
    overlay_->setOn(context_.model.showSilenceOverlay.get());

    // Read once, so the figure, its colour and the trim button all go by the same count. From one
    // gap upwards the figure turns to the danger colour.
    const int count = context_.model.totalDetectedSilenceCount();
    count_->setText(QString::fromStdString(InspectorFormats::silenceCount(count)));
    InspectorParts::setColor(count_, zarnQColor(count >= 1 ? ZarnGlassTokens::danger : ZarnGlassTokens::textSecondary));
    countCaption_->setText(context_.qtext("Dead-Air Gaps", "Sessizlik Bölgesi"));
    duration_->setText(QString::fromStdString(InspectorFormats::seconds(context_.model.totalDetectedSilenceDuration())));
    durationCaption_->setText(context_.qtext("Time Saved Preview", "Kazanılacak Süre"));

    for (std::size_t which = 0; which < sliderSpecs.size(); ++which) {
        const SliderSpec& spec = sliderSpecs[which];
        // A waiting value wins over the stored one. With -40 in the project and -36 waiting, a
        // signal from elsewhere still leaves the knob at -36 instead of pulling it back during a
        // drag.
        const double value = pending_[which].value_or(config.*spec.field);
        sliders_[which].title->setText(context_.qtext(spec.en, spec.tr));
        sliders_[which].value->setText(QString::fromStdString(valueText(which, value)));
        sliders_[which].slider->setValue(value);
    }
    rescan_->setText(context_.qtext("Rescan", "Tara"));
    rippleTrim_->setText(context_.qtext("1-Click Ripple Trim", "Tek Tıkla Kırp"));
    // While a rescan runs the regions shown may be of older settings: the view model ignores a trim then.
    rippleTrim_->setEnabled(count != 0 && !hasPendingWrite() && !context_.model.isScanningSilences.get());

    stemTitle_->setText(context_.qtext("Mid-Side Vocal / Stereo Stem Split", "Mid-Side Vokal / Stereo Ayrıştırma"));
    // The two formulas undo each other by sum and difference. L = 0.8 and R = 0.2 give Mid 0.5 and
    // Side 0.3; their sum is 0.8 again and their difference 0.2.
    stemDescription_->setText(context_.qtext(
        "Mathematically separates Center/Vocal (Mid = (L+R)/2) from Stereo/Instrumental ambient beds (Side = (L-R)/2) "
        "with phase-accurate lossless reconstruction.",
        "Merkez/Vokal (Mid = (L+R)/2) kanalını Stereo/Enstrümantal (Side = (L-R)/2) kanalından faz-uyumlu kayıpsız "
        "olarak ayırır."));
    split_->setText(context_.qtext("Split Stems onto Tracks", "Stemleri Kanallara Ayır"));
    export_->setText(context_.qtext("Export Vocal & Side WAVs…", "Vokal & Side WAV Dışa Aktar…"));
}
