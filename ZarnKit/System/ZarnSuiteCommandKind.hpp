/*
 * Defines the commands suite applications can send each other as one macro list, with a small
 * value type wrapping an entry of it. The list is expanded here into enumerators and named
 * constants, and in the source file into a table of texts, styles and targets and an array of all
 * kinds. Since each expansion keeps the list's order, a kind's enumerator doubles as its index
 * into that table. Text is turned back into a kind by searching the array. JSON and hashing use
 * the text, not the number.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ZarnKit/System/ZarnSuiteApp.hpp"
#include "ZarnKit/System/ZarnSuiteCommandExecutionStyle.hpp"

// The suite's shared command vocabulary in its fixed order, grouped by target: case name
// (also the raw value), execution style and the application the command is meant for.
#define ZARN_SUITE_COMMAND_KINDS(X) \
    X(memrookSmartOffload, headlessFeature, memrook) \
    X(memrookAggressiveOffload, headlessFeature, memrook) \
    X(memrookThawAll, headlessFeature, memrook) \
    X(memrookPurgeCaches, headlessFeature, memrook) \
    X(memrookOpenDiskLab, openUI, memrook) \
    X(memrookToggleMiniGauge, overlayOrMiniUI, memrook) \
    X(memrookOpenPoolManager, openUI, memrook) \
    X(haltwickAllFrozen, headlessFeature, haltwick) \
    X(haltwickOpenCrosshair, overlayOrMiniUI, haltwick) \
    X(haltwickToggleQuickHUD, overlayOrMiniUI, haltwick) \
    X(haltwickKillUnresponsive, headlessFeature, haltwick) \
    X(haltwickFreezeTarget, headlessFeature, haltwick) \
    X(haltwickOpenAnalytics24h, openUI, haltwick) \
    X(haltwickThawTarget, headlessFeature, haltwick) \
    X(haltwickOpenMain, openUI, haltwick) \
    X(kelvaneToggleHUD, overlayOrMiniUI, kelvane) \
    X(kelvaneSnapshot, headlessFeature, kelvane) \
    X(kelvaneOpenThermalsPower, openUI, kelvane) \
    X(kelvaneOpenMain, openUI, kelvane) \
    X(skelmarStartSession, headlessFeature, skelmar) \
    X(skelmarPauseSession, headlessFeature, skelmar) \
    X(skelmarStopSession, headlessFeature, skelmar) \
    X(skelmarToggleShield, headlessFeature, skelmar) \
    X(skelmarToggleMiniTimer, overlayOrMiniUI, skelmar) \
    X(skelmarOpenMain, openUI, skelmar) \
    X(dutalineAddTask, headlessFeature, dutaline) \
    X(dutalineCompleteTask, headlessFeature, dutaline) \
    X(dutalineSyncToday, headlessFeature, dutaline) \
    X(dutalineToggleMiniPanel, overlayOrMiniUI, dutaline) \
    X(dutalineOpenPlanner, openUI, dutaline) \
    X(quorrinPlayPause, headlessFeature, quorrin) \
    X(quorrinNextTrack, headlessFeature, quorrin) \
    X(quorrinOpenLibrary, openUI, quorrin) \
    X(sorvikOpenAudioFile, openUI, sorvik) \
    X(vantrelRefresh, headlessFeature, vantrel) \
    X(vantrelSyncNow, headlessFeature, vantrel) \
    X(vantrelExportReport, headlessFeature, vantrel) \
    X(vantrelToggleHUD, overlayOrMiniUI, vantrel) \
    X(vantrelOpenMain, openUI, vantrel) \
    X(vantrelOpenSettings, openUI, vantrel) \
    X(cogitraRunCleanup, headlessFeature, cogitra) \
    X(cogitraScanNow, headlessFeature, cogitra) \
    X(cogitraResetStats, headlessFeature, cogitra) \
    X(cogitraToggleHUD, overlayOrMiniUI, cogitra) \
    X(cogitraOpenMain, openUI, cogitra) \
    X(cogitraOpenSettings, openUI, cogitra) \
    X(tavrenelPauseAll, headlessFeature, tavrenel) \
    X(tavrenelResumeAll, headlessFeature, tavrenel) \
    X(tavrenelSnapshot, headlessFeature, tavrenel) \
    X(tavrenelToggleHUD, overlayOrMiniUI, tavrenel) \
    X(tavrenelOpenMain, openUI, tavrenel) \
    X(tavrenelOpenSettings, openUI, tavrenel) \
    X(brisvaleRefresh, headlessFeature, brisvale) \
    X(brisvaleSyncNow, headlessFeature, brisvale) \
    X(brisvaleExportReport, headlessFeature, brisvale) \
    X(brisvaleToggleHUD, overlayOrMiniUI, brisvale) \
    X(brisvaleOpenMain, openUI, brisvale) \
    X(brisvaleOpenSettings, openUI, brisvale) \
    X(fennowickRunCleanup, headlessFeature, fennowick) \
    X(fennowickScanNow, headlessFeature, fennowick) \
    X(fennowickResetStats, headlessFeature, fennowick) \
    X(fennowickToggleHUD, overlayOrMiniUI, fennowick) \
    X(fennowickOpenMain, openUI, fennowick) \
    X(fennowickOpenSettings, openUI, fennowick) \
    X(glimmerthPauseAll, headlessFeature, glimmerth) \
    X(glimmerthResumeAll, headlessFeature, glimmerth) \
    X(glimmerthSnapshot, headlessFeature, glimmerth) \
    X(glimmerthToggleHUD, overlayOrMiniUI, glimmerth) \
    X(glimmerthOpenMain, openUI, glimmerth) \
    X(glimmerthOpenSettings, openUI, glimmerth) \
    X(orvanelRefresh, headlessFeature, orvanel) \
    X(orvanelSyncNow, headlessFeature, orvanel) \
    X(orvanelExportReport, headlessFeature, orvanel) \
    X(orvanelToggleHUD, overlayOrMiniUI, orvanel) \
    X(orvanelOpenMain, openUI, orvanel) \
    X(orvanelOpenSettings, openUI, orvanel) \
    X(pellmoraRunCleanup, headlessFeature, pellmora) \
    X(pellmoraScanNow, headlessFeature, pellmora) \
    X(pellmoraResetStats, headlessFeature, pellmora) \
    X(pellmoraToggleHUD, overlayOrMiniUI, pellmora) \
    X(pellmoraOpenMain, openUI, pellmora) \
    X(pellmoraOpenSettings, openUI, pellmora) \
    X(rastellePauseAll, headlessFeature, rastelle) \
    X(rastelleResumeAll, headlessFeature, rastelle) \
    X(rastelleSnapshot, headlessFeature, rastelle) \
    X(rastelleToggleHUD, overlayOrMiniUI, rastelle) \
    X(rastelleOpenMain, openUI, rastelle) \
    X(rastelleOpenSettings, openUI, rastelle) \
    X(tirrowenRefresh, headlessFeature, tirrowen) \
    X(tirrowenSyncNow, headlessFeature, tirrowen) \
    X(tirrowenExportReport, headlessFeature, tirrowen) \
    X(tirrowenToggleHUD, overlayOrMiniUI, tirrowen) \
    X(tirrowenOpenMain, openUI, tirrowen) \
    X(tirrowenOpenSettings, openUI, tirrowen) \
    X(umbraceRunCleanup, headlessFeature, umbrace) \
    X(umbraceScanNow, headlessFeature, umbrace) \
    X(umbraceResetStats, headlessFeature, umbrace) \
    X(umbraceOpenMain, openUI, umbrace) \
    X(umbraceOpenSettings, openUI, umbrace) \
    X(wendmarkPauseAll, headlessFeature, wendmark) \
    X(wendmarkResumeAll, headlessFeature, wendmark) \
    X(wendmarkSnapshot, headlessFeature, wendmark) \
    X(wendmarkOpenMain, openUI, wendmark) \
    X(wendmarkOpenSettings, openUI, wendmark) \
    X(yarrowbyRefresh, headlessFeature, yarrowby) \
    X(yarrowbySyncNow, headlessFeature, yarrowby) \
    X(yarrowbyExportReport, headlessFeature, yarrowby) \
    X(yarrowbyOpenMain, openUI, yarrowby) \
    X(yarrowbyOpenSettings, openUI, yarrowby) \
    X(zephraneRunCleanup, headlessFeature, zephrane) \
    X(zephraneScanNow, headlessFeature, zephrane) \
    X(zephraneResetStats, headlessFeature, zephrane) \
    X(zephraneOpenMain, openUI, zephrane) \
    X(zephraneOpenSettings, openUI, zephrane) \
    X(ashcombePauseAll, headlessFeature, ashcombe) \
    X(ashcombeResumeAll, headlessFeature, ashcombe) \
    X(ashcombeSnapshot, headlessFeature, ashcombe) \
    X(ashcombeOpenMain, openUI, ashcombe) \
    X(ashcombeOpenSettings, openUI, ashcombe) \
    X(brindlowRefresh, headlessFeature, brindlow) \
    X(brindlowSyncNow, headlessFeature, brindlow) \
    X(brindlowExportReport, headlessFeature, brindlow) \
    X(brindlowOpenMain, openUI, brindlow) \
    X(brindlowOpenSettings, openUI, brindlow) \
    X(corvennaRunCleanup, headlessFeature, corvenna) \
    X(corvennaScanNow, headlessFeature, corvenna) \
    X(corvennaResetStats, headlessFeature, corvenna) \
    X(corvennaOpenMain, openUI, corvenna) \
    X(corvennaOpenSettings, openUI, corvenna) \
    X(drevaldPauseAll, headlessFeature, drevald) \
    X(drevaldResumeAll, headlessFeature, drevald) \
    X(drevaldSnapshot, headlessFeature, drevald) \
    X(drevaldOpenMain, openUI, drevald) \
    X(drevaldOpenSettings, openUI, drevald) \
    X(elskmoorRefresh, headlessFeature, elskmoor) \
    X(elskmoorSyncNow, headlessFeature, elskmoor) \
    X(elskmoorExportReport, headlessFeature, elskmoor) \
    X(elskmoorOpenMain, openUI, elskmoor) \
    X(elskmoorOpenSettings, openUI, elskmoor) \
    X(falkirraRunCleanup, headlessFeature, falkirra) \
    X(falkirraScanNow, headlessFeature, falkirra) \
    X(falkirraResetStats, headlessFeature, falkirra) \
    X(falkirraOpenMain, openUI, falkirra) \
    X(falkirraOpenSettings, openUI, falkirra) \
    X(garnwellPauseAll, headlessFeature, garnwell) \
    X(garnwellResumeAll, headlessFeature, garnwell) \
    X(garnwellSnapshot, headlessFeature, garnwell) \
    X(garnwellOpenMain, openUI, garnwell) \
    X(garnwellOpenSettings, openUI, garnwell) \
    X(holliskRefresh, headlessFeature, hollisk) \
    X(holliskSyncNow, headlessFeature, hollisk) \
    X(holliskOpenMain, openUI, hollisk) \
    X(holliskOpenSettings, openUI, hollisk) \
    X(ismeretRunCleanup, headlessFeature, ismeret) \
    X(ismeretScanNow, headlessFeature, ismeret) \
    X(ismeretOpenMain, openUI, ismeret) \
    X(ismeretOpenSettings, openUI, ismeret)

// What one suite application asks of another.
class ZarnSuiteCommandKind {
public:
    // The expansion numbers the cases from 0 in list order: memrookSmartOffload is 0,
    // haltwickAllFrozen is 7 and ismeretOpenSettings is 156. Inserting or moving a row renumbers
    // the ones after it, so the number is no lasting identifier; the JSON form carries the name
    // instead. The one-byte type has room for 256 cases.
    enum class Case : std::uint8_t {
#define ZARN_SUITE_KIND_CASE(name, style, app) name,
        ZARN_SUITE_COMMAND_KINDS(ZARN_SUITE_KIND_CASE)
#undef ZARN_SUITE_KIND_CASE
    };
    // Must equal the number of rows in the list and change with it. A smaller figure gives the
    // arrays in the source file too many initialisers. A larger one leaves elements of the
    // allCases array without a value, which cannot compile because this class has no default
    // constructor. The last valid position is one less, 156.
    static constexpr std::size_t caseCount = 157;

    // Explicit, so a bare enumerator does not become a kind unasked. The value is not checked and
    // must be a declared enumerator, because the accessors index the table with it directly.
    constexpr explicit ZarnSuiteCommandKind(Case value) noexcept : value_(value) {}
#define ZARN_SUITE_KIND_CONSTANT(name, style, app) static const ZarnSuiteCommandKind name;
    // These are only declared here, without a value: the class is still incomplete inside its own
    // body and cannot hold a constexpr member of its own type. The definitions follow the class.
    ZARN_SUITE_COMMAND_KINDS(ZARN_SUITE_KIND_CONSTANT)
#undef ZARN_SUITE_KIND_CONSTANT

    constexpr Case value() const noexcept { return value_; }
    // Works as an index because the enumerators start at 0 and have no gaps; kelvaneToggleHUD, the
    // sixteenth row, gives 15.
    constexpr std::size_t position() const noexcept { return static_cast<std::size_t>(value_); }
    friend constexpr bool operator==(ZarnSuiteCommandKind, ZarnSuiteCommandKind) noexcept = default;

    // The view points at a string literal made from the case name, so it stays valid for the whole
    // run of the program.
    std::string_view rawValue() const noexcept;
    ZarnSuiteCommandExecutionStyle executionStyle() const noexcept;
    // Decides the route in the command bus: true tries the target's command-line tool first, while
    // overlay and open-UI kinds go to the mailbox of a running target or to a launch.
    bool isHeadlessFeature() const noexcept {
        return executionStyle() == ZarnSuiteCommandExecutionStyle::headlessFeature;
    }
    // The application the kind's prefix names.
    ZarnSuiteApp targetApp() const noexcept;

    // Exactly one of the raw values (case-sensitive, no trimming), else nothing.
    static std::optional<ZarnSuiteCommandKind> fromRawValue(std::string_view rawValue) noexcept;
    // Element i is the kind whose position is i. The array is static, so the reference stays valid
    // and callers share one copy.
    static const std::array<ZarnSuiteCommandKind, caseCount>& allCases() noexcept;

private:
    // The only state, a single byte, so kinds are cheap to pass by value and the defaulted
    // comparison compares just this number.
    Case value_;
};

// Gives each constant declared in the class its value. Being constexpr, it can be used in constant
// expressions such as the allCases array, and being inline, it may be defined in a header that
// several sources include.
#define ZARN_SUITE_KIND_DEFINITION(name, style, app) \
    inline constexpr ZarnSuiteCommandKind ZarnSuiteCommandKind::name{ZarnSuiteCommandKind::Case::name};
ZARN_SUITE_COMMAND_KINDS(ZARN_SUITE_KIND_DEFINITION)
#undef ZARN_SUITE_KIND_DEFINITION

template <>
struct std::hash<ZarnSuiteCommandKind> {
    // Agrees with equality, as a hash must: equal kinds read the same row and so hash the same
    // text. Different kinds have different names, although their hashes may still collide.
    std::size_t operator()(ZarnSuiteCommandKind kind) const noexcept {
        return std::hash<std::string_view>{}(kind.rawValue());
    }
};

namespace nlohmann {
// The raw value as a JSON string; any other text throws ZarnJSONError.
template <>
struct adl_serializer<ZarnSuiteCommandKind> {
    // Returns the kind instead of filling in a reference, the form nlohmann::json provides for
    // types without a default constructor. The specialisation has to be visible wherever a kind is
    // converted, so converting code needs this header.
    static ZarnSuiteCommandKind from_json(const json& value);
    // Writes the exact text that from_json accepts, so a kind survives the round trip:
    // memrookThawAll is stored as the string "memrookThawAll" and read back as the same kind, even
    // if its position has changed in between.
    static void to_json(json& value, const ZarnSuiteCommandKind& kind);
};
} // namespace nlohmann
