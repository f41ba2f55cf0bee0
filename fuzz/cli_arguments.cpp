// The tool's argument scans and number reader on arbitrary words (NUL-separated input).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "SorvikCLI/SorvikCLI.hpp"

// Splits the input at NUL bytes into one word list, then runs the operand scan, the option lookup
// and the number reader over it. A result that the list cannot account for aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SorvikCLI::Arguments words;
    std::string word;
    for (std::size_t index = 0; index < size && words.size() < 64; ++index) {
        if (data[index] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(static_cast<char>(data[index]));
        }
    }
    // The last word has no NUL behind it, so it is added here. Empty input therefore still gives
    // one empty word.
    words.push_back(word);

    // Operands are words of the list, in order, never dashed.
    auto next = words.begin();
    for (const std::string& operand : SorvikCLI::allPositionals(words)) {
        if (operand.starts_with('-')) std::abort();
        // The search resumes past the previous match, so two equal operands need two separate
        // words.
        next = std::find(next, words.end(), operand);
        if (next == words.end()) std::abort();
        ++next;
    }
    for (const char* option : {"--standard", "--target-lufs", "--ceiling", "--format"}) {
        const auto value = SorvikCLI::parseOption(option, words);
        if (value && std::find(words.begin(), words.end(), *value) == words.end()) std::abort();
    }
    for (const std::string& candidate : words) {
        const auto number = SorvikCLI::parseNumber(candidate);
        // No number is a fair answer, but infinity or NaN is not.
        if (number && !std::isfinite(*number)) std::abort();
    }
    return 0;
}
