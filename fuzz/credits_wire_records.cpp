// The account gateway's replies: every wire record decoded from one JSON text,
// then a live balance taken from the first bytes applied to a decoded profile.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/Cloud/ZarnCreditAccountProfile.hpp"
#include "ZarnKit/Cloud/ZarnDeviceSignInStart.hpp"
#include "ZarnKit/Cloud/ZarnGatewayAIModelsResponse.hpp"

namespace {

// Parses the input as one JSON value and offers it to one record decoder after another, so a value
// that one refuses still reaches the next. A ZarnJSONError counts as a refusal; an exception of
// another type escapes and ends the run.
template <typename Record>
void tryDecode(const nlohmann::json& value) {
    try {
        Record::decode(value);
    } catch (const ZarnJSONError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    double balance[2] = {0, 0};
    // The raw bytes may form NaN, infinity or a negative number, so updatingBalance meets those
    // too. Shorter input leaves both balances at 0 and goes to the parser whole.
    if (size >= sizeof(balance)) {
        std::memcpy(balance, data, sizeof(balance));
        data += sizeof(balance);
        size -= sizeof(balance);
    }
    nlohmann::json value;
    try {
        value = ZarnJSON::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const ZarnJSONError&) {
        return 0;
    }
    tryDecode<ZarnAppBudgetStatus>(value);
    tryDecode<ZarnBudgetWarning>(value);
    tryDecode<ZarnDeviceSignInStart>(value);
    tryDecode<ZarnGatewayAIProvider>(value);
    tryDecode<ZarnGatewayAIModelsResponse>(value);
    try {
        const auto profile = ZarnCreditAccountProfile::decode(value);
        (void)profile.creditsAvailable();
        (void)profile.updatingBalance(balance[0], balance[1]);
        (void)profile.updatingBalance(std::nullopt, balance[1]);
    } catch (const ZarnJSONError&) {
    }
    return 0;
}
