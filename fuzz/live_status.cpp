// The siblings' live status readers on arbitrary file contents: no crash, and whatever reads
// writes back and reads as itself. The first byte picks the record.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ZarnKit/System/ZarnSuiteJSONCoding.hpp"
#include "ZarnKit/System/ZarnSuiteTelemetryBus.hpp"

namespace {

template <typename Record>
void roundTrip(const nlohmann::json& object) {
    try {
        const Record record = Record::fromJSON(object);
        const auto text = ZarnSuiteJSONCoding::encode(record.toJSON());
        if (!text) return; // text that is not UTF-8 cannot be written back
        const auto again = ZarnSuiteJSONCoding::decodeObject(*text);
        if (!again) std::abort();
        Record expected = record;
        // Dates are written in whole seconds.
        expected.timestamp = std::chrono::floor<std::chrono::seconds>(record.timestamp);
        if constexpr (requires { expected.offloadProgress; }) {
            if (expected.offloadProgress)
                expected.offloadProgress->timestamp =
                    std::chrono::floor<std::chrono::seconds>(expected.offloadProgress->timestamp);
        }
        if (!(Record::fromJSON(*again) == expected)) std::abort();
        if constexpr (requires { record.progress(); }) (void)record.progress();
    } catch (const std::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto object = ZarnSuiteJSONCoding::decodeObject(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (!object) return 0;
    switch (data[0] % 7) {
    case 0: roundTrip<MemrookLiveStatus>(*object); break;
    case 1: roundTrip<KelvaneLiveStatus>(*object); break;
    case 2: roundTrip<HaltwickLiveStatus>(*object); break;
    case 3: roundTrip<VantrelLiveStatus>(*object); break;
    case 4: roundTrip<QuorrinLiveStatus>(*object); break;
    case 5: roundTrip<SkelmarLiveStatus>(*object); break;
    case 6: roundTrip<DutalineLiveStatus>(*object); break;
    }
    return 0;
}
