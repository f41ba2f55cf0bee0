// A take's placement file on arbitrary contents: no crash, and whatever reads writes back and
// reads as itself (a number too large to write back is refused by the writer).
#include "SorvikCore/Engine/Recording/SorvikTakeSidecar.hpp"

#include "Platform/JSON/ZarnJSON.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto sidecar = SorvikTakeSidecar::fromJSON(
            ZarnJSON::parse(std::string_view(reinterpret_cast<const char*>(data), size)));
        const auto again = SorvikTakeSidecar::fromJSON(ZarnJSON::parse(ZarnJSON::pretty(sidecar.toJSON())));
        if (!(again == sidecar)) std::abort();
    } catch (const std::exception&) {
    }
    return 0;
}
