// What a model hands the agent: the first byte picks a reply message with native tool calls, a
// reply text with a call written as JSON, or a coded AnySendableValue; the rest is the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/Cloud/AnySendableValue.hpp"
#include "ZarnKit/Cloud/ZarnAgentChatEngine.hpp"

namespace {

void check(const ZarnAgentToolCall& call) {
    ZarnAgentChatEngine::summarizeCall(call);
    for (const auto& [key, value] : call.arguments) {
        value.stringValue();
        value.intValue();
        value.boolValue();
        // Plain JSON of a value read from plain JSON reads back the same.
        if (!(AnySendableValue::fromFoundation(value.toFoundation()) == value)) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
    case 0: {
        nlohmann::json message;
        try {
            message = ZarnJSON::parse(input);
        } catch (const ZarnJSONError&) {
            return 0;
        }
        if (!message.is_object()) return 0;
        const auto native = ZarnAgentChatEngine::parseNativeToolCalls(message);
        if (native.echoed.size() != native.calls.size()) __builtin_trap();
        for (const auto& call : native.calls) check(call);
        break;
    }
    case 1:
        if (auto call = ZarnAgentChatEngine::parseFallbackJSONToolCall(input)) check(*call);
        break;
    default:
        try {
            const auto value = AnySendableValue::fromCodedJSON(ZarnJSON::parse(input));
            if (!(AnySendableValue::fromCodedJSON(value.toCodedJSON()) == value)) __builtin_trap();
        } catch (const ZarnJSONError&) {
        }
        break;
    }
    return 0;
}
