/*
 * Identifies the applications of the suite and finds, starts or raises them and their command-line
 * tools. The names and symbols come from one macro list, expanded into tables whose order must
 * agree with the enumeration. The other names, such as the bundle identifier and the tool names,
 * are derived from the product name. Questions about running and installed programs go to the
 * shared application environment on each call, and nothing is cached here.
 */
#include "ZarnKit/System/ZarnSuiteApp.hpp"

#include "Platform/Applications/ZarnApplicationEnvironment.hpp"
#include "Platform/Applications/ZarnSearchPath.hpp"
#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/Paths/ZarnPaths.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"
#include "ZarnKit/System/ZarnBinaryLocator.hpp"
#include "ZarnKit/System/ZarnRawValueLookup.hpp"

namespace {

struct Row {
    std::string_view rawValue;
    std::string_view symbolName;
};

// Indexed by position(), so a row must sit at its enumerator's value: kelvane is the third entry,
// has value 2 and reads rows[2]. Expanding the same list for both keeps them in step.
constexpr std::array<Row, ZarnSuiteApp::caseCount> rows = {{
#define ZARN_SUITE_APP_ROW(name, product, symbol) {product, symbol},
    ZARN_SUITE_APPS(ZARN_SUITE_APP_ROW)
#undef ZARN_SUITE_APP_ROW
}};

std::string asciiLowercased(std::string_view text) {
    std::string result(text);
    // Only A to Z change, independent of the locale, so file and notification names come out the
    // same in every process.
    for (char& character : result)
        if (character >= 'A' && character <= 'Z') character = static_cast<char>(character - 'A' + 'a');
    return result;
}

} // namespace

std::string_view ZarnSuiteApp::rawValue() const noexcept { return rows[position()].rawValue; }

std::string ZarnSuiteApp::lowercasedName() const { return asciiLowercased(rawValue()); }

std::string ZarnSuiteApp::bundleIdentifier() const { return "com.tindralux." + lowercasedName(); }

std::string_view ZarnSuiteApp::symbolName() const noexcept { return rows[position()].symbolName; }

std::optional<ZarnSuiteApp> ZarnSuiteApp::fromRawValue(std::string_view rawValue) noexcept {
    return zarnCaseWithRawValue(allCases(), rawValue);
}

const std::array<ZarnSuiteApp, ZarnSuiteApp::caseCount>& ZarnSuiteApp::allCases() noexcept {
    // ZarnSuiteApp has no default constructor, so a list shorter than caseCount fails to compile
    // here. The rows table alone would accept it and leave empty entries at the end.
    static constexpr std::array<ZarnSuiteApp, caseCount> cases = {
#define ZARN_SUITE_APP_ELEMENT(name, product, symbol) ZarnSuiteApp::name,
        ZARN_SUITE_APPS(ZARN_SUITE_APP_ELEMENT)
#undef ZARN_SUITE_APP_ELEMENT
    };
    return cases;
}

bool ZarnSuiteApp::matches(const ZarnRunningApplication& application) const {
    if (application.bundleIdentifier &&
        ZarnUnicodeText::equalsIgnoringCase(*application.bundleIdentifier, bundleIdentifier()))
        return true;
    // Also reached when an identifier is present but differs, so a matching name is enough by
    // itself.
    return application.localizedName && ZarnUnicodeText::equalsIgnoringCase(*application.localizedName, rawValue());
}

bool ZarnSuiteApp::isRunning() const {
    for (const auto& application : ZarnApplicationEnvironment::shared()->runningApplications())
        if (matches(application)) return true;
    return false;
}

std::optional<std::filesystem::path> ZarnSuiteApp::installedURL() const {
    return ZarnApplicationEnvironment::shared()->installedApplication(bundleIdentifier(), rawValue());
}

bool ZarnSuiteApp::launch() const {
    const auto environment = ZarnApplicationEnvironment::shared();
    for (const auto& application : environment->runningApplications()) {
        if (matches(application)) {
            environment->activate(application);
            return true;
        }
    }
    // Reached only when no running application matched, so a second instance is not started for
    // one already in the list.
    const auto installed = environment->installedApplication(bundleIdentifier(), rawValue());
    if (!installed) return false;
    // The outcome of the start is not awaited: it shows only later, if at all.
    environment->open(*installed, true);
    return true;
}

std::vector<std::string> ZarnSuiteApp::cliBinaryNames() const { return {lowercasedName() + "-cli", lowercasedName()}; }

std::optional<std::filesystem::path> ZarnSuiteApp::cliExecutableURL(const std::vector<std::string>& extraSearchDirectories) const {
    namespace fs = std::filesystem;
    const auto names = cliBinaryNames();
    std::vector<fs::path> folders;
    // The order of this list is the search order, so the caller's folders win over the installed
    // program's and the user's own.
    for (const auto& folder : extraSearchDirectories) folders.emplace_back(folder);
    // An installed program's tool lies beside its real executable, in the bundle's bin/.
    if (const auto installed = installedURL(); installed && installed->extension() != ".desktop") {
        std::error_code error;
        // Links are resolved first: a link in one folder to /opt/tool/bin/app yields
        // /opt/tool/bin. If the path cannot be resolved, this place is left out and the search
        // goes on.
        const fs::path real = fs::canonical(*installed, error);
        if (!error) folders.push_back(real.parent_path());
    }
    folders.push_back(ZarnPaths::home() / ".local" / "bin");
    for (const fs::path& folder : folders) {
        // A relative folder would make the result depend on the current folder of the process.
        if (!folder.is_absolute()) continue;
        // Both names are tried in one folder before the next is looked at, so a plain name in an
        // early folder beats a "-cli" name in a later one.
        for (const auto& name : names)
            if (ZarnSearchPath::isExecutableFile(folder / name)) return folder / name;
    }
    const ZarnBundle bundle = ZarnBundle::main();
    // Here the names form the outer loop: the "-cli" name is sought in all of the locator's places
    // before the plain one.
    for (const auto& name : names)
        if (auto found = ZarnBinaryLocator::locate(name, bundle, {})) return found;
    return std::nullopt;
}

namespace nlohmann {

ZarnSuiteApp adl_serializer<ZarnSuiteApp>::from_json(const json& value) {
    if (value.is_string())
        if (const auto app = ZarnSuiteApp::fromRawValue(value.get_ref<const std::string&>())) return *app;
    // Reached both by a value that is not a string and by a string that is no product name,
    // including one in the wrong case.
    throw ZarnJSONError("The value is not the name of a suite application.");
}

void adl_serializer<ZarnSuiteApp>::to_json(json& value, const ZarnSuiteApp& app) { value = std::string(app.rawValue()); }

} // namespace nlohmann
