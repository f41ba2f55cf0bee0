// Any bytes as a hand-over message the studio receives and as the answer a launch receives:
// decoding never fails, keeps to the limits, and what it gives goes over the wire unchanged.
#include "SorvikCore/Services/SorvikHandOverWire.hpp"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto items = SorvikHandOverWire::decode(text);
    if (items.size() > SorvikHandOverWire::maximumItems) std::abort();
    for (const auto& item : items)
        if (item.empty() || item.find('\n') != std::string::npos) std::abort();
    const auto messages = SorvikHandOverWire::messagesFor(items);
    std::vector<std::string> again;
    for (const auto& message : messages) {
        const std::string encoded = SorvikHandOverWire::encode(message);
        if (encoded.size() > SorvikHandOverWire::maximumMessageBytes || !SorvikHandOverWire::isComplete(encoded))
            std::abort();
        const auto decoded = SorvikHandOverWire::decode(encoded);
        if (decoded != message) std::abort();
        again.insert(again.end(), decoded.begin(), decoded.end());
    }
    // Only items no message can carry (a NUL, or too long) stay behind.
    for (const auto& item : items)
        if (SorvikHandOverWire::isSendable(item) && std::find(again.begin(), again.end(), item) == again.end())
            std::abort();
    const std::size_t sent = size % 300;
    if (const auto taken = SorvikHandOverWire::parseAnswer(text, sent)) {
        if (*taken > sent || SorvikHandOverWire::parseAnswer(SorvikHandOverWire::answer(*taken), sent) != taken)
            std::abort();
    }
    return 0;
}
