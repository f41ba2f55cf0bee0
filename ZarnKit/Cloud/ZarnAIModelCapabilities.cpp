/*
 * Reads and writes the capability flags through one table that pairs each JSON key with a member
 * pointer, so both directions share the same keys. A new flag needs a member, a table row, a
 * larger array size and a place in fields(); without the row it stays false after decoding and is
 * missing from the output.
 */
#include "ZarnKit/Cloud/ZarnAIModelCapabilities.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace {

// Key and member in the record's order.
const std::array<std::pair<std::string_view, bool ZarnAIModelCapabilities::*>, 15> flags = {{
    {"toolCalling", &ZarnAIModelCapabilities::toolCalling},
    {"parallelToolCalling", &ZarnAIModelCapabilities::parallelToolCalling},
    {"vision", &ZarnAIModelCapabilities::vision},
    {"reasoning", &ZarnAIModelCapabilities::reasoning},
    {"structuredOutputs", &ZarnAIModelCapabilities::structuredOutputs},
    {"jsonMode", &ZarnAIModelCapabilities::jsonMode},
    {"streaming", &ZarnAIModelCapabilities::streaming},
    {"systemPrompt", &ZarnAIModelCapabilities::systemPrompt},
    {"promptCaching", &ZarnAIModelCapabilities::promptCaching},
    {"webSearch", &ZarnAIModelCapabilities::webSearch},
    {"computerUse", &ZarnAIModelCapabilities::computerUse},
    {"codeExecution", &ZarnAIModelCapabilities::codeExecution},
    {"pdfInput", &ZarnAIModelCapabilities::pdfInput},
    {"audioInput", &ZarnAIModelCapabilities::audioInput},
    {"audioOutput", &ZarnAIModelCapabilities::audioOutput},
}};

} // namespace

ZarnAIModelCapabilities ZarnAIModelCapabilities::fromJSON(const nlohmann::json& object) {
    ZarnAIModelCapabilities capabilities;
    // Keys are read in table order, so with several faults the earliest row decides which one is
    // reported.
    for (const auto& [key, member] : flags) capabilities.*member = ZarnJSON::requireBool(object, key);
    return capabilities;
}

nlohmann::json ZarnAIModelCapabilities::toJSON() const {
    nlohmann::json object = nlohmann::json::object();
    // False flags are written too, since fromJSON requires every key.
    for (const auto& [key, member] : flags) object[std::string(key)] = this->*member;
    return object;
}
