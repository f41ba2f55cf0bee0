#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ZarnKit/System/ZarnReleaseLogRecord.hpp"

class ZarnBundle;

// Reads an application's release history: one JSON record a line, oldest release first.
namespace ZarnReleaseLogReader {

// The records of `app` (compared case-insensitively; all records without a name), last line
// first. A line that does not decode is skipped; an unreadable file gives an empty list.
std::vector<ZarnReleaseLogRecord> load(const std::filesystem::path& file, const std::optional<std::string>& app);

// The bundle's resource "release-log.jsonl"; none gives an empty history.
std::vector<ZarnReleaseLogRecord> loadBundled(const std::optional<std::string>& app, const ZarnBundle& bundle);

} // namespace ZarnReleaseLogReader
