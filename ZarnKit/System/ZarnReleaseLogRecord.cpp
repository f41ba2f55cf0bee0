/*
 * Converts release records to and from JSON and picks their texts by language. from_json() fills a
 * fresh record and assigns it only after everything has been read, so a throw leaves the caller's
 * record as it was. localizedSummary() and localizedDetails() share the lookup in localized() and
 * use the plain field when it finds nothing.
 */
#include "ZarnKit/System/ZarnReleaseLogRecord.hpp"

#include <optional>

#include "Platform/JSON/ZarnJSON.hpp"

namespace {

// One element that is not a string rejects the whole list. The key serves only the error message.
std::vector<std::string> stringList(const nlohmann::json& array, std::string_view key)
{
    std::vector<std::string> list;
    list.reserve(array.size());
    for (const nlohmann::json& element : array) {
        if (!element.is_string())
            throw ZarnJSONError("Expected a list of strings for key '" + std::string(key) + "'");
        list.push_back(element.get<std::string>());
    }
    return list;
}

// Returns a pointer into `map`, valid only while that entry exists, or null when no step finds a
// usable entry. `usable` lets an empty entry count as missing: for "de" without a parent, {"de":
// "", "en": "Fixes"} gives "Fixes".
template <typename Map, typename Pick>
auto localized(const Map& map, ZarnLanguage language, Pick usable) -> const typename Map::mapped_type*
{
    const auto lookup = [&](std::string_view code) -> const typename Map::mapped_type* {
        const auto entry = map.find(std::string(code));
        return entry != map.end() && usable(entry->second) ? &entry->second : nullptr;
    };
    if (const auto* own = lookup(language.code()))
        return own;
    // Only one parent is tried; a parent of the parent is not looked up.
    if (const auto parent = language.fallbackParent())
        if (const auto* inherited = lookup(parent->code()))
            return inherited;
    return lookup("en");
}

} // namespace

std::string ZarnReleaseLogRecord::id() const
{
    return timestamp + "-" + app + "-" + toVersion + "-" + std::to_string(toBuild);
}

std::string ZarnReleaseLogRecord::shortDate() const
{
    // A timestamp shorter than ten characters comes back whole, and an empty one gives an empty
    // text, since substr() from position 0 does not throw.
    return timestamp.substr(0, 10);
}

std::string ZarnReleaseLogRecord::localizedSummary(ZarnLanguage language) const
{
    const auto* text = localized(summaryI18n, language, [](const std::string& entry) { return !entry.empty(); });
    return text ? *text : summary;
}

std::vector<std::string> ZarnReleaseLogRecord::localizedDetails(ZarnLanguage language) const
{
    const auto* lines =
        localized(detailsI18n, language, [](const std::vector<std::string>& entry) { return !entry.empty(); });
    return lines ? *lines : details;
}

void to_json(nlohmann::json& value, const ZarnReleaseLogRecord& record)
{
    // Each inner pair starts with a string, which makes nlohmann::json build an object here and
    // not an array. Empty maps are written as empty objects.
    value = nlohmann::json{
        {"timestamp", record.timestamp},     {"app", record.app},
        {"fromVersion", record.fromVersion}, {"toVersion", record.toVersion},
        {"fromBuild", record.fromBuild},     {"toBuild", record.toBuild},
        {"bumpKind", record.bumpKind},       {"section", record.section},
        {"summary", record.summary},         {"details", record.details},
        {"summary_i18n", record.summaryI18n}, {"details_i18n", record.detailsI18n},
        {"gitCommit", record.gitCommit},
    };
}

void from_json(const nlohmann::json& value, ZarnReleaseLogRecord& record)
{
    if (!value.is_object())
        throw ZarnJSONError("A release record must be a JSON object");
    ZarnReleaseLogRecord read;
    // Both helpers leave the field alone when no value is found, which is how the defaults
    // declared in the record survive: an object without "toBuild" keeps 100.
    const auto text = [&](std::string_view key, std::string& field) {
        if (auto found = ZarnJSON::optionalString(value, key))
            field = std::move(*found);
    };
    const auto whole = [&](std::string_view key, std::int64_t& field) {
        if (auto found = ZarnJSON::optionalWholeNumber(value, key))
            field = *found;
    };
    text("timestamp", read.timestamp);
    text("app", read.app);
    text("fromVersion", read.fromVersion);
    text("toVersion", read.toVersion);
    whole("fromBuild", read.fromBuild);
    whole("toBuild", read.toBuild);
    text("bumpKind", read.bumpKind);
    text("section", read.section);
    text("summary", read.summary);
    text("gitCommit", read.gitCommit);
    if (const auto details = ZarnJSON::optionalArray(value, "details"))
        read.details = stringList(*details, "details");
    if (const auto summaries = ZarnJSON::optionalObject(value, "summary_i18n"))
        for (const auto& [code, summary] : summaries->items()) {
            if (!summary.is_string())
                throw ZarnJSONError("Expected strings in key 'summary_i18n'");
            read.summaryI18n.emplace(code, summary.get<std::string>());
        }
    if (const auto detailLists = ZarnJSON::optionalObject(value, "details_i18n"))
        for (const auto& [code, lines] : detailLists->items()) {
            if (!lines.is_array())
                throw ZarnJSONError("Expected lists of strings in key 'details_i18n'");
            read.detailsI18n.emplace(code, stringList(lines, "details_i18n"));
        }
    record = std::move(read);
}
