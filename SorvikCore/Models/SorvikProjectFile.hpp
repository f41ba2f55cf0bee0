#pragma once

#include "Platform/Files/ZarnFileError.hpp"
#include "Platform/JSON/ZarnJSONError.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// The project file: one pretty-printed JSON object with sorted keys at every depth.
namespace SorvikProjectFile {

// Files larger than this are refused unread; a real project is a few hundred kilobytes.
inline constexpr std::uintmax_t maximumFileSize = 256u * 1024 * 1024;
// The most values and keys a project may hold (ZarnJSON counts them as it reads, besides the
// bound on memory its size gives): a clip is 25 of them, a chapter 9, so this is room for
// about 60,000 clips and as many chapters, and no file costs more than about 200 MB to read.
inline constexpr std::size_t maximumValues = 2'000'000;

// Throws ZarnJSONError naming the first number that is not finite.
std::string encode(const SorvikProject& project);

// Throws ZarnJSONError naming the missing, mistyped or malformed member, or the limit of
// values a text goes past.
SorvikProject decode(std::string_view text);

// Encodes first, then replaces the file atomically: a project that cannot be
// encoded, or a failed write, leaves the previous file as it was.
void save(const SorvikProject& project, const std::filesystem::path& path);

// Throws ZarnFileError when the file cannot be read, ZarnJSONError when it is not a project.
SorvikProject load(const std::filesystem::path& path);

// The bytes of a regular file of at most maximumFileSize; ZarnFileError otherwise (a FIFO or a
// device is refused unopened, see ZarnRegularFile).
std::string readDocument(const std::filesystem::path& path);

} // namespace SorvikProjectFile
