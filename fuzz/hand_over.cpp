// Any bytes as a hand-over message the studio receives, as the answer a launch receives and as
// an item a launch names: decoding never fails, keeps to the limits, and what it gives goes over
// the wire unchanged; a named item holds no control character.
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
    const std::string shown = SorvikHandOverWire::shown(text);
    for (std::size_t at = 0; at < shown.size(); ++at) {
        const auto byte = static_cast<unsigned char>(shown[at]);
        const auto next = at + 1 < shown.size() ? static_cast<unsigned char>(shown[at + 1]) : 0;
        if (byte < 0x20 || byte == 0x7F || (byte == 0xC2 && next >= 0x80 && next <= 0x9F)) std::abort();
    }
    if (shown.size() < size) std::abort();
    return 0;
}
