// The suite status widgets: the quick-actions strip, the virtual-memory pill and gauge card and
// the offload banner, against figures as the memory sibling publishes them.
#include <QVBoxLayout>

#include <memory>

#include "Platform/Applications/ZarnFakeApplicationEnvironment.hpp"
#include "Screenshots/ScreenshotRegistry.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"
#include "ZarnKit/UI/Suite/ZarnOffloadProgressBanner.hpp"
#include "ZarnKit/UI/Suite/ZarnSuiteQuickActionsStrip.hpp"
#include "ZarnKit/UI/Suite/ZarnVirtualMemoryGaugeCard.hpp"
#include "ZarnKit/UI/Suite/ZarnVirtualMemoryHeaderPill.hpp"

namespace {

using sorvik::screenshots::Registration;

// The three siblings installed, the memory sibling running, while `body` builds the widget.
template <typename Body>
std::unique_ptr<QWidget> withSiblings(Body body) {
    // Only lookups made while body runs meet this environment. By the time the caller holds the
    // widget the previous one is shared again, so whatever the picture needs from the siblings has
    // to be read during construction.
    auto fake = std::make_shared<ZarnFakeApplicationEnvironment>();
    for (const ZarnSuiteApp app : {ZarnSuiteApp::memrook, ZarnSuiteApp::haltwick, ZarnSuiteApp::kelvane})
        fake->setInstalled(app.bundleIdentifier(), "/usr/share/applications/" + app.bundleIdentifier() + ".desktop");
    fake->setRunning({{4100, ZarnSuiteApp::memrook.bundleIdentifier(), "Memrook"}});
    // setShared hands back the environment it replaces, which is kept to be put back after the
    // build; otherwise the fake would stay in place for screenshots built later.
    const auto previous = ZarnApplicationEnvironment::setShared(fake);
    auto widget = body();
    ZarnApplicationEnvironment::setShared(previous);
    return widget;
}

ZarnVirtualMemorySummary busySummary() {
    ZarnVirtualMemorySummary s;
    s.physicalTotalBytes = 16000000000;
    s.physicalUsedBytes = 12400000000;
    s.swapTotalBytes = 4000000000;
    s.swapUsedBytes = 1250000000;
    s.swapFileCount = 2;
    s.swapEncrypted = true;
    s.pressureLevel = "warning";
    s.isMemrookRunning = true;
    s.activeDiskPoolCount = 1;
    s.diskPoolVirtualBytes = 8000000000;
    s.diskPoolActualDiskBytes = 2100000000;
    s.diskPoolNames = {"pool-a"};
    s.mountedSparseDiskCount = 1;
    s.sparseDiskVirtualBytes = 20000000000;
    s.sparseDiskActualBytes = 3400000000;
    s.sparseDiskNames = {"MemrookSparse.sparsebundle"};
    s.frozenAppCount = 3;
    s.reclaimedFromFrozenBytes = 750000000;
    return s;
}

// A quiet machine at 6 of 16 GB, or 37.5 %. Swap, pools, sparse disks and frozen apps are left at
// the struct's defaults.
ZarnVirtualMemorySummary idleSummary() {
    ZarnVirtualMemorySummary s;
    s.physicalTotalBytes = 16000000000;
    s.physicalUsedBytes = 6000000000;
    s.pressureLevel = "normal";
    return s;
}

// Stacks the widgets from top to bottom. The layout belongs to root, so adding a widget makes root
// its parent and owner; callers pass plain new pointers and must not delete them.
std::unique_ptr<QWidget> column(std::initializer_list<QWidget*> widgets, int width) {
    auto root = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    // Left alignment keeps each widget at its own width instead of stretching it across the
    // column.
    for (QWidget* widget : widgets) layout->addWidget(widget, 0, Qt::AlignLeft);
    root->setMinimumWidth(width);
    return root;
}

// Read anew on each call, so a builder gets the language current when it runs, not the one at
// registration.
ZarnLanguage language() { return ZarnLanguage::current(); }

// The full strip gets a haltwick status with two problems and the compact one gets none, so one
// picture shows both inputs. Both are created inside withSiblings, while the fake environment is
// shared.
const Registration strip{{"suite-quick-actions", "full-and-compact", [] {
    return withSiblings([] {
        HaltwickLiveStatus haltwick;
        haltwick.problematicCount = 2;
        auto* full = new ZarnSuiteQuickActionsStrip(ZarnSuiteApp::sorvik, busySummary(), haltwick, language(), false, {});
        auto* compact = new ZarnSuiteQuickActionsStrip(ZarnSuiteApp::sorvik, busySummary(), std::nullopt, language(), true, {});
        full->setMinimumWidth(1100);
        compact->setMinimumWidth(640);
        return column({full, compact}, 1130);
    });
}}};

// Five pills from calm to critical: no swap at normal pressure, swap in use at normal pressure,
// warning without swap, warning with swap, and critical with swap. Each variant changes one field
// of a fresh summary, so the differences between pills stay traceable.
const Registration pills{{"virtual-memory-pill", "states", [] {
    auto critical = busySummary();
    critical.pressureLevel = "critical";
    auto swapOnly = idleSummary();
    swapOnly.swapUsedBytes = 1200000000;
    auto warning = idleSummary();
    warning.pressureLevel = "warning";
    return column({new ZarnVirtualMemoryHeaderPill(idleSummary(), language()),
                   new ZarnVirtualMemoryHeaderPill(swapOnly, language()),
                   new ZarnVirtualMemoryHeaderPill(warning, language()),
                   new ZarnVirtualMemoryHeaderPill(busySummary(), language()),
                   new ZarnVirtualMemoryHeaderPill(critical, language())},
                  420);
}}};

const Registration cardBusy{{"virtual-memory-card", "active", [] {
    return withSiblings([] {
        return std::unique_ptr<QWidget>(
            new ZarnVirtualMemoryGaugeCard(busySummary(), language(), QColor(0xFF, 0x7A, 0x59), ZarnSuiteApp::sorvik, {}));
    });
}, QSize(720, 215)}};

// Built without withSiblings, so no fake environment is shared for this card, and at 420 instead
// of 720 wide to show the narrow layout.
const Registration cardIdle{{"virtual-memory-card", "standby-narrow", [] {
    return std::unique_ptr<QWidget>(
        new ZarnVirtualMemoryGaugeCard(idleSummary(), language(), QColor(0xFF, 0x7A, 0x59), ZarnSuiteApp::sorvik, {}));
}, QSize(420, 300)}};

// Filled by position, so the values must keep the order of the struct's fields; the same holds for
// finished below.
MemrookOffloadLiveProgress running() {
    return {{}, true, false, 2, 4, 0.46, "Freezing idle apps", "Pasif uygulamalar donduruluyor",
            "Froze Safari, Mail and 2 more · waiting for the swap wave", "Safari, Mail ve 2 uygulama donduruldu · swap dalgası bekleniyor",
            2600000000, 6000000000, {"Safari", "Mail"}, "warning"};
}

// The two flags are swapped against running, and the 5.8 GB in both texts repeats the 5800000000
// bytes passed after them, so change them together.
MemrookOffloadLiveProgress finished() {
    return {{}, false, true, 4, 4, 1, "Offload complete", "Rahatlatma tamamlandı", "Released 5.8 GB to apps",
            "Uygulamalara 5,8 GB iade edildi", 5800000000, 6000000000, {}, "normal"};
}

const Registration banners{{"offload-banner", "running-done-compact", [] {
    auto* full = new ZarnOffloadProgressBanner(running(), language(), false, [] {}, [] {});
    auto* done = new ZarnOffloadProgressBanner(finished(), language(), false, [] {}, [] {});
    auto* compact = new ZarnOffloadProgressBanner(running(), language(), true, [] {}, [] {});
    // One fixed width makes the three banners comparable; with the column's side margins of 16
    // each it gives the 652 passed below.
    for (QWidget* widget : {static_cast<QWidget*>(full), static_cast<QWidget*>(done), static_cast<QWidget*>(compact)})
        widget->setFixedWidth(620);
    return column({full, done, compact}, 652);
}}};

} // namespace
