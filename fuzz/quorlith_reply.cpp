// The agent browser's JSON replies: a status byte, then the body as it was sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ZarnKit/Cloud/QuorlithBridge.hpp"

// Picks a status by the first byte and treats the rest as the reply body. replyObject must give an
// object whatever the body holds, because the field lookups after it work on that object.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr long statuses[] = {200, 201, 204, 299, 400, 401, 404, 409, 500, 502};
    // The byte wraps around the ten statuses: 13 % 10 is 3, which picks 299.
    const long status = statuses[data[0] % (sizeof(statuses) / sizeof(statuses[0]))];
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

    const auto reply = QuorlithBridge::replyObject(body);
    if (!reply.is_object()) std::abort();
    (void)QuorlithBridge::errorDescription(reply, status);
    const auto health = QuorlithBridge::healthFromReply(status, body);
    // Other success statuses such as 204 must not count as running either.
    if (health.running && status != 200) std::abort();
    if (const auto snapshot = reply.find("snapshot"); snapshot != reply.end()) {
        (void)QuorlithBridge::nonEmptyString(*snapshot, "compactText");
    }
    (void)QuorlithBridge::nonEmptyString(reply, "compactText");
    (void)QuorlithBridge::nonEmptyString(reply, "text");
    return 0;
}
