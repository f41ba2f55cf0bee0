// The log reader on an arbitrary current file, and redaction of arbitrary messages: no crash,
// and a redacted message is valid UTF-8 that redacts to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/Utilities/ZarnAppLogger.hpp"

namespace {

// Puts the input in place of a logger's current file, reads entries back by level, exports them,
// and then redacts the same bytes. One logger serves the whole process, in a temporary folder
// named by process id, and its system sink drops what it is given.
class SilentSink : public ZarnSystemLogSink {
public:
    bool isEnabled(ZarnSystemLogType) const override { return false; }
    void write(std::string_view, std::string_view, ZarnSystemLogType, std::string_view) override {}
};

struct ScratchFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("log-fuzz-" + std::to_string(::getpid()));
    ~ScratchFolder()
    {
        // With an error_code a failed removal is ignored; an exception leaving a destructor would
        // end the process.
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
};

ZarnAppLogger& logger()
{
    static const ScratchFolder folder;
    // The logger is never deleted, so its destructor does not run during exit, when the static
    // folder is removed.
    static ZarnAppLogger* shared = new ZarnAppLogger("Fuzz", folder.path, 1 << 20, 1,
                                                     [] { return ZarnAppVersion{"1.0.0", "100"}; },
                                                     std::make_shared<SilentSink>());
    return *shared;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ZarnAppLogger& log = logger();
    std::filesystem::create_directories(log.logDirectoryURL());
    {
        // The inner scope closes the stream, so the bytes are in the file before the logger reads
        // it.
        std::ofstream file(log.currentLogFileURL(), std::ios::binary | std::ios::trunc);
        file << bytes;
    }
    for (ZarnLogLevel level : zarnAllLogLevels())
        for (const ZarnLogEntry& entry : log.recentEntries(50, level))
            if (entry.level < level)
                std::abort();
    (void)log.exportPlainText(50, ZarnLogLevel::debug);

    const std::string redacted = ZarnAppLogger::redactSecrets(bytes);
    // The text put in place of a secret must not itself be redacted again.
    if (ZarnAppLogger::redactSecrets(redacted) != redacted)
        std::abort();
    (void)ZarnJSON::compact(nlohmann::json(redacted)); // throws, and so aborts, for text that is not UTF-8
    return 0;
}
