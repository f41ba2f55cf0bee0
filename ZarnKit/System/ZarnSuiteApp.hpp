#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

struct ZarnRunningApplication;

// The applications of the maker's suite, in the registry's order: case name, product name
// (the raw value, as the product is written) and symbol.
#define ZARN_SUITE_APPS(X) \
    X(haltwick, "Haltwick", "xmark.octagon.fill") \
    X(memrook, "Memrook", "memorychip.fill") \
    X(kelvane, "Kelvane", "waveform.path.ecg") \
    X(brisvale, "Brisvale", "externaldrive.fill") \
    X(fennowick, "Fennowick", "network") \
    X(glimmerth, "Glimmerth", "sun.max.fill") \
    X(skelmar, "Skelmar", "timer") \
    X(dutaline, "Dutaline", "checklist.checked") \
    X(orvanel, "Orvanel", "folder.fill") \
    X(pellmora, "Pellmora", "doc.text.magnifyingglass") \
    X(rastelle, "Rastelle", "photo.on.rectangle") \
    X(tirrowen, "Tirrowen", "keyboard") \
    X(umbrace, "Umbrace", "lock.shield.fill") \
    X(wendmark, "Wendmark", "bookmark.fill") \
    X(yarrowby, "Yarrowby", "calendar") \
    X(zephrane, "Zephrane", "wind") \
    X(ashcombe, "Ashcombe", "archivebox.fill") \
    X(brindlow, "Brindlow", "paintbrush.fill") \
    X(corvenna, "Corvenna", "camera.fill") \
    X(drevald, "Drevald", "terminal.fill") \
    X(elskmoor, "Elskmoor", "globe") \
    X(falkirra, "Falkirra", "battery.100") \
    X(garnwell, "Garnwell", "wifi") \
    X(hollisk, "Hollisk", "cloud.fill") \
    X(ismeret, "Ismeret", "textformat") \
    X(sorvik, "Sorvik", "waveform.path") \
    X(jorvane, "Jorvane", "mic.fill") \
    X(quorrin, "Quorrin", "music.note.list") \
    X(lethmoor, "Lethmoor", "headphones") \
    X(vantrel, "Vantrel", "slider.horizontal.3") \
    X(cogitra, "Cogitra", "brain.head.profile") \
    X(marrowgate, "Marrowgate", "tray.full.fill") \
    X(nettlecourt, "Nettlecourt", "clipboard.fill") \
    X(ostrevin, "Ostrevin", "magnifyingglass") \
    X(pennaroy, "Pennaroy", "pencil.and.outline") \
    X(quillane, "Quillane", "character.book.closed.fill") \
    X(rookhollow, "Rookhollow", "cpu") \
    X(sallowmere, "Sallowmere", "thermometer.medium") \
    X(thistlebar, "Thistlebar", "hammer.fill") \
    X(ulvaric, "Ulvaric", "shield.lefthalf.filled") \
    X(varnhollow, "Varnhollow", "rectangle.3.group") \
    X(wistmere, "Wistmere", "moon.fill") \
    X(xanthel, "Xanthel", "sparkles") \
    X(yelverin, "Yelverin", "bell.fill") \
    X(zorvale, "Zorvale", "map.fill") \
    X(amberlith, "Amberlith", "cube.fill") \
    X(brackwen, "Brackwen", "link") \
    X(cindervale, "Cindervale", "flame.fill") \
    X(tavrenel, "Tavrenel", "bubble.left.and.bubble.right.fill") \
    X(dunmorrow, "Dunmorrow", "film.fill") \
    X(eskerlin, "Eskerlin", "doc.on.doc.fill") \
    X(fennigrave, "Fennigrave", "square.grid.2x2.fill") \
    X(gorsedale, "Gorsedale", "chart.bar.fill")

// One application of the suite. Every cross-application record names its peer by one of
// these; files and notifications use the product name lower-cased.
class ZarnSuiteApp {
public:
    enum class Case : std::uint8_t {
#define ZARN_SUITE_APP_CASE(name, product, symbol) name,
        ZARN_SUITE_APPS(ZARN_SUITE_APP_CASE)
#undef ZARN_SUITE_APP_CASE
    };
    static constexpr std::size_t caseCount = 53;

    constexpr explicit ZarnSuiteApp(Case value) noexcept : value_(value) {}
#define ZARN_SUITE_APP_CONSTANT(name, product, symbol) static const ZarnSuiteApp name;
    ZARN_SUITE_APPS(ZARN_SUITE_APP_CONSTANT)
#undef ZARN_SUITE_APP_CONSTANT

    constexpr Case value() const noexcept { return value_; }
    constexpr std::size_t position() const noexcept { return static_cast<std::size_t>(value_); }
    friend constexpr bool operator==(ZarnSuiteApp, ZarnSuiteApp) noexcept = default;

    // The product name, e.g. "Sorvik".
    std::string_view rawValue() const noexcept;
    std::string_view id() const noexcept { return rawValue(); }
    // The product name lower-cased, as file and notification names carry it.
    std::string lowercasedName() const;
    // "com.tindralux." + the lower-cased product name; also the desktop entry's identifier.
    std::string bundleIdentifier() const;
    std::string_view symbolName() const noexcept;

    // Exactly one of the product names (case-sensitive), else nothing.
    static std::optional<ZarnSuiteApp> fromRawValue(std::string_view rawValue) noexcept;
    static const std::array<ZarnSuiteApp, caseCount>& allCases() noexcept;

    // A running application is this one when its bundle identifier, else its name,
    // equals ours ignoring case.
    bool matches(const ZarnRunningApplication& application) const;
    // Any thread. Asks the shared ZarnApplicationEnvironment.
    bool isRunning() const;
    // The desktop entry "<bundle identifier>.desktop" in the XDG data folders (the user's
    // first), else the program named as the product on PATH.
    std::optional<std::filesystem::path> installedURL() const;
    bool isInstalled() const { return installedURL().has_value(); }
    // Raises a running instance, else starts the installed one without waiting for it;
    // false when the application neither runs nor is installed. Main thread.
    bool launch() const;

    // The command-line tool's names in search order: "<lower-cased name>-cli", then the
    // lower-cased name.
    std::vector<std::string> cliBinaryNames() const;
    // The first executable tool: each extra folder, the folder of the installed program (its
    // real path), "~/.local/bin", then ZarnBinaryLocator's places. Relative folders are skipped.
    std::optional<std::filesystem::path> cliExecutableURL(const std::vector<std::string>& extraSearchDirectories = {}) const;
    bool isCLIAvailable() const { return cliExecutableURL().has_value(); }

private:
    Case value_;
};

#define ZARN_SUITE_APP_DEFINITION(name, product, symbol) \
    inline constexpr ZarnSuiteApp ZarnSuiteApp::name{ZarnSuiteApp::Case::name};
ZARN_SUITE_APPS(ZARN_SUITE_APP_DEFINITION)
#undef ZARN_SUITE_APP_DEFINITION

template <>
struct std::hash<ZarnSuiteApp> {
    std::size_t operator()(ZarnSuiteApp app) const noexcept { return std::hash<std::string_view>{}(app.rawValue()); }
};

namespace nlohmann {
// The product name as a JSON string; any other text throws ZarnJSONError.
template <>
struct adl_serializer<ZarnSuiteApp> {
    static ZarnSuiteApp from_json(const json& value);
    static void to_json(json& value, const ZarnSuiteApp& app);
};
} // namespace nlohmann
