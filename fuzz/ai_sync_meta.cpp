// The catalog's sync record ("sync-meta.json"): whatever decodes survives an encode and decode.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/Cloud/ZarnAIModelSyncMeta.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ZarnAIModelSyncMeta meta;
    try {
        meta = ZarnAIModelSyncMeta::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const ZarnJSONError&) {
        return 0;
    }
    if (!(ZarnAIModelSyncMeta::decode(ZarnJSON::pretty(meta.toJSON())) == meta)) __builtin_trap();
    return 0;
}
