// A hot key as a settings record stores it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Platform/JSON/ZarnJSONError.hpp"
#include "ZarnKit/System/ZarnHotkeyDescriptor.hpp"

// Parses the input as JSON, with a discarded value in place of a parse exception, and reads a hot
// key from it. A descriptor that comes back from toJSON and fromJSON unequal traps.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto json = nlohmann::json::parse(std::string_view(reinterpret_cast<const char*>(data), size), nullptr, false);
    if (json.is_discarded()) {
        return 0;
    }
    try {
        auto descriptor = ZarnHotkeyDescriptor::fromJSON(json);
        if (!(ZarnHotkeyDescriptor::fromJSON(descriptor.toJSON()) == descriptor)) {
            __builtin_trap();
        }
    } catch (const ZarnJSONError&) {
    }
    return 0;
}
