#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// The account token file "account.json": one JSON object of strings to
// strings, shared by every application of the maker. Writes are private
// (folder 0700, file 0600 from its creation on), atomic, and made under an
// advisory lock on "account.json.lock" beside the file, so two processes that
// change it at once never lose each other's entries.
namespace ZarnAccountTokenFile {

using Map = std::map<std::string, std::string>;

inline constexpr std::string_view fileName = "account.json";

// The map, or nothing when the bytes are not a JSON object whose every value is a string.
std::optional<Map> decode(std::string_view bytes);
// The file's map; nothing when it is missing, unreadable or does not decode.
std::optional<Map> read(const std::filesystem::path& file);

// Reads the map under the lock and hands it to `change` (nothing when the
// file is missing or unreadable); writes what `change` returns, or leaves
// the file alone when it returns nothing. With `createFolder` false a
// missing folder ends the update at once. A folder that belongs to another
// user or that others may write to is refused (logged, never with a token).
// Answers whether the file now holds the change; failures are logged, never thrown.
bool update(const std::filesystem::path& file, bool createFolder,
            const std::function<std::optional<Map>(std::optional<Map> current)>& change);

// Pretty-printed with sorted keys.
std::string encode(const Map& map);

} // namespace ZarnAccountTokenFile
