/*
 * Writes log entries as one JSON object per line and mirrors them to the system log. log() builds
 * the line without holding the lock, then under lock_ ensures the folder, rotates a full file and
 * appends. Reading and clearing take the same lock, so they do not run in the middle of a rotation
 * or a write. Failures while logging end up on stderr and do not reach the caller. Reading covers
 * the current file only, not the rotated copies.
 */
#include "ZarnKit/Utilities/ZarnAppLogger.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>

#include <unistd.h>

#include "Platform/Files/ZarnAtomicFile.hpp"
#include "Platform/Files/ZarnFileContents.hpp"
#include "Platform/Files/ZarnRegularFile.hpp"
#include "Platform/Identity/ZarnUUID.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/Paths/ZarnPaths.hpp"
#include "Platform/Time/ZarnISO8601.hpp"
#include "Platform/Workspace/ZarnWorkspace.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace {

// Floor for the size limit. Without it a limit of 0 would rotate the file before every entry.
constexpr std::uint64_t smallestMaxFileBytes = 4096;

// Warnings and errors share one system log type. A value outside the enumerators falls through the
// switch and counts as info.
ZarnSystemLogType systemLogType(ZarnLogLevel level) noexcept
{
    switch (level) {
    case ZarnLogLevel::debug: return ZarnSystemLogType::debug;
    case ZarnLogLevel::info: return ZarnSystemLogType::info;
    case ZarnLogLevel::warn:
    case ZarnLogLevel::error: return ZarnSystemLogType::error;
    }
    return ZarnSystemLogType::info;
}

// Building the string can itself throw, and an exception leaving a noexcept function ends the
// program, so everything is swallowed here.
void reportWriteFailure(const std::string& appName, std::string_view reason) noexcept
{
    try {
        const std::string line = "[ZarnAppLogger:" + appName + "] write failed: " + std::string(reason) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    } catch (...) {
    }
}

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<ZarnAppLogger>> loggers;
};

Registry& registry()
{
    // Never destroyed: a logger may still be used while statics are torn down at exit.
    static Registry* shared = new Registry;
    return *shared;
}

} // namespace

// Hands out one logger per exact name, so users of a name share one lock for its file. The
// registry mutex stays held during creation, which keeps two threads from making two. A version
// provider counts only in the call that creates the logger. If creation throws, the empty slot
// stays and the next call tries again.
std::shared_ptr<ZarnAppLogger> ZarnAppLogger::shared(const std::string& appName, VersionProvider versionProvider)
{
    Registry& shared = registry();
    std::lock_guard guard(shared.mutex);
    auto& logger = shared.loggers[appName];
    if (!logger) {
        if (!versionProvider)
            versionProvider = [] { return ZarnAppVersion::current(); };
        logger = std::make_shared<ZarnAppLogger>(appName, std::nullopt, defaultMaxFileBytes, defaultMaxRotatedFiles,
                                                 std::move(versionProvider));
    }
    return logger;
}

// Lowercases and replaces spaces only: "My App" becomes "my-app". Going byte by byte works in
// UTF-8, where a space byte never occurs inside a longer character.
std::string ZarnAppLogger::slug(std::string_view appName)
{
    std::string slug = ZarnUnicodeText::lowercased(appName);
    for (char& character : slug)
        if (character == ' ')
            character = '-';
    return slug;
}

// Uses the name as it stands, not its slug, so "My App" logs to "My App/logs/my-app.log".
std::filesystem::path ZarnAppLogger::defaultDirectory(std::string_view appName)
{
    return ZarnPaths::makerFolder() / std::filesystem::path(std::string(appName)) / "logs";
}

// The initialisers read appName_ and logDirectory_, as the name parameter has been moved from, so
// those members must be declared ahead of the ones built from them. A rotation count below 1
// becomes 1, which leaves the full file a place to move to.
ZarnAppLogger::ZarnAppLogger(std::string appName, std::optional<std::filesystem::path> directory,
                             std::uint64_t maxFileBytes, std::int64_t maxRotatedFiles, VersionProvider versionProvider,
                             std::shared_ptr<ZarnSystemLogSink> systemLogSink)
    : appName_(std::move(appName)),
      logDirectory_(directory ? *directory : defaultDirectory(appName_)),
      currentLogFile_(logDirectory_ / (slug(appName_) + ".log")),
      maxFileBytes_(std::max(maxFileBytes, smallestMaxFileBytes)),
      maxRotatedFiles_(std::max<std::int64_t>(maxRotatedFiles, 1)),
      systemLog_("com.tindralux." + slug(appName_), "runtime", std::move(systemLogSink)),
      versionProvider_(versionProvider ? std::move(versionProvider) : [] { return ZarnAppVersion::current(); })
{
}

std::filesystem::path ZarnAppLogger::rotatedCopy(std::int64_t number) const
{
    // For paths, += appends without a separator, giving "my-app.log.2" and not a file inside a
    // folder.
    std::filesystem::path copy = currentLogFile_;
    copy += "." + std::to_string(number);
    return copy;
}

void ZarnAppLogger::log(ZarnLogLevel level, std::string_view category, std::string_view message) noexcept
{
    std::string encoded;
    try {
        // Runs caller code outside lock_, so several logging threads can be in the provider at
        // once. If it throws, the entry is dropped and reported.
        const ZarnAppVersion version = versionProvider_();
        // Not-UTF-8 bytes become U+FFFD, so the line always encodes and the patterns always run.
        ZarnLogEntry entry;
        entry.message = redactSecrets(message);
        entry.category = validUTF8(category);
        entry.level = level;
        entry.timestamp = ZarnISO8601::formatWithMilliseconds(std::chrono::system_clock::now());
        entry.id = ZarnUUID::random().string();
        entry.version = version.shortVersion;
        entry.build = version.buildNumber;

        const ZarnSystemLogType type = systemLogType(level);
        if (systemLog_.isEnabled(type))
            systemLog_.log(type, "[" + entry.category + "] " + entry.message);

        // JSON escapes line feeds inside strings, so an entry stays on one line, which
        // recentEntries() needs to split the file.
        encoded = ZarnJSON::compact(nlohmann::json(entry));
        encoded += '\n';
    } catch (const std::exception& failure) {
        reportWriteFailure(appName_, failure.what());
        return;
    } catch (...) {
        reportWriteFailure(appName_, "unknown failure");
        return;
    }

    // File order is the order in which threads get this lock, so timestamps taken earlier can be
    // slightly out of sequence.
    std::lock_guard guard(lock_);
    try {
        // Repeated for each entry, so logging carries on after the folder has been deleted. Mode
        // 0700 limits it to the owner.
        ZarnPaths::ensureDirectory(logDirectory_, 0700);
        rotateIfNeeded();
        append(encoded);
    } catch (const std::exception& failure) {
        reportWriteFailure(appName_, failure.what());
    } catch (...) {
        reportWriteFailure(appName_, "unknown failure");
    }
}

void ZarnAppLogger::debug(std::string_view message, std::string_view category) noexcept
{
    log(ZarnLogLevel::debug, category, message);
}

void ZarnAppLogger::info(std::string_view message, std::string_view category) noexcept
{
    log(ZarnLogLevel::info, category, message);
}

void ZarnAppLogger::warn(std::string_view message, std::string_view category) noexcept
{
    log(ZarnLogLevel::warn, category, message);
}

void ZarnAppLogger::error(std::string_view message, std::string_view category) noexcept
{
    log(ZarnLogLevel::error, category, message);
}

// Needs lock_ held. With a limit of 3, copy 3 is removed, 2 becomes 3, 1 becomes 2 and the current
// file becomes 1.
void ZarnAppLogger::rotateIfNeeded()
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(currentLogFile_, error);
    // A missing file reports an error and needs no rotation. The size is checked before the
    // append, so with a limit of 4096 a file of 4095 bytes still takes one whole entry and moves
    // away at the next.
    if (error || size < maxFileBytes_)
        return;
    // Every step ignores failure: a copy that cannot move is overwritten or left behind.
    std::filesystem::remove(rotatedCopy(maxRotatedFiles_), error);
    // Counts down so that each target has been vacated first; counting up would overwrite copy 2
    // with copy 1.
    for (std::int64_t number = maxRotatedFiles_ - 1; number >= 1; --number) {
        const std::filesystem::path copy = rotatedCopy(number);
        if (std::filesystem::exists(copy, error))
            std::filesystem::rename(copy, rotatedCopy(number + 1), error);
    }
    std::filesystem::rename(currentLogFile_, rotatedCopy(1), error);
}

// Needs lock_ held. When there is no file to open, the line itself becomes the content of a new
// private file.
void ZarnAppLogger::append(const std::string& line)
{
    // Only a regular file is appended to: opening a FIFO for writing would wait for a reader.
    std::optional<ZarnRegularFile> file =
        ZarnRegularFile::openIfPresent(currentLogFile_, ZarnRegularFile::Access::append);
    if (!file) {
        ZarnAtomicFile::write(currentLogFile_, line, ZarnPaths::privateFileMode);
        return;
    }
    const int descriptor = file->descriptor();
    std::size_t written = 0;
    // write() may accept only part of the line, so the loop continues from the bytes already
    // written and retries after a signal.
    while (written < line.size()) {
        const ssize_t count = ::write(descriptor, line.data() + written, line.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // errno is saved before ftruncate can change it. A return of 0 sets no errno and is
            // treated as a full disk, since retrying could loop forever.
            const int failure = count < 0 ? errno : ENOSPC;
            // Cut a partial line away again, so the next entry starts a line of its own.
            if (written > 0 && ::ftruncate(descriptor, file->status().st_size) != 0) {
            }
            throw ZarnFileError(currentLogFile_.string() + ": " + std::strerror(failure));
        }
        written += static_cast<std::size_t>(count);
    }
}

// Returns the newest entries first by walking back from the end of the file. For "a\nb\n" the
// first step finds an empty piece after the last line feed and skips it, then come "b" and "a".
std::vector<ZarnLogEntry> ZarnAppLogger::recentEntries(int limit, ZarnLogLevel minimumLevel) const
{
    std::vector<ZarnLogEntry> entries;
    std::lock_guard guard(lock_);
    const auto text = ZarnFileContents::readRegularFile(currentLogFile_, std::numeric_limits<std::size_t>::max());
    if (!text || text->empty())
        return entries;
    const std::string_view contents = *text;
    std::size_t end = contents.size();
    while (end > 0) {
        const std::size_t lineFeed = contents.rfind('\n', end - 1);
        const std::size_t start = lineFeed == std::string_view::npos ? 0 : lineFeed + 1;
        const std::string_view line = contents.substr(start, end - start);
        end = lineFeed == std::string_view::npos ? 0 : lineFeed;
        if (line.empty())
            continue;
        // Each line decodes on its own: a damaged line (bad JSON, a missing key, bytes that
        // are not UTF-8) hides only itself.
        ZarnLogEntry entry;
        try {
            entry = ZarnJSON::parse(line).get<ZarnLogEntry>();
        } catch (...) {
            continue;
        }
        // Filtered before counting, so the limit applies to matching entries only.
        if (entry.level < minimumLevel)
            continue;
        entries.push_back(std::move(entry));
        if (static_cast<long long>(entries.size()) >= limit)
            break;
    }
    return entries;
}

std::string ZarnAppLogger::exportPlainText(int limit, ZarnLogLevel minimumLevel) const
{
    const std::vector<ZarnLogEntry> entries = recentEntries(limit, minimumLevel);
    std::string text;
    // recentEntries() gives newest first, so the reverse walk prints the latest entries in
    // chronological order. A line looks like "[time] [level] [v1.2#34] [net] message", with no
    // line feed after the last one.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (!text.empty())
            text += '\n';
        text += "[" + entry->timestamp + "] [" + std::string(zarnLabel(entry->level)) + "] [v" + entry->version +
                "#" + entry->build + "] [" + entry->category + "] " + entry->message;
    }
    return text;
}

// Removes the current file and copies 1 up to the limit; files that do not exist are passed over.
// The next log() starts a new file.
void ZarnAppLogger::clear()
{
    std::lock_guard guard(lock_);
    std::error_code error;
    std::filesystem::remove(currentLogFile_, error);
    for (std::int64_t number = 1; number <= maxRotatedFiles_; ++number)
        std::filesystem::remove(rotatedCopy(number), error);
}

void ZarnAppLogger::revealInFinder() const
{
    // A folder that cannot be created is no reason to stop: the log file is shown if it exists,
    // else opening the folder is still tried.
    try {
        ZarnPaths::ensureDirectory(logDirectory_, 0700);
    } catch (...) {
    }
    std::error_code error;
    if (std::filesystem::exists(currentLogFile_, error))
        ZarnWorkspace::revealFile(currentLogFile_);
    else
        ZarnWorkspace::open(logDirectory_);
}
