/*
 * Shows the view model's selected clip in one row and sends slider moves back to it. The
 * constructor builds the widgets, fills them through relabel and refresh, and only then connects
 * to the model. From there a language change rewrites the captions, while a change of project or
 * selection reloads the clip's values. The sliders do not write to the labels themselves: the
 * shown text follows from the model through refresh.
 */
#include "SorvikApp/Views/Timeline/SelectedClipBarView.hpp"

#include "SorvikApp/Views/Parts/InspectorParts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Platform/Format/ZarnNumberFormat.hpp"
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikApp/Views/Controls/StudioSymbols.hpp"
#include "SorvikApp/Views/Controls/StudioValueSlider.hpp"
#include "SorvikApp/Views/Controls/StudioWidgets.hpp"
#include "SorvikCore/Models/SorvikTimeFormatter.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

namespace {

QLabel* makeLabel(QWidget* parent, const QFont& font, const ZarnColor& color) {
    return StudioWidgets::label(parent, font, zarnQColor(color));
}

StudioValueSlider* makeSlider(QWidget* parent, int width, const QColor& tint) {
    auto* slider = new StudioValueSlider(parent);
    slider->setFixedWidth(width);
    slider->setTint(tint);
    return slider;
}

} // namespace

// The end is worked out from start and length, so a clip at 1.5 s lasting 8.4 s ends at 9.9 s.
std::string SelectedClipBarView::rangeText(const AudioClip& clip) {
    return SorvikTimeFormatter::timecode(clip.timelineStart) + " → " +
           SorvikTimeFormatter::timecode(clip.timelineStart + clip.duration) +
           ZarnNumberFormat::cFormat(" (%.2fs)", clip.duration);
}

// The plus flag prints a sign for positive values too: 3 gives "+3.0 dB" and -6 gives "-6.0 dB".
std::string SelectedClipBarView::gainText(double gainDB) { return ZarnNumberFormat::cFormat("%+.1f dB", gainDB); }

double SelectedClipBarView::fadeLimit(double duration) noexcept {
    // A stored negative (or broken) duration gives the empty range 0 ... 0.
    if (!(duration > 0)) return 0;
    // Half the duration at most, so two fades at their limit meet in the middle but do not
    // overlap. A 4 s clip allows 2 s, a 10 s clip the full 3 s.
    return std::min(duration * 0.5, 3.0);
}

SelectedClipBarView::SelectedClipBarView(SorvikStudioViewModel& model, QColor accent, QWidget* parent)
    : QWidget(parent), model_(model) {
    ensureStudioSymbols();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 7, 14, 7);
    layout->setSpacing(14);

    auto* nameGroup = new QHBoxLayout;
    nameGroup->setSpacing(5);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(QPixmap::fromImage(
        ZarnSymbols::image("waveform", 12, zarnQColor(ZarnGlassTokens::textPrimary), devicePixelRatioF())));
    // The name takes its natural width; only the flexible space stretches, and the name gives
    // way (ending in an ellipsis) once the bar is really full.
    name_ = new InspectorElidedText(ZarnFonts::system(11.5, QFont::DemiBold), zarnQColor(ZarnGlassTokens::textPrimary), this);
    name_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    name_->setMinimumWidth(40);
    nameGroup->addWidget(symbol);
    nameGroup->addWidget(name_);
    layout->addLayout(nameGroup);
    range_ = makeLabel(this, ZarnFonts::monospaced(10.5), ZarnGlassTokens::textSecondary);
    layout->addWidget(range_);
    layout->addStretch(1);

    // Adds a caption followed by its widgets to the bar. The caption is created without text and
    // stored through the reference into the member, so relabel may run only after every group has
    // been made.
    const auto group = [&](QLabel*& title, std::initializer_list<QWidget*> widgets) {
        auto* box = new QHBoxLayout;
        box->setSpacing(5);
        title = makeLabel(this, ZarnFonts::system(10.5), ZarnGlassTokens::textMuted);
        box->addWidget(title);
        for (QWidget* widget : widgets) box->addWidget(widget);
        layout->addLayout(box);
    };
    gain_ = makeSlider(this, 82, accent);
    // The gain range is the same for every clip and is set once; the fade ranges depend on the
    // clip's length and are set in refresh.
    gain_->setRange(-24, 18);
    gainValue_ = makeLabel(this, ZarnFonts::monospaced(10), ZarnGlassTokens::textPrimary);
    // A fixed width keeps the neighbouring sliders in place while the number of digits changes.
    gainValue_->setFixedWidth(52);
    gainValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    group(gainLabel_, {gain_, gainValue_});
    fadeIn_ = makeSlider(this, 64, accent);
    group(fadeInLabel_, {fadeIn_});
    fadeOut_ = makeSlider(this, 64, accent);
    group(fadeOutLabel_, {fadeOut_});

    // Each callback fills one argument and passes nullopt for the other two, so a move of one
    // slider carries no value for the others.
    gain_->onValueChanged = [this](double value) { model_.updateSelectedClipProperties(value, std::nullopt, std::nullopt); };
    fadeIn_->onValueChanged = [this](double value) { model_.updateSelectedClipProperties(std::nullopt, value, std::nullopt); };
    fadeOut_->onValueChanged = [this](double value) { model_.updateSelectedClipProperties(std::nullopt, std::nullopt, value); };

    relabel();
    refresh();
    connections_.connect(model_.language.changed, [this](const auto&) { relabel(); });
    connections_.connect(model_.project.changed, [this](const auto&) { refresh(); });
    connections_.connect(model_.selectedClipID.changed, [this](const auto&) { refresh(); });
}

// Only the captions depend on the language; the clip's own texts are left to refresh.
void SelectedClipBarView::relabel() {
    const ZarnLanguage language = model_.language.get();
    gainLabel_->setText(StudioWidgets::text("Gain", "Kazanç", language));
    fadeInLabel_->setText(StudioWidgets::text("Fade In", "Giriş", language));
    fadeOutLabel_->setText(StudioWidgets::text("Fade Out", "Çıkış", language));
}

// Copies the selected clip into the widgets. Without a selection it returns before touching them,
// since there is no clip to read.
void SelectedClipBarView::refresh() {
    const auto clip = model_.selectedClip();
    if (!clip) return;
    name_->setText(QString::fromStdString(clip->name));
    name_->setToolTip(name_->text());
    range_->setText(QString::fromStdString(rangeText(*clip)));
    gainValue_->setText(QString::fromStdString(gainText(clip->gainDB)));
    gain_->setValue(clip->gainDB);
    const double limit = fadeLimit(clip->duration);
    // The range goes before the value, so that the value meets this clip's limit and not the last
    // one's. Going from a 4 s clip (limit 2) to a 10 s clip with a 2.5 s fade, the slider already
    // reaches to 3.
    fadeIn_->setRange(0, limit);
    fadeIn_->setValue(clip->fadeIn);
    fadeOut_->setRange(0, limit);
    fadeOut_->setValue(clip->fadeOut);
}

void SelectedClipBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), zarnQColor(ZarnColor::black(0.24)));
}
