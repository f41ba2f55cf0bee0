#include "Platform/Files/ZarnAtomicFile.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Files/ZarnRegularFile.hpp"
#include "Platform/Identity/ZarnUUID.hpp"

namespace ZarnAtomicFile {
namespace {

namespace fs = std::filesystem;

std::string reason(int error) { return std::strerror(error); }

[[noreturn]] void fail(const fs::path& target, const std::string& why) {
    throw ZarnFileError("Could not write \"" + target.string() + "\": " + why);
}

// The named temporary files the process holds, for removal from a signal handler: fixed slots,
// each claimed, filled and then published, so a handler only ever sees complete paths.
class HeldNames {
public:
    static constexpr std::size_t slotCount = 64;

    // The slot's number, or none when every slot is taken (the file then goes unlisted).
    std::optional<std::size_t> hold(const fs::path& path) noexcept {
        const std::string& text = path.native();
        if (text.size() >= sizeof(Slot::path)) return std::nullopt;
        for (std::size_t index = 0; index < slotCount; ++index) {
            int expected = free;
            if (slots_[index].state.compare_exchange_strong(expected, filling, std::memory_order_acq_rel)) {
                std::memcpy(slots_[index].path, text.c_str(), text.size() + 1);
                slots_[index].state.store(held, std::memory_order_release);
                return index;
            }
        }
        return std::nullopt;
    }
    void release(std::optional<std::size_t> slot) noexcept {
        if (slot) slots_[*slot].state.store(free, std::memory_order_release);
    }
    void removeAll() noexcept {
        for (Slot& slot : slots_) {
            if (slot.state.load(std::memory_order_acquire) == held) ::unlink(slot.path);
        }
    }

private:
    enum : int { free, filling, held };
    struct Slot {
        std::atomic<int> state{free};
        char path[4096] = {};
    };
    std::array<Slot, slotCount> slots_;
};

// Built before the program runs, never first inside a signal handler.
constinit HeldNames heldNamesStorage;

HeldNames& heldNames() { return heldNamesStorage; }

bool namedTemporariesRequested() {
    const char* value = std::getenv("ZARN_ATOMIC_FILE_NAMED_TEMPORARY");
    return value && std::string_view(value) == "1";
}

std::atomic<bool> unnamedAllowed{!namedTemporariesRequested()};

class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor = -1) : descriptor_(descriptor) {}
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

fs::path folderOf(const fs::path& target) {
    return target.parent_path().empty() ? fs::path(".") : target.parent_path();
}

fs::path temporaryPathBeside(const fs::path& target) { return hiddenPathBeside(target, ".tmp"); }

// The new contents on their way to the target: an unnamed file in the target's folder, or
// where the file system has none, a named one. Removed unless it was renamed over the target.
class TemporaryFile {
public:
    TemporaryFile(const fs::path& target, mode_t creationMode) : target_(target) {
        if (unnamedAllowed.load(std::memory_order_relaxed)) {
            const int descriptor = ::open(folderOf(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, creationMode);
            if (descriptor >= 0) {
                descriptor_ = std::make_unique<FileDescriptor>(descriptor);
                return;
            }
            // Kernels without O_TMPFILE read it as O_DIRECTORY and answer EISDIR.
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) fail(target, reason(errno));
        }
        named_ = temporaryPathBeside(target);
        slot_ = heldNames().hold(*named_);
        const int descriptor =
            ::open(named_->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, creationMode);
        if (descriptor < 0) {
            const int error = errno;
            heldNames().release(slot_);
            named_.reset();
            fail(target, reason(error));
        }
        descriptor_ = std::make_unique<FileDescriptor>(descriptor);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (named_) ::unlink(named_->c_str());
        heldNames().release(slot_);
    }

    int descriptor() const { return descriptor_->get(); }
    // What a writer opens: the named file, or the unnamed one through the process's descriptor.
    fs::path writerPath() const {
        return named_ ? *named_ : fs::path("/proc/self/fd/" + std::to_string(descriptor()));
    }

    // Flushes the contents and moves them over the target. `requireContents`: an empty file
    // means the writer produced nothing.
    void commit(std::optional<mode_t> mode, bool requireContents) {
        // A writer may have replaced the named file; what is renamed is what the path holds.
        FileDescriptor reopened(named_ ? ::open(named_->c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW) : -1);
        if (named_ && reopened.get() < 0) fail(target_, "the temporary file: " + reason(errno));
        const int file = named_ ? reopened.get() : descriptor();
        struct stat status{};
        if (::fstat(file, &status) != 0) fail(target_, reason(errno));
        if (!S_ISREG(status.st_mode)) fail(target_, "the temporary file is not a regular file");
        if (requireContents && status.st_size == 0) fail(target_, "nothing was written");
        if (mode && ::fchmod(file, *mode) != 0) fail(target_, reason(errno));
        if (::fsync(file) != 0) fail(target_, reason(errno));
        if (named_) {
            if (reopened.close() != 0) fail(target_, reason(errno));
            renameOver(*named_);
            named_.reset();
        } else {
            linkAndRename();
        }
        // The data is on disk (fsync succeeded) and in place; closing can change nothing now.
        (void)descriptor_->close();
        syncFolder();
    }

private:
    void renameOver(const fs::path& name) {
        if (::rename(name.c_str(), target_.c_str()) != 0) fail(target_, reason(errno));
    }

    // Gives the unnamed file a private name only for the instant before the rename.
    void linkAndRename() {
        const fs::path name = temporaryPathBeside(target_);
        const std::optional<std::size_t> slot = heldNames().hold(name);
        const std::string self = "/proc/self/fd/" + std::to_string(descriptor());
        int result = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        if (result != 0 && errno == ENOENT) {
            // Without /proc: linking by descriptor (needs CAP_DAC_READ_SEARCH).
            result = ::linkat(descriptor(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
        }
        if (result != 0) {
            const int error = errno;
            heldNames().release(slot);
            fail(target_, "the temporary file: " + reason(error));
        }
        if (::rename(name.c_str(), target_.c_str()) != 0) {
            const int error = errno;
            ::unlink(name.c_str());
            heldNames().release(slot);
            fail(target_, reason(error));
        }
        heldNames().release(slot);
    }

    void syncFolder() const {
        const int descriptor = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) return; // the rename has happened; durability of the entry is best effort
        ::fsync(descriptor);
        ::close(descriptor);
    }

    fs::path target_;
    std::unique_ptr<FileDescriptor> descriptor_;
    std::optional<fs::path> named_;
    std::optional<std::size_t> slot_;
};

// Links followed before giving up, as the kernel's own limit (ELOOP).
constexpr int maximumLinkHops = 40;

// Where a link leads: its text, taken against the link's own folder when relative.
fs::path linkTarget(const fs::path& link, const fs::path& target) {
    std::string text(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link.c_str(), text.data(), text.size());
    if (length < 0) fail(target, reason(errno));
    if (static_cast<std::size_t>(length) == text.size()) fail(target, reason(ENAMETOOLONG));
    text.resize(static_cast<std::size_t>(length));
    const fs::path next(text);
    return next.is_absolute() ? next : folderOf(link) / next;
}

// The kernel's rule for links in sticky folders that others may write to (/tmp), which
// following a link by hand would bypass: only the folder's owner's or our own links are followed.
void checkLinkMayBeFollowed(const fs::path& link, const struct stat& linkStatus, const fs::path& target) {
    struct stat folderStatus{};
    if (::stat(folderOf(link).c_str(), &folderStatus) != 0) fail(target, reason(errno));
    const bool shared = (folderStatus.st_mode & S_ISVTX) && (folderStatus.st_mode & S_IWOTH);
    if (shared && linkStatus.st_uid != ::geteuid() && linkStatus.st_uid != folderStatus.st_uid)
        fail(target, "it is another user's symbolic link in a shared folder");
}

} // namespace

fs::path hiddenPathBeside(const fs::path& target, std::string_view ending) {
    const std::string name = target.filename().string();
    // The longest name the target's folder takes (file systems differ: 255 bytes on most, less on
    // some); the hidden name must fit wherever the target's name does.
    const long folderLimit = ::pathconf(folderOf(target).c_str(), _PC_NAME_MAX);
    const std::size_t limit = folderLimit > 0 ? static_cast<std::size_t>(folderLimit) : NAME_MAX;
    const std::string unique = "." + ZarnUUID::random().string() + std::string(ending);
    // "." + at least one byte of the name + the unique part.
    const std::size_t room = limit > unique.size() + 1 ? limit - unique.size() - 1 : 1;
    std::size_t kept = std::min(name.size(), room);
    // Never cut a UTF-8 sequence in two, so the shortened name still shows as text.
    while (kept > 1 && kept < name.size() && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) --kept;
    return target.parent_path() / ("." + name.substr(0, kept) + unique);
}

Destination destination(const fs::path& target) {
    if (target.filename().empty()) fail(target, "the path names no file");
    fs::path path = target;
    for (int hops = 0;; ++hops) {
        struct stat status{};
        if (::lstat(path.c_str(), &status) != 0) {
            if (errno != ENOENT) fail(target, reason(errno));
            // Nothing there yet (a dangling link names where the new file goes).
            struct stat folderStatus{};
            if (::stat(folderOf(path).c_str(), &folderStatus) != 0) fail(target, "its folder: " + reason(errno));
            if (!S_ISDIR(folderStatus.st_mode)) fail(target, "its folder is not a folder");
            return {path, std::nullopt};
        }
        if (S_ISLNK(status.st_mode)) {
            if (hops == maximumLinkHops) fail(target, reason(ELOOP));
            checkLinkMayBeFollowed(path, status, target);
            // A descriptor's link in /proc (/dev/stdout is one) reads as "pipe:[N]" or
            // "socket:[N]", no path at all: what it leads to is asked of the kernel instead.
            if (struct stat linked{}; ::stat(path.c_str(), &linked) == 0 && !S_ISREG(linked.st_mode))
                fail(target, ZarnRegularFile::whyNotRegular(linked.st_mode));
            path = linkTarget(path, target);
            if (path.filename().empty()) fail(target, "it is a folder");
            continue;
        }
        // Renaming over a device, FIFO or socket would replace the node itself.
        if (!S_ISREG(status.st_mode)) fail(target, ZarnRegularFile::whyNotRegular(status.st_mode));
        return {path, status.st_mode & 07777};
    }
}

namespace {

void writeWithMode(const fs::path& target, std::string_view bytes, std::optional<mode_t> requestedMode) {
    const Destination file = destination(target);
    const std::optional<mode_t> mode = requestedMode ? requestedMode : file.previousMode;
    TemporaryFile temporary(file.path, mode.value_or(0666));
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(temporary.descriptor(), bytes.data() + written, bytes.size() - written);
        if (result < 0) {
            if (errno == EINTR) continue;
            fail(target, reason(errno));
        }
        written += static_cast<std::size_t>(result);
    }
    temporary.commit(mode, false);
}

} // namespace

void write(const fs::path& target, std::string_view bytes) { writeWithMode(target, bytes, std::nullopt); }

void write(const fs::path& target, std::string_view bytes, mode_t mode) { writeWithMode(target, bytes, mode); }

void replace(const fs::path& target, const std::function<void(const fs::path& temporary)>& writer,
             std::optional<mode_t> requestedMode) {
    const Destination file = destination(target);
    const std::optional<mode_t> mode = requestedMode ? requestedMode : file.previousMode;
    // The writer reopens the file by its path, so its owner must be able to write it until the
    // end; a requested mode (0600) keeps others out from the start.
    TemporaryFile temporary(file.path, requestedMode ? (*requestedMode | S_IRUSR | S_IWUSR) : 0666);
    try {
        writer(temporary.writerPath());
    } catch (const ZarnError&) {
        // The writer's own typed error says best what went wrong.
        throw;
    } catch (const std::exception& error) {
        fail(target, error.what());
    }
    temporary.commit(mode, true);
}

void removeHeldTemporaryFiles() noexcept { heldNames().removeAll(); }

void removeHeldTemporaryFilesAndEndBy(int signalNumber) noexcept {
    removeHeldTemporaryFiles();
    std::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

void removeHeldTemporaryFilesOnTermination() {
    struct sigaction action{};
    action.sa_handler = &removeHeldTemporaryFilesAndEndBy;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        ::sigaction(signalNumber, &action, nullptr);
    }
}

void setUnnamedTemporaryFilesAllowed(bool allowed) { unnamedAllowed.store(allowed, std::memory_order_relaxed); }

bool isTemporaryFileName(std::string_view name) {
    constexpr std::size_t uuidLength = 36;
    constexpr std::string_view suffix = ".tmp";
    // "." + at least one character + "." + UUID + ".tmp"
    if (name.size() < 1 + 1 + 1 + uuidLength + suffix.size() || name.front() != '.' || !name.ends_with(suffix)) {
        return false;
    }
    const std::string_view withoutSuffix = name.substr(0, name.size() - suffix.size());
    const std::string_view uuid = withoutSuffix.substr(withoutSuffix.size() - uuidLength);
    if (withoutSuffix[withoutSuffix.size() - uuidLength - 1] != '.') return false;
    const auto parsed = ZarnUUID::parse(uuid);
    return parsed && parsed->string() == uuid;
}

} // namespace ZarnAtomicFile
