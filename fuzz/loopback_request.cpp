// A browser's request to the sign-in's loopback server: the request line, its
// target's path and query, and the declined page that echoes the portal's text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ZarnKit/Cloud/ZarnLoopbackHTTP.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto target = ZarnLoopbackHTTP::requestTarget(bytes);
    if (!target) return 0;
    const auto parsed = ZarnLoopbackHTTP::parseTarget(*target);
    if (!parsed) return 0;
    for (const auto& [name, value] : parsed->items) {
        const auto page = ZarnLoopbackHTTP::pageResponse(ZarnLoopbackHTTP::Page::declined, ZarnLanguage::en, value);
        // The portal's text must never open a tag of its own.
        if (ZarnLoopbackHTTP::escapedHTML(value).find('<') != std::string_view::npos) __builtin_trap();
        (void)page;
    }
    return 0;
}
