/*
 * Holds the table behind the command kinds and the conversions that use it. The text, style and
 * target of a kind are read from the row at its position, while text is turned into a kind by a
 * search through allCases, which the JSON reader also relies on.
 */
#include "ZarnKit/System/ZarnSuiteCommandKind.hpp"

#include "Platform/JSON/ZarnJSONError.hpp"
#include "ZarnKit/System/ZarnRawValueLookup.hpp"

namespace {

struct Row {
    std::string_view rawValue;
    ZarnSuiteCommandExecutionStyle style;
    ZarnSuiteApp app;
};

// Expanding the same list as the enumerators keeps row and position in step: memrookOpenDiskLab is
// enumerator 4, and row 4 holds its name, openUI and memrook.
constexpr std::array<Row, ZarnSuiteCommandKind::caseCount> rows = {{
#define ZARN_SUITE_KIND_ROW(name, style, app) {#name, ZarnSuiteCommandExecutionStyle::style, ZarnSuiteApp::app},
    ZARN_SUITE_COMMAND_KINDS(ZARN_SUITE_KIND_ROW)
#undef ZARN_SUITE_KIND_ROW
}};

} // namespace

std::string_view ZarnSuiteCommandKind::rawValue() const noexcept { return rows[position()].rawValue; }

ZarnSuiteCommandExecutionStyle ZarnSuiteCommandKind::executionStyle() const noexcept { return rows[position()].style; }

ZarnSuiteApp ZarnSuiteCommandKind::targetApp() const noexcept { return rows[position()].app; }

std::optional<ZarnSuiteCommandKind> ZarnSuiteCommandKind::fromRawValue(std::string_view rawValue) noexcept {
    return zarnCaseWithRawValue(allCases(), rawValue);
}

const std::array<ZarnSuiteCommandKind, ZarnSuiteCommandKind::caseCount>& ZarnSuiteCommandKind::allCases() noexcept {
    static constexpr std::array<ZarnSuiteCommandKind, caseCount> cases = {
#define ZARN_SUITE_KIND_ELEMENT(name, style, app) ZarnSuiteCommandKind::name,
        ZARN_SUITE_COMMAND_KINDS(ZARN_SUITE_KIND_ELEMENT)
#undef ZARN_SUITE_KIND_ELEMENT
    };
    return cases;
}

namespace nlohmann {

ZarnSuiteCommandKind adl_serializer<ZarnSuiteCommandKind>::from_json(const json& value) {
    // A value that is not a string and a string that matches no kind both end at the throw below.
    if (value.is_string())
        if (const auto kind = ZarnSuiteCommandKind::fromRawValue(value.get_ref<const std::string&>())) return *kind;
    throw ZarnJSONError("The value is not a suite command kind.");
}

void adl_serializer<ZarnSuiteCommandKind>::to_json(json& value, const ZarnSuiteCommandKind& kind) {
    value = std::string(kind.rawValue());
}

} // namespace nlohmann
