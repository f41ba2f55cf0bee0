/*
 * Folds the outcomes of ZarnRegularFile, a thrown ZarnFileError or a file over the cap, into an
 * empty optional with a reason.
 */
#include "Platform/Files/ZarnFileContents.hpp"

#include "Platform/Files/ZarnRegularFile.hpp"

namespace ZarnFileContents {

std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                                           ReadFailure* failure) {
    const auto fail = [failure](ReadFailure reason) -> std::optional<std::string> {
        if (failure) *failure = reason;
        return std::nullopt;
    };
    try {
        ZarnRegularFile file = ZarnRegularFile::open(path);
        // Refuses by the size at opening, before anything is read; a file of exactly maxBytes
        // still passes.
        if (file.size() > maxBytes) return fail(ReadFailure::tooLarge);
        auto contents = file.readAll(maxBytes);
        if (!contents) return fail(ReadFailure::tooLarge);
        return contents;
    } catch (const ZarnFileError&) {
        return fail(ReadFailure::unreadable);
    }
}

} // namespace ZarnFileContents
