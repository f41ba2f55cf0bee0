// A chat back-end's whole reply: a status byte, then the body. Every reader of it must take any
// bytes without failing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/Cloud/ZarnAIClient.hpp"

// Feeds one made-up reply to the error reader first, so bodies that are not JSON reach it too, and
// to the balance and content readers once the body parses.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr long statuses[] = {200, 400, 401, 402, 404, 429, 500, 503};
    // The remainder keeps the index inside the table: byte 13 gives 13 % 8 = 5, status 429.
    const long status = statuses[data[0] % (sizeof(statuses) / sizeof(statuses[0]))];
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto error = ZarnAIClient::parseHTTPError(status, body);
    error.localizedDescription(ZarnLanguage::tr);
    // A 402 must get a more specific kind than the general HTTP error.
    if (error.kind() == ZarnAIClientError::Kind::httpError && status == 402) __builtin_trap();

    nlohmann::json object;
    try {
        object = ZarnJSON::parse(body);
    } catch (const ZarnJSONError&) {
        return 0;
    }
    // The header's balance text comes from the body's first 16 bytes, or fewer if it is shorter,
    // so input drives both balance sources.
    const ZarnHttpHeaders headers = {{"x-tindral-available-usd", std::string(body.substr(0, 16))}};
    const auto balance = ZarnAIClient::extractBillingBalance(&headers, &object);
    // A missing balance is fine; NaN or infinity is not.
    if ((balance.availableUSD && !std::isfinite(*balance.availableUSD)) ||
        (balance.creditsAvailable && !std::isfinite(*balance.creditsAvailable))) {
        __builtin_trap();
    }
    // Results are dropped: an escaping exception or a crash is the failure, even when the JSON is
    // an array or a bare number.
    ZarnAIClient::extractNonStreamingContent(object);
    ZarnAIClient::extractOllamaStreamDelta(object);
    ZarnAIClient::extractOpenAIStreamDelta(object);
    return 0;
}
