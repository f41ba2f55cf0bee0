// Records callers keep on disk and read back: an AI configuration (first byte even) or an agent
// conversation message (odd). Whatever decodes must encode and decode to the same record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/Cloud/ZarnAIConfig.hpp"
#include "ZarnKit/Cloud/ZarnAgentChatMessage.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    nlohmann::json value;
    try {
        value = ZarnJSON::parse(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    } catch (const ZarnJSONError&) {
        return 0;
    }
    try {
        if (data[0] % 2 == 0) {
            const auto config = ZarnAIConfig::fromJSON(value);
            if (!(ZarnAIConfig::fromJSON(ZarnJSON::parse(ZarnJSON::compact(config.toJSON()))) == config)) __builtin_trap();
        } else {
            const auto message = ZarnAgentChatMessage::fromJSON(value);
            // Times are written to the millisecond, so compare what a second round keeps.
            const auto once = ZarnAgentChatMessage::fromJSON(ZarnJSON::parse(ZarnJSON::compact(message.toJSON())));
            const auto twice = ZarnAgentChatMessage::fromJSON(ZarnJSON::parse(ZarnJSON::compact(once.toJSON())));
            if (!(once == twice)) __builtin_trap();
        }
    } catch (const ZarnJSONError&) {
    }
    return 0;
}
