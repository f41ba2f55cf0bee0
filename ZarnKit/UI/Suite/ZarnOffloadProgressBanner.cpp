/*
 * Builds a banner from one progress snapshot and paints a tinted glass panel behind it. The static
 * helpers turn the snapshot into a colour, fraction, texts and step states, and the constructor
 * reads them once to create the child widgets. Nothing updates those children later, so newer
 * progress needs a new banner. The snapshot is kept as a member because painting derives the panel
 * tint from it again, which keeps the panel in step with the badge, bar and percentage. Button
 * clicks are passed on to the two callbacks.
 */
#include "ZarnKit/UI/Suite/ZarnOffloadProgressBanner.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/Utilities/ZarnByteFormatter.hpp"
#include "ZarnKit/UI/Controls/ZarnButton.hpp"
#include "ZarnKit/UI/Credits/ZarnCreditsViewParts.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Controls/ZarnKitViewParts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

using ZarnCreditsViewParts::CapsuleLabel;
using ZarnCreditsViewParts::qt;
using ZarnCreditsViewParts::withOpacity;
using ZarnKitViewParts::label;

namespace {

// A capsule-shaped bar with a fixed height and a width set by the layout. It expects a finite
// fraction within 0...1, which the banner ensures by passing the result of shownFraction.
class ProgressTrack : public QWidget {
public:
    ProgressTrack(double fraction, QColor accent, int height) : fraction_(fraction), accent_(accent) {
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(rect());
        painter.fillPath(ZarnShapes::capsule(track), QColor(255, 255, 255, 26));
        // A started run shows at least 6 pixels, so small progress stays visible: on a 400 pixel
        // track, 0.01 gives 4 and is raised to 6. Zero draws no fill.
        const double fill = fraction_ > 0 ? std::max(6.0, track.width() * fraction_) : 0;
        if (fill <= 0) return;
        QLinearGradient gradient(0, 0, fill, 0);
        gradient.setColorAt(0, withOpacity(accent_, 0.75));
        gradient.setColorAt(1, accent_);
        // The minimum can exceed a very narrow track, so the width is capped again here: a 4 pixel
        // track gets a fill of 4, not 6.
        painter.fillPath(ZarnShapes::capsule(QRectF(0, 0, std::min(fill, track.width()), track.height())), gradient);
    }

private:
    double fraction_;
    QColor accent_;
};

// A bare symbol without a button frame. QAbstractButton supplies the click handling but leaves the
// painting to its subclasses, so paintEvent must draw the whole look.
class PlainSymbolButton : public QAbstractButton {
public:
    PlainSymbolButton(std::string symbol, double points, QColor color) : symbol_(std::move(symbol)), points_(points), color_(color) {
        setCursor(Qt::PointingHandCursor);
        // The extra 6 leaves room for the 3 pixel inset used when painting. A 9.5 point symbol
        // gives 15.5, truncated to a 15 pixel square, with the symbol spanning 3 to 12.5.
        setFixedSize(int(points + 6), int(points + 6));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ZarnSymbols::paint(painter, symbol_, QRectF(3, 3, points_, points_), color_);
    }

private:
    std::string symbol_;
    double points_;
    QColor color_;
};

} // namespace

ZarnColor ZarnOffloadProgressBanner::accentColor(const MemrookOffloadLiveProgress& progress) {
    // A finished summary is tested first, so it stays in the success colour even if the snapshot
    // still carries a pressure level. The level is matched as exact lower-case text, and other
    // values fall through to violet.
    if (progress.isCompletedSummary) return ZarnGlassTokens::success;
    if (progress.livePressure == "critical") return ZarnGlassTokens::danger;
    if (progress.livePressure == "warning") return ZarnGlassTokens::warning;
    return ZarnGlassTokens::accentViolet;
}

double ZarnOffloadProgressBanner::shownFraction(const MemrookOffloadLiveProgress& progress) {
    const double fraction = progress.fractionCompleted;
    // The finite test must come before the clamp, because NaN compares false with both bounds and
    // would pass through std::clamp into the rounding and the bar width. Infinity also becomes 0
    // here, not 1.
    return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0;
}

std::string ZarnOffloadProgressBanner::percentText(const MemrookOffloadLiveProgress& progress) {
    // Rounds to the nearest whole percent, so 0.996 already reads 100% and 0.004 reads 0%.
    return std::to_string(std::llround(shownFraction(progress) * 100)) + "%";
}

std::string ZarnOffloadProgressBanner::badgeText(const MemrookOffloadLiveProgress& progress, ZarnLanguage language) {
    if (progress.isCompletedSummary) return zarnText("DONE", "TAMAMLANDI", language);
    const std::string steps = std::to_string(progress.stepIndex) + "/" + std::to_string(progress.totalSteps);
    return zarnText("STEP " + steps, "ADIM " + steps, language);
}

ZarnOffloadProgressBanner::StepState ZarnOffloadProgressBanner::stepState(const MemrookOffloadLiveProgress& progress,
                                                                          int step) {
    // Steps count from 1. With stepIndex 3 in a running snapshot, steps 1 and 2 are done, 3 is
    // active and 4 is pending. If the run is neither running nor a summary, step 3 is pending as
    // well. A summary marks all steps done, whatever its index.
    if (progress.isCompletedSummary || step < progress.stepIndex) return StepState::done;
    if (progress.isRunning && step == progress.stepIndex) return StepState::active;
    return StepState::pending;
}

ZarnOffloadProgressBanner::ZarnOffloadProgressBanner(MemrookOffloadLiveProgress progress, ZarnLanguage language,
                                                     bool compact, std::function<void()> onCancel,
                                                     std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent), progress_(std::move(progress)), compact_(compact) {
    auto t = [language](const std::string& en, const std::string& tr) { return zarnText(en, tr, language); };
    // Refers to the member, because the constructor parameter was moved from in the initializer
    // list and no longer holds the snapshot.
    const auto& p = progress_;
    const QColor accent = zarnQColor(accentColor(p));
    const double c = compact ? 1 : 0;
    // Chooses between the compact and full measure. Callers that need whole pixels truncate the
    // result themselves.
    auto pick = [c](double small, double full) { return c ? small : full; };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(int(pick(10, 14)), int(pick(8, 10)), int(pick(10, 14)), int(pick(8, 10)));
    column->setSpacing(int(pick(6, 8)));

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    if (p.isRunning) {
        header->addWidget(new ZarnCreditsViewParts::Spinner(12));
    } else {
        auto* seal = ZarnKitViewParts::symbolImage("checkmark.seal.fill", pick(12, 14), zarnQColor(ZarnGlassTokens::success));
        seal->setObjectName("seal");
        header->addWidget(seal);
    }
    auto* badge = new CapsuleLabel(qt(badgeText(p, language)), ZarnFonts::monospaced(pick(9, 9.5), QFont::Bold), accent,
                                   withOpacity(accent, 0.24), 6, 2);
    badge->setObjectName("stepBadge");
    header->addWidget(badge);
    header->addWidget(label(t(p.phaseTitleEN, p.phaseTitleTR), ZarnFonts::system(pick(11, 12.5), QFont::DemiBold),
                            ZarnGlassTokens::textPrimary));
    header->addStretch(1);
    // Without a positive target there is no meaningful total to show, so the byte text is left
    // out.
    if (p.isRunning && p.targetBytes > 0) {
        auto* bytes = label(ZarnByteFormatter::format(p.allocatedBytes) + " / " + ZarnByteFormatter::format(p.targetBytes),
                            ZarnFonts::monospaced(pick(9.5, 10.5), QFont::DemiBold), ZarnGlassTokens::textSecondary);
        bytes->setObjectName("bytes");
        header->addWidget(bytes);
    }
    auto* percent = label(percentText(p), ZarnFonts::monospaced(pick(10.5, 11.5), QFont::Bold), accent);
    percent->setObjectName("percent");
    header->addWidget(percent);
    // At most one button appears: Cancel during a run, close afterwards. Each also needs a
    // non-empty callback, since calling an empty std::function throws.
    if (p.isRunning && onCancel) {
        auto* cancel = new ZarnButton(qt(t("Cancel", "İptal")), ZarnGlassButtonStyle{false});
        cancel->setObjectName("cancel");
        header->addWidget(cancel);
        // The callback is captured by value because the constructor argument is gone by the time
        // of a click. Using the banner as context ends the connection when the banner is
        // destroyed.
        connect(cancel, &QAbstractButton::clicked, this, [onCancel] { onCancel(); });
    } else if (!p.isRunning && onDismiss) {
        auto* close = new PlainSymbolButton("xmark", 9.5, zarnQColor(ZarnGlassTokens::textMuted));
        close->setObjectName("dismiss");
        header->addWidget(close);
        connect(close, &QAbstractButton::clicked, this, [onDismiss] { onDismiss(); });
    }
    column->addLayout(header);

    auto* bar = new ProgressTrack(shownFraction(p), accent, int(pick(5, 7)));
    bar->setObjectName("progressBar");
    column->addWidget(bar);

    // The detail line is added only if the text chosen for this language has content, so an absent
    // detail leaves no blank row or extra spacing.
    const std::string detail = t(p.detailEN, p.detailTR);
    if (!detail.empty()) {
        auto* line = label(detail, ZarnFonts::monospaced(pick(9.5, 10.5)), ZarnGlassTokens::textSecondary, compact);
        line->setObjectName("detail");
        // Caps the compact detail at two text lines plus the label's top margin, so a long text
        // cannot make the banner grow. With a line spacing of 14 and no margin, the limit is 28
        // pixels.
        if (compact) line->setMaximumHeight(QFontMetrics(line->font()).lineSpacing() * 2 + line->contentsMargins().top());
        column->addWidget(line);
    }

    if (!compact) {
        auto* grid = new QGridLayout;
        grid->setSpacing(6);
        const std::pair<const char*, const char*> titles[] = {{"1. Measure RAM", "1. Bellek Ölçümü"},
                                                              {"2. Freeze Idle Apps", "2. Pasifleri Dondur"},
                                                              {"3. Swap Wave", "3. Swap Dalgası"},
                                                              {"4. Release & Verify", "4. İade & Sonuç"}};
        for (int step = 1; step <= 4; ++step) {
            // The state drives the colour, opacity, font weight and symbol of the pill, so all
            // four must be kept consistent when a state is added.
            const StepState state = stepState(p, step);
            const QColor color = state == StepState::done     ? zarnQColor(ZarnGlassTokens::success)
                                 : state == StepState::active ? accent
                                                              : zarnQColor(ZarnGlassTokens::textMuted);
            double opacity = state == StepState::done ? 0.14 : state == StepState::active ? 0.22 : 0.06;
            // stepState reports done for a summary before it looks at the running flag. In a
            // summary that is still marked running, this gives the current step the stronger tint
            // of an active pill while keeping the done colour and symbol.
            if (state == StepState::done && p.isCompletedSummary && p.isRunning && step == p.stepIndex) opacity = 0.22;
            auto* pill = new CapsuleLabel(qt(t(titles[step - 1].first, titles[step - 1].second)),
                                          ZarnFonts::system(9.5, state == StepState::pending ? QFont::Normal : QFont::DemiBold),
                                          color, withOpacity(color, opacity), 7, 3);
            pill->setSymbol(state == StepState::done ? "checkmark.circle.fill"
                            : state == StepState::active ? "bolt.circle.fill"
                                                         : "circle",
                            9.5, 4);
            pill->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            pill->setObjectName("stepPill");
            // Converts the 1-based step to a cell: step 1 goes to row 0, column 0 and step 4 to
            // row 0, column 3. The division would start a new row at step 5.
            grid->addWidget(pill, (step - 1) / 4, (step - 1) % 4);
        }
        column->addLayout(grid);
    }
}

void ZarnOffloadProgressBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = zarnQColor(accentColor(progress_));
    // Drawn by the parent, so it lies beneath the child widgets.
    ZarnShapes::paintGlassSurface(painter, QRectF(rect()), compact_ ? 10 : 11, withOpacity(accent, 0.12),
                                  withOpacity(accent, 0.4));
}
