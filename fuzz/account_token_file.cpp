// The account token file as another application may have left it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Platform/ZarnError.hpp"
#include "ZarnKit/Cloud/ZarnAccountTokenFile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto map = ZarnAccountTokenFile::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (map) {
        try {
            // What is read back must write and read back the same.
            const auto again = ZarnAccountTokenFile::decode(ZarnAccountTokenFile::encode(*map));
            if (!again || *again != *map) __builtin_trap();
        } catch (const ZarnError&) {
            // Keys or values that are not UTF-8 cannot be written.
        }
    }
    return 0;
}
