/*
 * Locates the suite's shared folder and reads, replaces and removes files for the telemetry code.
 * The write side catches every exception and answers false, while a read checks the opened file,
 * collects its bytes under a limit and answers nothing on failure. No state is kept between calls;
 * a writer calls ensureDirectory before write.
 */
#include "ZarnKit/System/ZarnSuiteSharedFiles.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Files/ZarnAtomicFile.hpp"
#include "Platform/Paths/ZarnPaths.hpp"

namespace ZarnSuiteSharedFiles {

std::filesystem::path suiteDirectory() { return ZarnPaths::makerFolder() / "SuiteTelemetry"; }

bool ensureDirectory(const std::filesystem::path& folder) {
    try {
        ZarnPaths::ensureDirectory(folder, 0700);
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<std::string> read(const std::filesystem::path& file, std::size_t maximumSize, Owner owner) {
    // Non-blocking, so a FIFO planted under a record's name cannot hang the open.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    std::optional<std::string> contents;
    struct stat status{};
    // The checks use the open descriptor, not the path, so they hold for the very file that is
    // read even if the name is replaced meanwhile.
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && (owner == Owner::anyone || status.st_uid == ::geteuid()) &&
        static_cast<std::uintmax_t>(status.st_size) <= maximumSize) {
        std::string bytes;
        char buffer[16384];
        bool failed = false;
        while (true) {
            const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
            // A signal interrupted the read before any data came; try again.
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) {
                failed = true;
                break;
            }
            // The end is found by reading, not from st_size, because /proc files report 0 and
            // still have content.
            if (count == 0) break;
            bytes.append(buffer, static_cast<std::size_t>(count));
            // The file may grow after the size check; it still counts as too large.
            if (bytes.size() > maximumSize) {
                failed = true;
                break;
            }
        }
        // After a failed or oversized read the bytes are dropped, so no caller gets part of a
        // file.
        if (!failed) contents = std::move(bytes);
    }
    ::close(descriptor);
    return contents;
}

bool write(const std::filesystem::path& file, std::string_view bytes) {
    try {
        ZarnAtomicFile::write(file, bytes, 0600);
        return true;
    } catch (...) {
        return false;
    }
}

// unlink takes away a symbolic link itself and leaves its target alone.
void remove(const std::filesystem::path& file) { ::unlink(file.c_str()); }

} // namespace ZarnSuiteSharedFiles
