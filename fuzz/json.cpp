// ZarnJSON::parse on arbitrary bytes; whatever parses must write and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Platform/JSON/ZarnJSON.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    nlohmann::json value;
    try {
        value = ZarnJSON::parse(text);
    } catch (const ZarnJSONError&) {
        return 0;
    }
    std::string written;
    try {
        written = ZarnJSON::pretty(value);
    } catch (const ZarnJSONError&) {
        return 0; // text that is not UTF-8 parses but cannot be written
    }
    if (ZarnJSON::parse(written) != value) std::abort();
    if (ZarnJSON::parse(ZarnJSON::compact(value)) != value) std::abort();
    return 0;
}
