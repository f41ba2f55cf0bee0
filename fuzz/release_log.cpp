// The release history reader on arbitrary file contents: no crash, every record localizes,
// and each record written back reads as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/System/ZarnReleaseLogReader.hpp"
#include "ZarnKit/System/ZarnSemVer.hpp"

namespace {

// Writes the input to a scratch file, loads it as release records, and takes each record through
// its text, date and version calls and a JSON round trip. The file is named by process id,
// overwritten on each run and removed at normal exit.
struct ScratchFile {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("release-log-fuzz-" + std::to_string(::getpid()) + ".jsonl");
    ~ScratchFile()
    {
        std::error_code error;
        std::filesystem::remove(path, error);
    }
};

const std::filesystem::path& scratchFile()
{
    static const ScratchFile file;
    return file.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        // The stream closes at the end of this scope, so the bytes are written out before load
        // opens the file.
        std::ofstream file(scratchFile(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto records = ZarnReleaseLogReader::load(scratchFile(), std::nullopt);
    for (const ZarnReleaseLogRecord& record : records) {
        for (ZarnLanguage language : ZarnLanguage::allCases()) {
            (void)record.localizedSummary(language);
            (void)record.localizedDetails(language);
        }
        (void)record.id();
        (void)record.shortDate();
        // A toVersion that does not parse as a version just skips the bump.
        if (const auto version = ZarnSemVer::parsing(record.toVersion))
            (void)version->bumped(ZarnVersionBumpKind::major);
        std::string written;
        try {
            written = ZarnJSON::compact(nlohmann::json(record));
        } catch (const ZarnJSONError&) {
            continue; // a map key that is not UTF-8 cannot be written
        }
        // This stands outside the try, so written text that fails to parse throws out of the
        // function and ends the run, as a mismatch does.
        if (ZarnJSON::parse(written).get<ZarnReleaseLogRecord>() != record)
            std::abort();
    }
    return 0;
}
