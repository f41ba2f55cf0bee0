// Application names from bundles and process tables: any bytes, valid UTF-8 or not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ZarnKit/System/ZarnAppIdentity.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    if (const auto row = ZarnAppIdentity::resolve(name)) {
        // A resolved row resolves again from its own identifier.
        if (ZarnAppIdentity::resolve(row->rawValue()) != row) std::abort();
    }
    return 0;
}
