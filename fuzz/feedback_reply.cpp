// The feedback service's reply: a status byte, then the body as the server sent it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ZarnKit/Cloud/ZarnFeedbackService.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static constexpr long statuses[] = {200, 201, 204, 299, 300, 400, 404, 422, 500, 503};
    long status = statuses[data[0] % (sizeof(statuses) / sizeof(statuses[0]))];
    std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        ZarnFeedbackService::receiptFromReply(status, body, 2, ZarnLanguage::en);
    } catch (const ZarnFeedbackError&) {
    }
    return 0;
}
