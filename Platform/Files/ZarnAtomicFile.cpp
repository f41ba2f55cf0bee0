#include "Platform/Files/ZarnAtomicFile.hpp"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Identity/ZarnUUID.hpp"

namespace ZarnAtomicFile {
namespace {

namespace fs = std::filesystem;

std::string reason(int error) { return std::strerror(error); }

[[noreturn]] void fail(const fs::path& target, const std::string& why) {
    throw ZarnFileError("Could not write \"" + target.string() + "\": " + why);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    int get() const { return descriptor_; }
    // close(2) can report a deferred write error, so its result counts.
    int close() {
        const int result = ::close(descriptor_);
        descriptor_ = -1;
        return result;
    }

private:
    int descriptor_;
};

// Removes the temporary file unless the rename took it.
class TemporaryFile {
public:
    explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!committed_) ::unlink(path_.c_str());
    }
    const fs::path& path() const { return path_; }
    void commit() { committed_ = true; }

private:
    fs::path path_;
    bool committed_ = false;
};

fs::path temporaryPathBeside(const fs::path& target) {
    return target.parent_path() / ("." + target.filename().string() + "." + ZarnUUID::random().string() + ".tmp");
}

// The mode of the file it replaces, if there is one: a rewrite keeps the permissions.
std::optional<mode_t> checkTarget(const fs::path& target) {
    if (target.filename().empty()) fail(target, "the path names no file");
    struct stat status{};
    if (::stat(target.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) fail(target, "it is a folder");
        return status.st_mode & 07777;
    }
    if (errno != ENOENT) fail(target, reason(errno));
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    struct stat folderStatus{};
    if (::stat(folder.c_str(), &folderStatus) != 0) fail(target, "its folder: " + reason(errno));
    if (!S_ISDIR(folderStatus.st_mode)) fail(target, "its folder is not a folder");
    return std::nullopt;
}

void syncFolderOf(const fs::path& target) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return; // the rename has happened; durability of the entry is best effort
    ::fsync(descriptor);
    ::close(descriptor);
}

void syncAndRename(const fs::path& target, TemporaryFile& temporary) {
    FileDescriptor file(::open(temporary.path().c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (file.get() < 0) fail(target, "the temporary file: " + reason(errno));
    struct stat status{};
    if (::fstat(file.get(), &status) != 0) fail(target, reason(errno));
    if (!S_ISREG(status.st_mode)) fail(target, "the temporary file is not a regular file");
    if (::fsync(file.get()) != 0) fail(target, reason(errno));
    if (file.close() != 0) fail(target, reason(errno));
    if (::rename(temporary.path().c_str(), target.c_str()) != 0) fail(target, reason(errno));
    temporary.commit();
    syncFolderOf(target);
}

void writeWithMode(const fs::path& target, std::string_view bytes, std::optional<mode_t> requestedMode) {
    const std::optional<mode_t> previousMode = checkTarget(target);
    const std::optional<mode_t> mode = requestedMode ? requestedMode : previousMode;
    TemporaryFile temporary(temporaryPathBeside(target));
    {
        FileDescriptor file(
            ::open(temporary.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.value_or(0666)));
        if (file.get() < 0) fail(target, reason(errno));
        if (mode && ::fchmod(file.get(), *mode) != 0) fail(target, reason(errno));
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t result = ::write(file.get(), bytes.data() + written, bytes.size() - written);
            if (result < 0) {
                if (errno == EINTR) continue;
                fail(target, reason(errno));
            }
            written += static_cast<std::size_t>(result);
        }
        if (file.close() != 0) fail(target, reason(errno));
    }
    syncAndRename(target, temporary);
}

} // namespace

void write(const fs::path& target, std::string_view bytes) { writeWithMode(target, bytes, std::nullopt); }

void write(const fs::path& target, std::string_view bytes, mode_t mode) { writeWithMode(target, bytes, mode); }

void replace(const fs::path& target, const std::function<void(const fs::path& temporary)>& writer) {
    const std::optional<mode_t> mode = checkTarget(target);
    TemporaryFile temporary(temporaryPathBeside(target));
    try {
        writer(temporary.path());
    } catch (const ZarnError&) {
        // The writer's own typed error says best what went wrong.
        throw;
    } catch (const std::exception& error) {
        fail(target, error.what());
    }
    if (mode) ::chmod(temporary.path().c_str(), *mode);
    syncAndRename(target, temporary);
}

} // namespace ZarnAtomicFile
