// A streamed chat reply: the first byte picks the format and the size of the pieces the body
// arrives in. Whatever the split, the fragments must be the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Http/ZarnHttpSession.hpp"
#include "ZarnKit/Cloud/ZarnAIStreamParser.hpp"

namespace {

std::vector<std::string> read(ZarnAIStreamParser::Format format, std::string_view body, std::size_t piece) {
    ZarnAIStreamParser parser(format, true);
    std::vector<std::string> fragments;
    auto sink = [&](std::string fragment) { fragments.push_back(std::move(fragment)); };
    for (std::size_t offset = 0; offset < body.size(); offset += piece) {
        if (!parser.feed(body.substr(offset, piece), sink)) return fragments;
    }
    parser.finish(sink);
    return fragments;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto format = data[0] & 1 ? ZarnAIStreamParser::Format::serverSentEvents
                                    : ZarnAIStreamParser::Format::ollamaLines;
    const std::size_t piece = 1 + (data[0] >> 1) % 16;
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        const auto whole = read(format, body, body.size() + 1);
        if (read(format, body, piece) != whole) __builtin_trap();
    } catch (const ZarnHttpTransportError&) {
    }
    return 0;
}
