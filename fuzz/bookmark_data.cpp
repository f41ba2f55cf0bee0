// A bookmark blob as the user defaults hand it back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ZarnKit/System/ZarnSecurityScopedBookmark.hpp"

// Reads the input as a bookmark and accepts input that gives none. A bookmark that does read must
// give the same path, inode and device after data() and a second fromData, or the run traps.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bookmark = ZarnSecurityScopedBookmark::fromData(std::string_view(reinterpret_cast<const char*>(data), size));
    if (bookmark) {
        auto again = ZarnSecurityScopedBookmark::fromData(bookmark->data());
        if (!again || again->path != bookmark->path || again->inode != bookmark->inode ||
            again->device != bookmark->device) {
            __builtin_trap();
        }
    }
    return 0;
}
