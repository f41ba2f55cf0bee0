/*
 * Builds command envelopes and turns them into JSON and back. A sender gets one from make and
 * writes it with toJSON; a reader rebuilds it with fromJSON, which throws on a missing or
 * malformed required field, and may then ask payloadFilePath whether the payload can be opened as
 * a file.
 */
#include "ZarnKit/System/ZarnSuiteCommandEnvelope.hpp"

#include <sys/stat.h>

#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"
#include "ZarnKit/System/ZarnSuiteJSONCoding.hpp"

namespace {

template <typename Value>
Value requireCase(const nlohmann::json& object, const char* key) {
    // A null value counts as missing. Any other value goes to the type's own JSON conversion,
    // which for a command kind throws on unknown text.
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) throw ZarnJSONError(std::string("The key \"") + key + "\" is missing.");
    return found->get<Value>();
}

} // namespace

ZarnSuiteCommandEnvelope ZarnSuiteCommandEnvelope::make(ZarnSuiteCommandKind kind, ZarnSuiteApp sourceApp,
                                                        ZarnSuiteApp targetApp, std::optional<std::int32_t> targetPID,
                                                        std::optional<std::string> targetName,
                                                        std::optional<std::string> payload) {
    // The order follows the struct's fields, not the parameters: kind comes after both
    // applications here.
    return {ZarnUUID::random(), std::chrono::system_clock::now(), sourceApp, targetApp, kind, targetPID,
            std::move(targetName), std::move(payload)};
}

std::optional<std::filesystem::path> ZarnSuiteCommandEnvelope::payloadFilePath() const {
    // A null character would end the string early for stat, so the path checked would differ from
    // the one returned.
    if (!payload || payload->empty() || payload->find('\0') != std::string::npos) return std::nullopt;
    const std::filesystem::path path(*payload);
    if (!path.is_absolute()) return std::nullopt;
    struct stat status{};
    // stat follows symbolic links, so a link to a regular file passes, while a directory or a
    // missing file does not.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return path.lexically_normal();
}

nlohmann::json ZarnSuiteCommandEnvelope::toJSON() const {
    nlohmann::json object = {
        {"id", id.string()},
        {"timestamp", ZarnSuiteJSONCoding::date(timestamp)},
        {"sourceApp", sourceApp},
        {"targetApp", targetApp},
        {"kind", kind},
    };
    if (targetPID) object["targetPID"] = *targetPID;
    if (targetName) object["targetName"] = *targetName;
    if (payload) object["payload"] = *payload;
    return object;
}

ZarnSuiteCommandEnvelope ZarnSuiteCommandEnvelope::fromJSON(const nlohmann::json& object) {
    if (!object.is_object()) throw ZarnJSONError("A suite command is a JSON object.");
    const auto id = ZarnUUID::parse(ZarnJSON::requireString(object, "id"));
    if (!id) throw ZarnJSONError("The value of \"id\" is not a UUID.");
    // Braced initialisers run from left to right, so the first bad field decides which error is
    // thrown.
    return {*id,
            ZarnSuiteJSONCoding::requireDate(object, "timestamp"),
            requireCase<ZarnSuiteApp>(object, "sourceApp"),
            requireCase<ZarnSuiteApp>(object, "targetApp"),
            requireCase<ZarnSuiteCommandKind>(object, "kind"),
            ZarnSuiteJSONCoding::optionalPID(object, "targetPID"),
            ZarnJSON::optionalString(object, "targetName"),
            ZarnJSON::optionalString(object, "payload")};
}
