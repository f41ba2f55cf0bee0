/*
 * Builds the whole block once, in the constructor, from the values it is given: a title line with
 * an optional badge, then either two usage rows or a line saying that no cap is configured, then
 * one panel for each warning. Nothing is updated afterwards, so changed figures need a new widget.
 * Texts are chosen through the language stored at construction. Each usage row takes its wording
 * from amountText and tests the cap in the same way to decide on its font, colour and progress
 * bar.
 */
#include "ZarnKit/UI/Credits/ZarnAppBudgetSummaryBlock.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ZarnKit/Design/ZarnCreditsUIFormatter.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/UI/Controls/ZarnCompactProgressBar.hpp"
#include "ZarnKit/UI/Credits/ZarnCreditsViewParts.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Controls/ZarnKitViewParts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"

using ZarnCreditsViewParts::CapsuleLabel;
using ZarnCreditsViewParts::withOpacity;
using ZarnKitViewParts::label;
using ZarnKitViewParts::symbolImage;

namespace {

QColor token(const ZarnColor& color) { return zarnQColor(color); }

// Both weights of the amount text get their font here, so a change to how digits are spaced
// belongs in this function and reaches capped and uncapped rows alike.
QFont tabular(double points, QFont::Weight weight) {
    QFont font = ZarnFonts::system(points, weight);
    // DejaVu and the system fonts draw digits of equal width already.
    return font;
}

} // namespace

ZarnAppBudgetSummaryBlock::ZarnAppBudgetSummaryBlock(std::string appName, std::optional<ZarnAppBudgetStatus> budget,
                                                     std::vector<ZarnBudgetWarning> warnings, ZarnLanguage language,
                                                     QWidget* parent)
    : QWidget(parent), language_(language) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(symbolImage("gauge.with.dots.needle.33percent", 11, token(ZarnGlassTokens::textSecondary)));
    // Composed in both languages first, so a catalog entry matches the whole English title.
    header->addWidget(label(t(appName + " Spending", appName + " Harcaması"), ZarnFonts::system(11.5, QFont::DemiBold),
                            ZarnGlassTokens::textPrimary));
    header->addStretch(1);
    // At most one badge appears. exceeded is tested first for both colour and text, so a budget
    // with both flags set shows the reached cap and not the near one.
    if (budget && (budget->exceeded || budget->nearLimit)) {
        const QColor tint = token(budget->exceeded ? ZarnGlassTokens::danger : ZarnGlassTokens::warning);
        const std::string text = budget->exceeded ? t("Cap Reached", "Limit Doldu") : t("Near Cap", "Limite Yakın");
        auto* badge = new CapsuleLabel(ZarnCreditsViewParts::qt(text), ZarnFonts::system(10, QFont::DemiBold), tint,
                                       withOpacity(tint, 0.16), 6, 2);
        badge->setObjectName("budgetBadge");
        header->addWidget(badge);
    }
    stack->addLayout(header);

    // A missing budget differs from a budget without caps. The first gives the single muted line
    // below; the second still gives both rows, each with its spent amount and "No cap". Today and
    // the month are judged separately, so one can have a bar while the other has none.
    if (budget) {
        stack->addWidget(usageRow(t("Today", "Bugün"), budget->spentTodayCredits, budget->dailyLimitCredits,
                                  budget->effectiveDailyRatio()));
        stack->addWidget(usageRow(t("This Month", "Bu Ay"), budget->spentMonthCredits, budget->monthlyLimitCredits,
                                  budget->effectiveMonthlyRatio()));
    } else {
        auto* none = label(t("No spending cap configured for " + appName + " yet.",
                             appName + " için henüz harcama limiti tanımlanmadı."),
                           ZarnFonts::system(11), ZarnGlassTokens::textMuted, true);
        none->setObjectName("noBudget");
        stack->addWidget(none);
    }

    // Warnings do not depend on the budget and appear even when it is absent, in the order they
    // were passed in. With none, no empty layout is added, which would cost an extra gap in the
    // stack.
    if (!warnings.empty()) {
        auto* list = new QVBoxLayout;
        list->setSpacing(5);
        for (const auto& warning : warnings) list->addWidget(warningRow(warning));
        stack->addLayout(list);
    }
}

std::string ZarnAppBudgetSummaryBlock::t(const std::string& en, const std::string& tr) const {
    return zarnText(en, tr, language_);
}

// A cap of zero or below is treated like a missing one, so the text never reads "x / 0". The
// percentage comes from the ratio passed in and is not worked out from spent and cap: 150 spent of
// 500 with no ratio is shown with the percentage for 0. Being static, it takes the language as an
// argument.
std::string ZarnAppBudgetSummaryBlock::amountText(double spent, std::optional<double> cap, std::optional<double> ratio,
                                                  ZarnLanguage language) {
    const std::string unit = zarnText("cr", "kr", language);
    const std::string spentText = ZarnCreditsUIFormatter::formatCredits(spent, language);
    if (cap && *cap > 0) {
        return spentText + " / " + ZarnCreditsUIFormatter::formatCredits(*cap, language) + " " + unit + " (" +
               std::to_string(ZarnCreditsUIFormatter::capPercent(ratio.value_or(0))) + "%)";
    }
    return spentText + " " + unit + " · " + zarnText("No cap", "Limitsiz", language);
}

QWidget* ZarnAppBudgetSummaryBlock::usageRow(const std::string& title, double spent, std::optional<double> cap,
                                             std::optional<double> ratio) {
    // Created without a parent. The caller must add it to a layout of this block, which then takes
    // ownership; warningRow hands over its panel in the same way.
    auto* row = new QWidget;
    auto* stack = new QVBoxLayout(row);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(label(title, ZarnFonts::system(11), ZarnGlassTokens::textSecondary));
    line->addStretch(1);
    // Must stay the same test as in amountText, or a row could say "No cap" and still draw a bar.
    const bool capped = cap && *cap > 0;
    auto* amount = label(amountText(spent, cap, ratio, language_),
                         capped ? tabular(11, QFont::Medium) : tabular(11, QFont::Normal),
                         capped ? ZarnGlassTokens::textPrimary : ZarnGlassTokens::textSecondary);
    amount->setObjectName("amount");
    line->addWidget(amount);
    stack->addLayout(line);
    if (capped) {
        // A missing ratio counts as 0 and gives an empty bar in the success colour. The limits are
        // inclusive: 0.79 is success, 0.8 is warning, and 1 or more is danger.
        const double value = ratio.value_or(0);
        const ZarnColor& tint = value >= 1     ? ZarnGlassTokens::danger
                                : value >= 0.8 ? ZarnGlassTokens::warning
                                               : ZarnGlassTokens::success;
        stack->addWidget(new ZarnCompactProgressBar(value, token(tint)));
    }
    return row;
}

QWidget* ZarnAppBudgetSummaryBlock::warningRow(const ZarnBudgetWarning& warning) {
    const bool critical = warning.isCritical();
    const QColor tint = token(critical ? ZarnGlassTokens::danger : ZarnGlassTokens::warning);
    auto* panel = new ZarnKitViewParts::FilledPanel(withOpacity(tint, 0.14), 8, withOpacity(tint, 0.32));
    panel->setObjectName("warning");
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    auto* symbol = symbolImage(critical ? "exclamationmark.octagon.fill" : "exclamationmark.triangle.fill", 11, tint);
    symbol->setObjectName(critical ? "critical" : "notice");
    // One point lower, in line with the message's first line.
    symbol->setFixedSize(11, 12);
    // The label is 12 high for a symbol of size 11, so aligning to the bottom puts the spare point
    // above it.
    symbol->setAlignment(Qt::AlignBottom);
    row->addWidget(symbol, 0, Qt::AlignTop);
    row->addWidget(label(warning.message, ZarnFonts::system(11), ZarnGlassTokens::textPrimary, true), 1, Qt::AlignTop);
    return panel;
}
