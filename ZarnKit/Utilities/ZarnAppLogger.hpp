#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Log/ZarnSystemLog.hpp"
#include "ZarnKit/System/ZarnAppVersion.hpp"
#include "ZarnKit/Utilities/ZarnLogEntry.hpp"
#include "ZarnKit/Utilities/ZarnLogLevel.hpp"

// An application's event log: one JSON object a line in "<slug>.log", rotated by size into
// numbered copies, secrets redacted before anything is written, every entry mirrored to the
// system log. Shared between threads; no operation reports a failure to its caller.
class ZarnAppLogger {
public:
    // Asked on every write, on the writing thread.
    using VersionProvider = std::function<ZarnAppVersion()>;

    static constexpr std::uint64_t defaultMaxFileBytes = 2 * 1024 * 1024;
    static constexpr std::int64_t defaultMaxRotatedFiles = 5;

    // The one logger of the process for `appName` (exact, case-sensitive), made on first
    // request in the default folder with the default limits. A later call's provider is ignored;
    // without one, the main bundle's version (fallbacks "1.0.0" and "100") is read on every write.
    static std::shared_ptr<ZarnAppLogger> shared(const std::string& appName, VersionProvider versionProvider = {});

    // Not registered; touches no file. Without a folder, the default one:
    // <Application Support>/Tindralux/<appName>/logs.
    ZarnAppLogger(std::string appName, std::optional<std::filesystem::path> directory, std::uint64_t maxFileBytes,
                  std::int64_t maxRotatedFiles, VersionProvider versionProvider,
                  std::shared_ptr<ZarnSystemLogSink> systemLogSink = ZarnSystemLogSink::syslog());

    ZarnAppLogger(const ZarnAppLogger&) = delete;
    ZarnAppLogger& operator=(const ZarnAppLogger&) = delete;

    const std::string& appName() const noexcept { return appName_; }
    const std::filesystem::path& logDirectoryURL() const noexcept { return logDirectory_; }
    const std::filesystem::path& currentLogFileURL() const noexcept { return currentLogFile_; }
    std::uint64_t maxFileBytes() const noexcept { return maxFileBytes_; }
    std::int64_t maxRotatedFiles() const noexcept { return maxRotatedFiles_; }
    // "com.tindralux.<slug>"
    const std::string& systemLogSubsystem() const noexcept { return systemLog_.subsystem(); }

    void log(ZarnLogLevel level, std::string_view category, std::string_view message) noexcept;
    void debug(std::string_view message, std::string_view category) noexcept;
    void info(std::string_view message, std::string_view category) noexcept;
    void warn(std::string_view message, std::string_view category) noexcept;
    void error(std::string_view message, std::string_view category) noexcept;

    // The newest entries of the current file at or above `minimumLevel`, newest first; a line
    // that does not decode is skipped. The numbered copies are never read.
    std::vector<ZarnLogEntry> recentEntries(int limit, ZarnLogLevel minimumLevel) const;
    // The same entries oldest first, one "[time] [LEVEL] [vVERSION#BUILD] [category] message"
    // line each, joined by line feeds with none after the last.
    std::string exportPlainText(int limit, ZarnLogLevel minimumLevel) const;
    // Deletes the current file and its copies; the folder stays.
    void clear();
    // Shows the current file in the file manager, or the folder when there is no file yet.
    void revealInFinder() const;

    // The four redaction rules: bearer tokens, OpenAI and Google API keys, and the values of
    // api-key, token, secret and password assignments.
    static std::string redactSecrets(std::string_view message);

    // The lower-cased name with each blank turned into "-".
    static std::string slug(std::string_view appName);
    static std::filesystem::path defaultDirectory(std::string_view appName);

private:
    // Ill-formed UTF-8 sequences replaced by U+FFFD.
    static std::string validUTF8(std::string_view text);

    std::filesystem::path rotatedCopy(std::int64_t number) const;
    void rotateIfNeeded();
    void append(const std::string& line);

    std::string appName_;
    std::filesystem::path logDirectory_;
    std::filesystem::path currentLogFile_;
    std::uint64_t maxFileBytes_;
    std::int64_t maxRotatedFiles_;
    mutable std::mutex lock_;
    ZarnSystemLog systemLog_;
    VersionProvider versionProvider_;
};
