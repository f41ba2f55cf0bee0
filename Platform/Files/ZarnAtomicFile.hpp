#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include <sys/types.h>

#include "Platform/Files/ZarnFileError.hpp"

// Whole-file replacement that never leaves a half-written target: the new
// contents go to a temporary file beside the target, are flushed to disk and
// renamed over it. On any failure the temporary file is removed, the previous
// file is untouched and ZarnFileError says why.
namespace ZarnAtomicFile {

// The file keeps the mode of the file it replaces (a new one gets 0666 less the umask).
void write(const std::filesystem::path& target, std::string_view bytes);
// The file gets exactly `mode`, from its creation on (0600 for secrets: never readable by others).
void write(const std::filesystem::path& target, std::string_view bytes, mode_t mode);

// For writers that need a path (FFmpeg's muxers and the like): `writer` creates
// and fills the temporary file it is given, then it replaces the target. A
// ZarnError the writer throws passes through unchanged; other failures become
// ZarnFileError.
void replace(const std::filesystem::path& target,
             const std::function<void(const std::filesystem::path& temporary)>& writer);

} // namespace ZarnAtomicFile
