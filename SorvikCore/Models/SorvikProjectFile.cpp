/*
 * Saves projects to disk and loads them again. Saving turns the project into JSON, refuses numbers
 * that are not finite and hands the text to an atomic write; loading checks the file size, parses
 * the text and passes the object to SorvikProject::fromJSON. encode and decode work on text alone
 * and never touch the disk.
 */
#include "SorvikCore/Models/SorvikProjectFile.hpp"

#include "Platform/Files/ZarnAtomicFile.hpp"
#include "Platform/Files/ZarnRegularFile.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "SorvikCore/Models/SorvikJSONCoding.hpp"

#include <cmath>
#include <fmt/format.h>
#include <optional>

namespace SorvikProjectFile {

namespace {

// The path of the first number that JSON cannot hold, for an error that says where it sits.
std::optional<std::string> findNonFiniteNumber(const nlohmann::json& value, const std::string& path) {
    // Only floating-point values can be non-finite, so other scalars fall through to the empty
    // result. The search goes depth first and yields text such as "tracks[1].clips[0].gainDB
    // (nan)".
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number)) {
            return fmt::format("{} ({})", path, number);
        }
    } else if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            // The root's path is empty, so its keys get no leading point.
            if (auto found = findNonFiniteNumber(member, path.empty() ? key : path + "." + key)) {
                return found;
            }
        }
    } else if (value.is_array()) {
        for (std::size_t index = 0; index < value.size(); ++index) {
            if (auto found = findNonFiniteNumber(value[index], path + "[" + std::to_string(index) + "]")) {
                return found;
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::string encode(const SorvikProject& project) {
    const nlohmann::json object = project.toJSON();
    // Must come before the text is made, because nlohmann's own writer puts null in place of such
    // numbers.
    if (const std::optional<std::string> where = findNonFiniteNumber(object, "")) {
        throw ZarnJSONError("The project cannot be saved: " + *where + " is not a finite number.");
    }
    return ZarnJSON::pretty(object);
}

SorvikProject decode(std::string_view text) {
    const nlohmann::json object = ZarnJSON::parse(text, maximumValues, "a project file");
    if (!object.is_object()) {
        throw ZarnJSONError("The project file does not hold a JSON object.");
    }
    return SorvikProject::fromJSON(object);
}

void save(const SorvikProject& project, const std::filesystem::path& path) {
    // encode finishes before write is entered, so a project that cannot be encoded throws without
    // the file being touched.
    ZarnAtomicFile::write(path, encode(project));
}

std::string readDocument(const std::filesystem::path& path) {
    ZarnRegularFile file = ZarnRegularFile::open(path);
    std::optional<std::string> bytes;
    // A file already over the limit is never read. The limit goes to readAll as well, since the
    // file may grow after the size was taken; no bytes from either step ends in the same error.
    if (file.size() <= maximumFileSize) bytes = file.readAll(maximumFileSize);
    if (!bytes) throw ZarnFileError("The file " + path.string() + " is too large to be a project file.");
    // Without the move the text would be copied, as *bytes is not a plain local variable.
    return std::move(*bytes);
}

SorvikProject load(const std::filesystem::path& path) {
    return decode(readDocument(path));
}

} // namespace SorvikProjectFile
