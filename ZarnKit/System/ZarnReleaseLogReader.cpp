/*
 * Turns a file of JSON lines into release records, with the last line of the file first.
 * loadBundled() only finds the resource and hands its path to load(), which decodes the lines
 * through the record's from_json() and filters them by application. Nothing is kept between calls.
 */
#include "ZarnKit/System/ZarnReleaseLogReader.hpp"

#include <algorithm>
#include <limits>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/Files/ZarnFileContents.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace ZarnReleaseLogReader {

std::vector<ZarnReleaseLogRecord> load(const std::filesystem::path& file, const std::optional<std::string>& app)
{
    std::vector<ZarnReleaseLogRecord> records;
    const std::optional<std::string> contents =
        ZarnFileContents::readRegularFile(file, std::numeric_limits<std::size_t>::max());
    if (!contents)
        return records;
    const std::string& text = *contents;

    const std::optional<std::string> wanted = app ? std::optional(ZarnUnicodeText::lowercased(*app)) : std::nullopt;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t lineFeed = rest.find('\n');
        const std::string_view line = rest.substr(0, lineFeed);
        // On a last line without a line feed, npos + 1 would wrap to 0 and leave `rest` unchanged,
        // so the loop would never end.
        rest = lineFeed == std::string_view::npos ? std::string_view() : rest.substr(lineFeed + 1);
        if (line.empty())
            continue;
        // Lines decode one by one (a trailing carriage return is JSON white space).
        ZarnReleaseLogRecord record;
        try {
            record = ZarnJSON::parse(line).get<ZarnReleaseLogRecord>();
        } catch (...) {
            continue;
        }
        if (wanted && ZarnUnicodeText::lowercased(record.app) != *wanted)
            continue;
        records.push_back(std::move(record));
    }
    // Order follows position alone, timestamps are not compared: lines a, b, c come back as c, b,
    // a.
    std::reverse(records.begin(), records.end());
    return records;
}

std::vector<ZarnReleaseLogRecord> loadBundled(const std::optional<std::string>& app, const ZarnBundle& bundle)
{
    const auto resource = bundle.resourcePath("release-log", "jsonl");
    if (!resource)
        return {};
    return load(*resource, app);
}

} // namespace ZarnReleaseLogReader
