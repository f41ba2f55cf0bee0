// A snapshot script's result as the page handed it back, and any text through the
// string-literal encoder: the compact text never fails, a non-object comes back
// unchanged, and a literal of UTF-8 text reads back as that text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/Cloud/ZarnWebPageAgentBridge.hpp"
#include "ZarnKit/System/ZarnProcessText.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string compact = ZarnWebPageAgentBridge::formatCompactSnapshot(text);
    bool isObject = false;
    try {
        isObject = ZarnJSON::parse(text).is_object();
    } catch (const ZarnJSONError&) {
    }
    if (!isObject && compact != text) std::abort();
    if (isObject && !compact.starts_with("PAGE")) std::abort();

    const std::string literal = ZarnWebPageAgentBridge::jsonStringLiteral(text);
    if (ZarnProcessText::isValidUTF8(text)) {
        const auto back = nlohmann::json::parse(literal, nullptr, false);
        if (!back.is_string() || back.get<std::string>() != text) std::abort();
    } else if (literal != "\"\"") {
        std::abort();
    }
    return 0;
}
