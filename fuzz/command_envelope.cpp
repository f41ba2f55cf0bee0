// The mailbox reader on arbitrary file contents: no crash, and whatever reads writes back and
// reads as itself.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ZarnKit/System/ZarnSuiteCommandEnvelope.hpp"
#include "ZarnKit/System/ZarnSuiteJSONCoding.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto object = ZarnSuiteJSONCoding::decodeObject(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!object) return 0;
    try {
        const auto envelope = ZarnSuiteCommandEnvelope::fromJSON(*object);
        (void)envelope.payloadFilePath();
        const auto text = ZarnSuiteJSONCoding::encode(envelope.toJSON());
        if (!text) return 0; // text that is not UTF-8 cannot be written back
        const auto again = ZarnSuiteJSONCoding::decodeObject(*text);
        if (!again) std::abort();
        auto expected = envelope;
        // Dates are written in whole seconds.
        expected.timestamp = std::chrono::floor<std::chrono::seconds>(envelope.timestamp);
        if (!(ZarnSuiteCommandEnvelope::fromJSON(*again) == expected)) std::abort();
    } catch (const std::exception&) {
    }
    return 0;
}
