/*
 * Turns one memory summary into a finished card. The static functions derive texts, tints and pill
 * contents from the summary alone, and the constructor places their results in widgets once;
 * nothing here changes those figures later. Resizing goes through arrange(), which moves the
 * existing gauges and pills without rebuilding them. Clicks leave the card in two ways:
 * runCommand() hands a command to the bus in the background and reports its outcome through the
 * feedback callback, while openDiskLab() queues an envelope and then wakes or opens the other
 * application without reporting back.
 */
#include "ZarnKit/UI/Suite/ZarnVirtualMemoryGaugeCard.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Platform/Applications/ZarnApplicationEnvironment.hpp"
#include "Platform/Notifications/ZarnDistributedNotificationCenter.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/System/ZarnSuiteCommandBus.hpp"
#include "ZarnKit/System/ZarnSuiteCommandEnvelope.hpp"
#include "ZarnKit/Utilities/ZarnByteFormatter.hpp"
#include "ZarnKit/UI/Controls/ZarnButton.hpp"
#include "ZarnKit/UI/Credits/ZarnCreditsViewParts.hpp"
#include "ZarnKit/UI/Controls/ZarnFlowLayout.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Controls/ZarnGlassCard.hpp"
#include "ZarnKit/UI/Controls/ZarnKitViewParts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"

using ZarnCreditsViewParts::CapsuleLabel;
using ZarnCreditsViewParts::qt;
using ZarnCreditsViewParts::withOpacity;
using ZarnKitViewParts::label;
using Kind = ZarnSuiteCommandKind;

namespace {

constexpr ZarnColor mint{71 / 255.0, 230 / 255.0, 193 / 255.0, 1.0};

std::string bytesText(std::int64_t bytes) { return ZarnByteFormatter::format(bytes); }

// Rounded half away from zero, from a share already held within 0...100.
std::string percentText(double percent) { return std::to_string(std::llround(std::clamp(percent, 0.0, 100.0))); }

// Share of physical memory in use, 0 to 100: 12 GB used of 16 GB gives 75. A total of zero or less
// yields 0 instead of a division by zero, and a used figure above the total is held at 100.
double physicalPercent(const ZarnVirtualMemorySummary& summary) {
    if (summary.physicalTotalBytes <= 0) return 0;
    return std::clamp(double(summary.physicalUsedBytes) / double(summary.physicalTotalBytes) * 100, 0.0, 100.0);
}

// The separator goes in front of a name once the result holds text, so a list of two reads "a, b"
// and an empty list gives an empty string. pills() relies on that empty string to mean that there
// is no detail row.
std::string joined(const std::vector<std::string>& names) {
    std::string result;
    for (const auto& name : names) result += (result.empty() ? "" : ", ") + name;
    return result;
}

// A titled bar with a gradient fill of at least 4 points for any positive fraction.
class GaugeBar : public QWidget {
public:
    // A NaN or infinite fraction becomes 0 before it is stored, because std::clamp would let NaN
    // through. fraction_ therefore stays within 0 to 1, which paintEvent depends on for its
    // widths.
    GaugeBar(const std::string& title, const std::string& value, double fraction, QColor tint)
        : fraction_(std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0), tint_(tint) {
        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(5);
        auto* row = new QHBoxLayout;
        // The title gives way (ending in an ellipsis) before the figures do in a narrow cell.
        auto* titleLabel = new ZarnCreditsViewParts::ElidedLabel(qt(title), ZarnKitViewParts::caption2(QFont::Bold),
                                                                 zarnQColor(ZarnGlassTokens::textSecondary), Qt::ElideRight);
        titleLabel->setObjectName("gaugeTitle");
        // Ignored stops the title's own text width from claiming room, so the layout can squeeze
        // it down to whatever the value label and the 8 pixel gap leave.
        titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(titleLabel, 1);
        row->addSpacing(8);
        auto* valueLabel = label(value, ZarnFonts::monospaced(10.5, QFont::DemiBold), ZarnGlassTokens::textPrimary);
        valueLabel->setObjectName("gaugeValue");
        row->addWidget(valueLabel);
        stack->addLayout(row);
        // Reserves the bottom 6 pixels of the widget. paintEvent draws the track at height() - 6
        // with a height of 6, so the two numbers have to change together or the bar runs into the
        // text.
        stack->addSpacing(6);
    }
    double fraction() const { return fraction_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(0, height() - 6, width(), 6);
        painter.fillPath(ZarnShapes::capsule(track), QColor(255, 255, 255, 20));
        // A small share would be too narrow to see: 0.01 of a 200 pixel track is 2 pixels and is
        // raised to 4. Zero stays zero, so an empty gauge shows the bare track.
        const double fill = fraction_ > 0 ? std::max(4.0, track.width() * fraction_) : 0;
        if (fill <= 0) return;
        // The gradient ends where the fill ends, not at the end of the track, so a short bar still
        // runs through the whole fade from full tint to 0.55 opacity.
        QLinearGradient gradient(track.topLeft(), QPointF(track.left() + fill, track.top()));
        gradient.setColorAt(0, tint_);
        gradient.setColorAt(1, withOpacity(tint_, 0.55));
        painter.fillPath(ZarnShapes::capsule(QRectF(track.left(), track.top(), fill, track.height())), gradient);
    }

private:
    double fraction_;
    QColor tint_;
};

// Builds one pill without a parent. The constructor keeps the pointer in pillWidgets_, and the
// panel gets its parent when arrange() adds it to the grid. The detail row exists only for a
// non-empty detail, so pills can differ in natural height.
QWidget* statPill(const ZarnVirtualMemoryGaugeCard::Pill& pill) {
    auto* panel = new ZarnKitViewParts::FilledPanel(zarnQColor(ZarnGlassTokens::surface1), 8);
    panel->setObjectName("statPill");
    auto* stack = new QVBoxLayout(panel);
    stack->setContentsMargins(9, 7, 9, 7);
    stack->setSpacing(2);
    stack->addWidget(label(pill.label, ZarnFonts::system(9.5), ZarnGlassTokens::textMuted));
    auto* value = label(pill.value, ZarnFonts::monospaced(10.5, QFont::Bold), zarnQColor(pill.tint));
    value->setObjectName("pillValue");
    stack->addWidget(value);
    if (!pill.detail.empty()) {
        auto* detail = new ZarnCreditsViewParts::ElidedLabel(qt(pill.detail), ZarnFonts::monospaced(9),
                                                                   zarnQColor(ZarnGlassTokens::textSecondary));
        detail->setObjectName("pillDetail");
        stack->addWidget(detail);
    }
    return panel;
}

} // namespace

// The first matching test wins, so the order is the ranking: critical pressure outranks active
// Memrook expansion, which outranks swap in use. With critical pressure and active pools the card
// is in the danger colour, not violet. The result tints the title symbol, the state badge and the
// virtual gauge.
ZarnColor ZarnVirtualMemoryGaugeCard::statusColor(const ZarnVirtualMemorySummary& summary) {
    if (summary.pressureLevel == "critical") return ZarnGlassTokens::danger;
    if (summary.isMemrookVirtualExpansionActive()) return ZarnGlassTokens::accentViolet;
    if (summary.swapUsedBytes >= 1) return ZarnGlassTokens::accentCyan;
    return ZarnGlassTokens::success;
}

// The byte figures are printed as they come and only the percentage is clamped, so a used figure
// above the total shows as such next to "(100%)".
std::string ZarnVirtualMemoryGaugeCard::physicalValueText(const ZarnVirtualMemorySummary& summary) {
    return bytesText(summary.physicalUsedBytes) + " / " + bytesText(summary.physicalTotalBytes) + " (" +
           percentText(physicalPercent(summary)) + "%)";
}

std::string ZarnVirtualMemoryGaugeCard::virtualValueText(const ZarnVirtualMemorySummary& summary,
                                                         ZarnLanguage language) {
    // Less than one allocated byte counts as standby, which replaces the whole "used / allocated
    // (percent)" form with a fixed text.
    const std::int64_t allocated = summary.totalVirtualAllocatedBytes();
    if (allocated < 1) return zarnText("0 B (Standby)", "0 B (Boşta)", language);
    return bytesText(summary.totalVirtualUsedBytes()) + " / " + bytesText(allocated) + " (" +
           percentText(summary.virtualUsedPercent()) + "%)";
}

// Returns four pills in a fixed order, whatever the summary holds; unused features stay in place
// with a muted tint or an "Off" value. The card's grid positions follow this order. The braces
// fill Pill by position: label, value, detail, tint.
std::vector<ZarnVirtualMemoryGaugeCard::Pill> ZarnVirtualMemoryGaugeCard::pills(const ZarnVirtualMemorySummary& s,
                                                                                ZarnLanguage language) {
    auto t = [language](const char* en, const char* tr) { return zarnText(en, tr, language); };
    std::vector<Pill> result;
    std::string swapDetail;
    // Without any swap the share would divide by zero, so the detail stays empty. With 1 GB used
    // of 4 GB and encryption on it reads "25% • AES-XTS".
    if (s.swapTotalBytes >= 1) {
        const double share = std::clamp(double(s.swapUsedBytes) / double(s.swapTotalBytes) * 100, 0.0, 100.0);
        swapDetail = percentText(share) + "% • " + (s.swapEncrypted ? "AES-XTS" : "Plain");
    }
    // The file count appears only from one file upwards: three files give "Linux Swap (3)", none
    // gives the bare label. The tint follows the bytes in use, not the count, so configured but
    // idle swap stays in the secondary colour.
    result.push_back({s.swapFileCount < 1 ? "Linux Swap" : "Linux Swap (" + std::to_string(s.swapFileCount) + ")",
                      bytesText(s.swapUsedBytes) + " / " + bytesText(s.swapTotalBytes), swapDetail,
                      s.swapUsedBytes < 1 ? ZarnGlassTokens::textSecondary : ZarnGlassTokens::accentCyan});
    result.push_back({t("mmap Disk Pools", "Disk Bellek Havuzu"),
                      s.activeDiskPoolCount < 1 ? t("Off", "Kapalı")
                                                : bytesText(s.diskPoolActualDiskBytes) + " / " + bytesText(s.diskPoolVirtualBytes),
                      joined(s.diskPoolNames),
                      s.activeDiskPoolCount < 1 ? ZarnGlassTokens::textMuted : ZarnGlassTokens::accentViolet});
    result.push_back({t("Virtual Sparse Disk", "Sanal Seyrek Disk"),
                      s.mountedSparseDiskCount < 1 ? t("Off", "Kapalı")
                                                   : bytesText(s.sparseDiskActualBytes) + " / " + bytesText(s.sparseDiskVirtualBytes),
                      joined(s.sparseDiskNames), s.mountedSparseDiskCount < 1 ? ZarnGlassTokens::textMuted : mint});
    // This pill serves two features. A mounted RAM disk claims the value with its size; otherwise
    // the value counts frozen apps, down to "0 frozen". In the detail, reclaimed bytes take
    // precedence over the RAM disk names. Either a mounted disk or one frozen app is enough for
    // the warning tint.
    result.push_back({t("RAM-Disk / Frozen", "RAM-Disk / Donuk"),
                      s.mountedRAMDiskCount < 1 ? std::to_string(s.frozenAppCount) + " " + t("frozen", "donuk")
                                                : bytesText(s.ramDiskTotalBytes),
                      s.reclaimedFromFrozenBytes >= 1 ? "↓ " + bytesText(s.reclaimedFromFrozenBytes) : joined(s.ramDiskNames),
                      s.mountedRAMDiskCount > 0 || s.frozenAppCount >= 1 ? ZarnGlassTokens::warning
                                                                         : ZarnGlassTokens::textMuted});
    return result;
}

std::string ZarnVirtualMemoryGaugeCard::outcome(const ZarnSuiteCommandResult& result, const std::string& successEN,
                                                const std::string& successTR, ZarnLanguage language) {
    if (!result.summary.empty()) return result.summary;
    if (result.succeeded) return zarnText(successEN, successTR, language);
    return zarnText("Memrook CLI is unavailable", "Memrook CLI bulunamadı", language);
}

void ZarnVirtualMemoryGaugeCard::openDiskLab(ZarnSuiteCommandBus& bus, ZarnSuiteApp sourceApp) {
    const auto memrook = ZarnSuiteApp::memrook;
    const auto envelope = ZarnSuiteCommandEnvelope::make(Kind::memrookOpenDiskLab, sourceApp, memrook);
    // Read once, so the installation check and the choice of delivery below act on the same answer
    // even if the application starts or quits in between.
    const bool wasRunning = memrook.isRunning();
    if (!wasRunning && !memrook.isInstalled()) return;
    // The envelope has to be queued before the notification or the launch, so that the command is
    // already waiting when the other application reacts. If queuing fails, nothing is posted or
    // opened.
    if (!bus.enqueue(envelope)) return;
    if (wasRunning) {
        ZarnDistributedNotificationCenter::shared().post(ZarnSuiteCommandBus::notificationName(memrook));
        (void)memrook.launch();
        return;
    }
    if (const auto installed = memrook.installedURL())
        ZarnApplicationEnvironment::shared()->open(*installed, true);
}

// The bus is held as a plain pointer and used on later clicks, so a bus passed in has to outlive
// the card. Widgets are created without a parent and get one as their layouts are attached to
// `content`, which then goes to the glass card.
ZarnVirtualMemoryGaugeCard::ZarnVirtualMemoryGaugeCard(ZarnVirtualMemorySummary summary, ZarnLanguage language,
                                                       QColor accentColor, ZarnSuiteApp sourceApp, Feedback onFeedback,
                                                       ZarnSuiteCommandBus* bus, QWidget* parent)
    : QWidget(parent), summary_(std::move(summary)), language_(language), sourceApp_(sourceApp),
      onFeedback_(std::move(onFeedback)), bus_(bus ? bus : &ZarnSuiteCommandBus::shared()) {
    auto t = [language](const std::string& en, const std::string& tr) { return zarnText(en, tr, language); };
    // The parameter has been moved from by now, so the body reads the member through this
    // reference.
    const ZarnVirtualMemorySummary& s = summary_;
    const QColor status = zarnQColor(statusColor(s));
    const bool vmActive = s.isAnyVirtualMemoryActive();
    const std::int64_t allocated = s.totalVirtualAllocatedBytes();

    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* badges = new QWidget;
    auto* flow = new ZarnFlowLayout(7, 5, badges);
    auto* title = new QWidget;
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    titleRow->addWidget(ZarnKitViewParts::symbolImage("externaldrive.badge.timemachine", 13, status));
    titleRow->addWidget(label(t("Virtual Memory & Memrook Pools", "Sanal Bellek & Memrook Havuzları"),
                              ZarnKitViewParts::subheadline(QFont::Bold), ZarnGlassTokens::textPrimary));
    flow->addWidget(title);
    auto* state = new CapsuleLabel(qt(vmActive ? t("ACTIVE", "AÇIK") : t("STANDBY", "HAZIR")),
                                   ZarnFonts::monospaced(9.5, QFont::Bold), status, withOpacity(status, 0.22), 7, 2);
    state->setObjectName("stateBadge");
    flow->addWidget(state);
    if (s.isMemrookRunning) {
        const QColor success = zarnQColor(ZarnGlassTokens::success);
        auto* live = new CapsuleLabel("Memrook Live", ZarnFonts::system(9.5, QFont::DemiBold), success,
                                      withOpacity(success, 0.18), 6, 2);
        live->setObjectName("liveBadge");
        flow->addWidget(live);
    }
    // The same one-byte test that takes virtualValueText() out of its standby text, so this badge
    // shows only beside real virtual figures.
    if (allocated >= 1) {
        auto* effective = new CapsuleLabel(qt(t("Effective: ", "Efektif: ") + bytesText(s.totalEffectiveMemoryCapacityBytes())),
                                           ZarnFonts::monospaced(9.5, QFont::DemiBold),
                                           zarnQColor(ZarnGlassTokens::textSecondary),
                                           zarnQColor(ZarnGlassTokens::surface2), 6, 2);
        effective->setObjectName("effectiveBadge");
        flow->addWidget(effective);
    }
    // The stretch of 1 gives the badges the width that the action buttons leave over.
    header->addWidget(badges, 1);

    const auto memrook = ZarnSuiteApp::memrook;
    // Either the command line tool or the installed application is enough for the button row.
    // Within it, Smart Offload is present in both cases, Thaw needs at least one frozen app, and
    // Disk Lab needs the application itself because it has to be opened.
    if (memrook.isCLIAvailable() || memrook.isInstalled()) {
        auto* actions = new QHBoxLayout;
        actions->setSpacing(6);
        // Caption 2, bold, on the label itself: it wins over the glass button's own font.
        const auto captioned = [](ZarnButton* button) {
            button->setLabelFont(ZarnKitViewParts::caption2(QFont::Bold));
            return button;
        };
        auto* offload = captioned(new ZarnButton(qt(t("Smart Offload", "Akıllı RAM Aç")), ZarnGlassButtonStyle{true}));
        offload->setObjectName("smartOffload");
        offload->setSymbol("bolt.fill");
        actions->addWidget(offload);
        // Passing `this` as the context ends the connection with the card, so the captured pointer
        // cannot be used after the card is gone.
        connect(offload, &QAbstractButton::clicked, this, [this] { runCommand(false); });
        if (s.frozenAppCount >= 1) {
            const std::string count = std::to_string(s.frozenAppCount);
            auto* thaw = captioned(new ZarnButton(qt(t("Thaw (", "Uyandır (") + count + ")"), ZarnGlassButtonStyle{false}));
            thaw->setObjectName("thaw");
            thaw->setSymbol("sun.max.fill");
            actions->addWidget(thaw);
            connect(thaw, &QAbstractButton::clicked, this, [this] { runCommand(true); });
        }
        if (memrook.isInstalled()) {
            auto* lab = captioned(new ZarnButton("Disk Lab", ZarnGlassButtonStyle{false}));
            lab->setObjectName("diskLab");
            lab->setSymbol("externaldrive.badge.timemachine");
            actions->addWidget(lab);
            connect(lab, &QAbstractButton::clicked, this, [this] { openDiskLab(*bus_, sourceApp_); });
        }
        header->addLayout(actions);
    }
    stack->addLayout(header);

    // A plain QBoxLayout, not a QVBoxLayout, because arrange() turns it between stacked and side
    // by side.
    gauges_ = new QBoxLayout(QBoxLayout::TopToBottom);
    gauges_->setSpacing(10);
    // GaugeBar takes a fraction while the helpers give percentages, hence the division: 75 becomes
    // 0.75. This bar wears the host's accent colour; the virtual one below wears the status
    // colour.
    auto* physical = new GaugeBar(t("Physical RAM", "Fiziksel RAM"), physicalValueText(s), physicalPercent(s) / 100,
                                  accentColor);
    physical->setObjectName("physicalGauge");
    gauges_->addWidget(physical);
    auto* virtualGauge = new GaugeBar(t("Virtual RAM Area (Swap + Memrook)", "Sanal RAM Alanı (Swap + Memrook)"),
                                      virtualValueText(s, language), s.virtualUsedPercent() / 100, status);
    virtualGauge->setObjectName("virtualGauge");
    gauges_->addWidget(virtualGauge);
    stack->addLayout(gauges_);

    pillGrid_ = new QGridLayout;
    pillGrid_->setHorizontalSpacing(8);
    pillGrid_->setVerticalSpacing(8);
    // The pills are only created here. They enter the grid in arrange(), which knows how many
    // columns fit.
    for (const auto& pill : pills(s, language)) pillWidgets_.push_back(statPill(pill));
    stack->addLayout(pillGrid_);
    // Room beyond what the rows need stays below them.
    stack->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ZarnGlassCard(14, 13, content));
    // Has to come after gauges_, pillGrid_ and pillWidgets_ are filled, since arrange() uses all
    // three. The width may still be provisional here; resizeEvent() repeats the step for later
    // sizes.
    arrange();
}

void ZarnVirtualMemoryGaugeCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void ZarnVirtualMemoryGaugeCard::arrange() {
    // The 28 is twice the 14 passed to ZarnGlassCard, so a change to that argument has to be
    // carried over here.
    const int inner = std::max(0, width() - 28);
    // Two gauge columns of at least 260 with 14 between; pill columns of at least 155 with 8.
    const bool sideBySide = inner >= 534;
    gauges_->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    gauges_->setSpacing(sideBySide ? 14 : 10);
    // n columns need 155n + 8(n - 1) pixels; adding one gap turns that into 163n, so a division
    // gives the count. An inner width of 534 gives 542 / 163 = 3, and 644 gives exactly 4. The
    // clamp keeps one column in a very narrow card and stops at four, the number of pills.
    const int columns = std::clamp((inner + 8) / (155 + 8), 1, 4);
    // Most resizes leave the count alone, and then the grid is not touched. pillColumns_ starts at
    // 0, which the clamp above never yields, so the first call always fills the grid.
    if (columns == pillColumns_) return;
    pillColumns_ = columns;
    for (QWidget* pill : pillWidgets_) pillGrid_->removeWidget(pill);
    // Columns no longer in use go back to stretch 0; otherwise, after a change from four to two,
    // the empty columns would still take their share of the width.
    for (int column = 0; column < 4; ++column) pillGrid_->setColumnStretch(column, column < columns ? 1 : 0);
    // Fills row by row: with three columns the pill at index 3 goes to row 1, column 0; with two
    // columns it goes to row 1, column 1.
    for (std::size_t index = 0; index < pillWidgets_.size(); ++index)
        pillGrid_->addWidget(pillWidgets_[index], int(index) / columns, int(index) % columns);
}

void ZarnVirtualMemoryGaugeCard::runCommand(bool thaw) {
    const std::string en = thaw ? "Thawed all frozen apps via Memrook CLI" : "Completed Memrook Smart RAM Offload";
    const std::string tr = thaw ? "Memrook CLI ile donuk uygulamalar uyandırıldı" : "Memrook Akıllı RAM Açma tamamlandı";
    // The callback holds copies of the texts, language and feedback, not `this`, because the host
    // may replace the card before the command finishes. An empty feedback is skipped, as calling
    // an empty std::function would throw.
    bus_->executeInBackground(thaw ? Kind::memrookThawAll : Kind::memrookSmartOffload, sourceApp_, ZarnSuiteApp::memrook,
                              [en, tr, language = language_, feedback = onFeedback_](ZarnSuiteCommandResult result) {
                                  if (feedback) feedback(outcome(result, en, tr, language));
                              },
                              std::nullopt, std::nullopt, std::nullopt, false, false, {}, 45);
}
