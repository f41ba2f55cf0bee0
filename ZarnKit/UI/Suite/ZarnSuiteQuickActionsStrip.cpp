/*
 * Turns the suite's current state into a row of command chips and reports what became of each
 * click. The constructor asks the static builder for the chip descriptions, stores them, and makes
 * one button per entry inside a horizontally scrolling row. A click looks up its stored
 * description and goes to the command bus on one of two routes: a background execution that
 * answers later, or a direct send that answers at once. Each route has its own function for
 * choosing the text given to the feedback callback. The chip list does not change after
 * construction, and the button handlers depend on that.
 */
#include "ZarnKit/UI/Suite/ZarnSuiteQuickActionsStrip.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/System/ZarnSuiteCommandBus.hpp"
#include "ZarnKit/UI/Credits/ZarnCreditsViewParts.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Controls/ZarnKitViewParts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

using ZarnCreditsViewParts::qt;
using Kind = ZarnSuiteCommandKind;

namespace {

// Fixed tints that tie a chip to its sibling: violet for Memrook, pink for Haltwick and cyan for
// Kelvane. Two chips use shared design colours instead, warning for thawing and danger for killing
// frozen apps.
constexpr ZarnColor memoryViolet = ZarnColor::fromHex(0xA98BFF);
constexpr ZarnColor killerPink = ZarnColor::fromHex(0xFF6B81);
constexpr ZarnColor thermalCyan = ZarnColor::fromHex(0x38E8FF);

// One chip: a tinted capsule with a symbol and a one-line title.
class SuiteChip : public QAbstractButton {
public:
    SuiteChip(const ZarnSuiteQuickActionsStrip::Chip& chip, bool compact, QWidget* parent = nullptr)
        : QAbstractButton(parent), tint_(zarnQColor(chip.tint)), emphasized_(chip.emphasized), compact_(compact),
          symbol_(chip.symbol) {
        setText(qt(chip.title));
        setToolTip(qt(chip.helpText));
        setCursor(Qt::PointingHandCursor);
        // With a fixed policy the layout gives the chip exactly its size hint. A narrow strip
        // therefore scrolls instead of squeezing the titles.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // Must add up the same parts as paintEvent, including the gap of 5 between symbol and title,
    // or the title gets clipped. In compact form a 40 pixel wide title gives 16 + 9.5 + 5 + 40 =
    // 70.5, rounded up to 71.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(titleFont());
        const double width = 2 * paddingX() + symbolSize() + 5 + metrics.horizontalAdvance(text());
        return QSize(int(std::ceil(width)), int(std::ceil(metrics.height() + 2 * paddingY())));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Set before anything is drawn, so the surface, symbol and title all dim together while
        // the chip is pressed.
        if (isDown()) painter.setOpacity(0.78);
        const QRectF body(rect());
        // A corner radius of half the height makes the ends fully round at either chip size.
        ZarnShapes::paintGlassSurface(painter, body, body.height() / 2,
                                      ZarnCreditsViewParts::withOpacity(tint_, emphasized_ ? 0.3 : 0.14),
                                      ZarnCreditsViewParts::withOpacity(tint_, emphasized_ ? 0.65 : 0.32));
        // An emphasized chip has a much stronger fill of its own tint, so its symbol and title
        // switch to white to stand out from it.
        const QColor foreground = emphasized_ ? QColor(Qt::white) : tint_;
        const double size = symbolSize();
        ZarnSymbols::paint(painter, symbol_, QRectF(paddingX(), (body.height() - size) / 2, size, size), foreground);
        painter.setFont(titleFont());
        painter.setPen(foreground);
        // The title starts after the left padding, the symbol and the gap: 8 + 9.5 + 5 = 22.5 in
        // compact form. This has to match the sum in sizeHint.
        const double x = paddingX() + size + 5;
        painter.drawText(QRectF(x, 0, body.width() - x, body.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    QFont titleFont() const { return ZarnFonts::system(compact_ ? 10 : 11, QFont::DemiBold); }
    double symbolSize() const { return compact_ ? 9.5 : 10.5; }
    double paddingX() const { return compact_ ? 8 : 10; }
    double paddingY() const { return compact_ ? 4 : 5; }

    QColor tint_;
    bool emphasized_;
    bool compact_;
    std::string symbol_;
};

// The background of the full layout's row. The compact layout uses a plain widget, so whatever
// lies behind it shows through.
class SurfaceRow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), zarnQColor(ZarnGlassTokens::surface1));
    }
};

} // namespace

bool ZarnSuiteQuickActionsStrip::isAvailable(ZarnSuiteApp sibling, ZarnSuiteApp currentApp) {
    // The host is ruled out first, so its own tool and installation are not looked up. For a
    // sibling, the installation check runs only if the command-line tool was not found.
    if (sibling == currentApp) return false;
    return sibling.isCLIAvailable() || sibling.isInstalled();
}

// Builds the list in a fixed order: Memrook, Haltwick, Kelvane. The host is not filtered here, so
// `available` must return false for it. With all three available and no frozen apps, the full
// layout gets 8 chips and the compact one 5; frozen apps add one more to either. `available` is
// called without a check, so it must not be empty.
std::vector<ZarnSuiteQuickActionsStrip::Chip> ZarnSuiteQuickActionsStrip::chips(
    ZarnSuiteApp currentApp, const std::optional<ZarnVirtualMemorySummary>& vmSummary,
    const std::optional<HaltwickLiveStatus>& haltwickStatus, ZarnLanguage language, bool compact,
    const std::function<bool(ZarnSuiteApp)>& available) {
    (void)currentApp;
    auto t = [language](const std::string& en, const std::string& tr) { return zarnText(en, tr, language); };
    std::vector<Chip> result;
    const auto memrook = ZarnSuiteApp::memrook, haltwick = ZarnSuiteApp::haltwick, kelvane = ZarnSuiteApp::kelvane;
    if (available(memrook)) {
        result.push_back({t("Smart RAM Offload", "Akıllı RAM Aç"), "bolt.fill", memoryViolet, false,
                          t("Trigger Memrook smart memory offload in the background",
                            "Arka planda Memrook akıllı bellek rahatlatmayı çalıştır"),
                          Kind::memrookSmartOffload, memrook, true, "Sent Smart RAM Offload to Memrook",
                          "Memrook Akıllı RAM Açma tetiklendi"});
        // Thawing is offered only when a summary exists and counts at least one frozen app. With a
        // count of 3 the title reads "Thaw Apps (3)"; with no summary or a count of 0 the chip is
        // left out.
        if (vmSummary && vmSummary->frozenAppCount >= 1) {
            const std::string count = std::to_string(vmSummary->frozenAppCount);
            result.push_back({t("Thaw Apps (" + count + ")", "Donukları Uyandır (" + count + ")"), "sun.max.fill",
                              ZarnGlassTokens::warning, false,
                              t("Resume all apps frozen by Memrook", "Memrook tarafından dondurulan tüm uygulamaları uyandır"),
                              Kind::memrookThawAll, memrook, true, "Sent Thaw All command to Memrook",
                              "Memrook tüm donukları uyandırma komutu gönderildi"});
        }
        // Compact mode drops the chips that open a sibling's detailed view, and the same test
        // guards the usage and thermals chips below.
        if (!compact)
            result.push_back({t("Virtual Disk Lab", "Sanal Disk Lab"), "externaldrive.badge.timemachine", memoryViolet,
                              false,
                              t("Open Memrook Virtual Disk & mmap Pool Lab",
                                "Memrook Sanal Disk ve Bellek Havuzu Laboratuvarını aç"),
                              Kind::memrookOpenDiskLab, memrook, false, "Opening Memrook Virtual Disk Lab",
                              "Memrook Sanal Disk Laboratuvarı açılıyor"});
    }
    if (available(haltwick)) {
        // Unlike thawing, killing stays on offer without a count, because the status may be
        // missing. A count of 2 gives "Kill Frozen (2)" and an emphasized chip; no status or a
        // count of 0 gives the plain title without emphasis.
        const bool counted = haltwickStatus && haltwickStatus->problematicCount >= 1;
        const std::string count = counted ? std::to_string(haltwickStatus->problematicCount) : "";
        result.push_back({counted ? t("Kill Frozen (" + count + ")", "Donmuşları Öldür (" + count + ")")
                                  : t("Kill Frozen", "Donmuşları Öldür"),
                          "xmark.octagon.fill", ZarnGlassTokens::danger, counted,
                          t("Terminate unresponsive or frozen apps via Haltwick",
                            "Yanıt vermeyen/donmuş uygulamaları Haltwick ile sonlandır"),
                          Kind::haltwickAllFrozen, haltwick, true, "Sent Kill All Frozen command to Haltwick",
                          "Haltwick'e donmuş uygulamaları öldürme komutu gönderildi"});
        // This chip and the remaining Haltwick ones open or toggle something on screen, so they
        // carry false for throughExecute and are sent directly, unlike the kill command above.
        result.push_back({t("Target Window", "Pencere Hedefle"), "scope", killerPink, false,
                          t("Activate Haltwick crosshair to click-kill any frozen window",
                            "Herhangi bir donmuş pencereyi tıklayıp öldürmek için Haltwick nişangahını aç"),
                          Kind::haltwickOpenCrosshair, haltwick, false, "Haltwick window targeter activated",
                          "Haltwick pencere hedefleme nişangahı açıldı"});
        result.push_back({t("Quick Kill HUD", "Hızlı Öldür HUD"), "bolt.circle.fill", killerPink, false,
                          t("Toggle Haltwick floating Quick Kill HUD", "Haltwick yüzen Hızlı Öldürme panelini aç/kapat"),
                          Kind::haltwickToggleQuickHUD, haltwick, false, "Toggled Haltwick Quick HUD",
                          "Haltwick Hızlı Öldür HUD açıldı/kapatıldı"});
        if (!compact)
            result.push_back({t("24h Usage", "24s Analiz"), "chart.bar.xaxis", killerPink, false,
                              t("Open Haltwick 24h CPU / RAM / Disk analytics",
                                "Haltwick 24 saatlik CPU / RAM / Disk analizini aç"),
                              Kind::haltwickOpenAnalytics24h, haltwick, false, "Opening Haltwick 24h Analytics",
                              "Haltwick 24 Saatlik Analiz açılıyor"});
    }
    if (available(kelvane)) {
        result.push_back({"Kelvane HUD", "rectangle.inset.topright.filled", thermalCyan, false,
                          t("Show or hide the Kelvane floating desktop telemetry HUD",
                            "Kelvane masaüstü yüzen sensör HUD'unu aç/kapat"),
                          Kind::kelvaneToggleHUD, kelvane, false, "Toggled Kelvane Floating HUD",
                          "Kelvane Masaüstü HUD açıldı/kapatıldı"});
        if (!compact)
            result.push_back({t("Thermals & Fan", "Sıcaklık & Fan"), "thermometer.medium", thermalCyan, false,
                              t("Open Kelvane live thermal sensors, fan RPM & power view",
                                "Kelvane canlı sıcaklık sensörleri, fan RPM ve güç ekranını aç"),
                              Kind::kelvaneOpenThermalsPower, kelvane, false, "Opening Kelvane Thermals & Power",
                              "Kelvane Sıcaklık ve Fan ekranı açılıyor"});
    }
    return result;
}

std::string ZarnSuiteQuickActionsStrip::executeOutcome(const ZarnSuiteCommandResult& result, const Chip& chip,
                                                       ZarnLanguage language) {
    // A summary from the bus takes precedence for success and failure alike, and is shown as it
    // came, without translation. The chip's own text is used for a success without a summary, and
    // the message about the tool for a failure without one.
    if (!result.summary.empty()) return result.summary;
    if (result.succeeded) return zarnText(chip.successEN, chip.successTR, language);
    const std::string name(chip.target.rawValue());
    return zarnText(name + " CLI is unavailable", name + " CLI bulunamadı", language);
}

std::string ZarnSuiteQuickActionsStrip::sendOutcome(bool delivered, const Chip& chip, ZarnLanguage language) {
    // Delivery is judged first, so the sibling's state is queried only after a failure. If the
    // sibling is neither running nor installed, the last line applies; if either holds, the text
    // reports a failed delivery instead.
    if (delivered) return zarnText(chip.successEN, chip.successTR, language);
    const std::string name(chip.target.rawValue());
    // A sibling that is there but could not be reached is not "not installed".
    if (chip.target.isRunning() || chip.target.isInstalled())
        return zarnText("Could not deliver the command to " + name, "Komut " + name + " uygulamasına iletilemedi",
                        language);
    return zarnText(name + " is not installed", name + " kurulu değil", language);
}

ZarnSuiteQuickActionsStrip::ZarnSuiteQuickActionsStrip(ZarnSuiteApp currentApp,
                                                       std::optional<ZarnVirtualMemorySummary> vmSummary,
                                                       std::optional<HaltwickLiveStatus> haltwickStatus,
                                                       ZarnLanguage language, bool compact, Feedback onFeedback,
                                                       ZarnSuiteCommandBus* bus, QWidget* parent)
    : QWidget(parent), currentApp_(currentApp), language_(language), onFeedback_(std::move(onFeedback)),
      bus_(bus ? bus : &ZarnSuiteCommandBus::shared()) {
    // The host is bound into the predicate here, which is what keeps its own chips out of the
    // list.
    chips_ = chips(currentApp, vmSummary, haltwickStatus, language, compact,
                   [currentApp](ZarnSuiteApp sibling) { return isAvailable(sibling, currentApp); });
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // With no chips the strip shrinks to nothing and builds no row. Returning here also keeps the
    // full layout's "Suite Actions" heading from appearing alone.
    if (chips_.empty()) {
        setFixedSize(0, 0);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        return;
    }
    QWidget* row = compact ? new QWidget : new SurfaceRow;
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(compact ? 6 : 8);
    layout->setContentsMargins(compact ? 2 : 14, compact ? 0 : 7, compact ? 2 : 14, compact ? 0 : 7);
    if (!compact) {
        auto* header = new QHBoxLayout;
        header->setSpacing(5);
        header->setContentsMargins(0, 0, 2, 0);
        const QColor muted = zarnQColor(ZarnGlassTokens::textMuted);
        header->addWidget(ZarnKitViewParts::symbolImage("square.grid.2x2.fill", 10, muted));
        header->addWidget(ZarnKitViewParts::label(zarnText("Suite Actions", "Suite Hızlı İşlemler", language),
                                                  ZarnFonts::system(10.5, QFont::Bold), muted));
        layout->addLayout(header);
    }
    for (std::size_t index = 0; index < chips_.size(); ++index) {
        auto* button = new SuiteChip(chips_[index], compact);
        // The command kind serves as the object name, which lets a button be found by the command
        // it sends.
        button->setObjectName(qt(chips_[index].kind.rawValue()));
        layout->addWidget(button);
        // Captures the position rather than a reference to the chip. It stays valid because chips_
        // is filled before this loop and not changed afterwards; code that rebuilds the list must
        // rebuild the buttons too.
        connect(button, &QAbstractButton::clicked, this, [this, index] { trigger(chips_[index]); });
    }
    // Takes up spare width at the end, so the chips stay together on the left when the row is
    // wider than they need.
    layout->addStretch(1);
    // Only the row paints: the scroll area and its viewport stay see-through.
    QScrollArea* scroll = ZarnKitViewParts::clearScrollArea(row);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Read after the row is filled, since the hint comes from its contents. The scroll area and
    // the strip are pinned to the same height, so the row fits without vertical scrolling.
    const int height = row->sizeHint().height();
    scroll->setFixedHeight(height);
    setFixedHeight(height);
    outer->addWidget(scroll);
}

// Routes a click by the chip's throughExecute flag. Both branches name the host as the sender and
// the chip's target as the receiver, and both end in one feedback text.
void ZarnSuiteQuickActionsStrip::trigger(const Chip& chip) {
    if (chip.throughExecute) {
        // The task holds copies, so the outcome still arrives when the strip is gone.
        bus_->executeInBackground(chip.kind, currentApp_, chip.target,
                                  [chip, language = language_, feedback = onFeedback_](ZarnSuiteCommandResult result) {
                                      // The result may arrive after the strip is destroyed, so
                                      // this uses the captured feedback and language, not members.
                                      // Whatever the host's callback refers to must therefore live
                                      // long enough too. An empty callback is skipped, but the
                                      // command still runs.
                                      if (feedback) feedback(executeOutcome(result, chip, language));
                                  },
                                  std::nullopt, std::nullopt, std::nullopt, false, false, {}, 45);
        return;
    }
    // Here the outcome is known when the call returns, so the feedback is given before trigger
    // ends and can use the members directly.
    const bool delivered =
        bus_->send(chip.kind, currentApp_, chip.target, std::nullopt, std::nullopt, std::nullopt, true, true);
    if (onFeedback_) onFeedback_(sendOutcome(delivered, chip, language_));
}
