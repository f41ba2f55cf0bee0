#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <sys/types.h>

#include "Platform/Files/ZarnFileError.hpp"

// Whole-file replacement that never leaves a half-written target: the new
// contents go to a temporary file in the target's folder, are flushed to disk
// and renamed over it. On any failure the temporary file is removed, the
// previous file is untouched and ZarnFileError says why.
//
// The temporary file is unnamed (O_TMPFILE) until it is complete, so a process
// that dies mid-write leaves nothing behind; it is then linked to a private
// name and renamed over the target. Only where the file system refuses unnamed
// files is it named ".<name>.<UUID>.tmp" from the start; such a file is held
// in a process-wide list until it is renamed or removed. <name> is the target's
// name, shortened where the whole would not fit the folder's longest name.
namespace ZarnAtomicFile {

// Only regular files are replaced: a device, FIFO, socket or folder target is refused. A
// symbolic link is written through: the file it names is replaced (in that file's folder) and
// the link stays; a link to nothing creates the file it names. Links that another user left in
// a shared sticky folder (/tmp) are not followed, as the kernel would not follow them either.

// The file keeps the mode of the file it replaces (a new one gets 0666 less the umask).
void write(const std::filesystem::path& target, std::string_view bytes);
// The file gets exactly `mode`, from its creation on (0600 for secrets: never readable by others).
void write(const std::filesystem::path& target, std::string_view bytes, mode_t mode);

// For writers that need a path (FFmpeg's muxers and the like): `writer` opens
// the path it is given (an unnamed file reached through /proc/self/fd, or the
// named temporary file), fills it, and then it replaces the target. A writer
// that writes nothing is a failure. A ZarnError the writer throws passes
// through unchanged; other failures become ZarnFileError.
// `mode`, when given, is the file's exact mode as for write(), from the file's creation on
// (the owner may write it until it is complete); else the replaced file's mode is kept.
void replace(const std::filesystem::path& target,
             const std::function<void(const std::filesystem::path& temporary)>& writer,
             std::optional<mode_t> mode = std::nullopt);

// What a write to `target` would replace: the regular file behind any links, with its mode,
// or where a new file would go. Throws the ZarnFileError the write would throw, so a caller can
// refuse a target before doing any work.
struct Destination {
    std::filesystem::path path;
    std::optional<mode_t> previousMode;
};
Destination destination(const std::filesystem::path& target);

// Removes every named temporary file this process holds at the moment.
// Async-signal-safe: meant for signal handlers.
void removeHeldTemporaryFiles() noexcept;

// For a handler of `signalNumber`: removes the held temporary files and ends the process by that
// signal once the handler returns, so it exits with the usual status. Async-signal-safe.
void removeHeldTemporaryFilesAndEndBy(int signalNumber) noexcept;

// Installs SIGINT and SIGTERM handlers that remove the held temporary files and
// then end the process by the same signal, so it exits with the usual status.
void removeHeldTemporaryFilesOnTermination();

// Tests: with false, temporary files are named from the start as where the file
// system refuses unnamed ones. The environment variable
// ZARN_ATOMIC_FILE_NAMED_TEMPORARY=1 does the same for a whole process.
void setUnnamedTemporaryFilesAllowed(bool allowed);

// A hidden, unique name beside `target`: ".<name>.<UUID><ending>", with <name> cut (on a
// character boundary) so that the whole fits the folder's longest file name whenever the
// target's own name does. For writers that keep a file of their own beside a target.
std::filesystem::path hiddenPathBeside(const std::filesystem::path& target, std::string_view ending);

// Whether `name` (a file name without folder) has the temporary files' pattern
// ".<name>.<UUID>.tmp".
bool isTemporaryFileName(std::string_view name);

} // namespace ZarnAtomicFile
