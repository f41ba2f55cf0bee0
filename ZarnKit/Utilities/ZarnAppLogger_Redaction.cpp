/*
 * Masks text that matches a fixed set of patterns before a message is logged. redactSecrets first
 * passes the message through validUTF8, because the patterns are matched in UTF mode, and then
 * hands it to one Redactor shared by the process. That object compiles its rules once, in table
 * order, and feeds the output of one rule to the next. If a rule fails while matching, the whole
 * message is replaced rather than returned half redacted.
 */
#include "ZarnKit/Utilities/ZarnAppLogger.hpp"

#include <array>

#include <unicode/utf8.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

// Bounds a pathological message; the patterns are linear, so real messages stay far below.
constexpr std::uint32_t matchLimit = 50'000'000;
// What a message becomes when a rule cannot finish: a secret must never slip through.
constexpr std::string_view unredactableMessage = "[REDACTED]";

struct RuleSource {
    std::string_view pattern;
    std::string_view replacement;
};

// $1 puts the captured prefix back, so "password=hunter22" becomes "password=[REDACTED]" and the
// name stays readable.
constexpr std::array<RuleSource, 4> ruleSources{{
    {R"((?i)(bearer\s+)[A-Za-z0-9._\-]{8,})", "$1[REDACTED]"},
    // OpenAI secret keys
    {R"(\bsk-[A-Za-z0-9_\-]{10,}\b)", "[REDACTED_KEY]"},
    // Google API keys
    {R"(\bAIza[0-9A-Za-z\-_]{16,}\b)", "[REDACTED_KEY]"},
    {R"((?i)((?:api[_-]?key|token|secret|password)\s*[=:]\s*)[^\s,;"']+)", "$1[REDACTED]"},
}};

class Redactor {
public:
    Redactor()
    {
        matchContext_ = pcre2_match_context_create(nullptr);
        if (matchContext_)
            pcre2_set_match_limit(matchContext_, matchLimit);
        for (const RuleSource& source : ruleSources) {
            int errorCode = 0;
            PCRE2_SIZE errorOffset = 0;
            // UCP gives \b, \s and \w their Unicode meaning, as the patterns were written for.
            pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.pattern.data()), source.pattern.size(),
                                             PCRE2_UTF | PCRE2_UCP, &errorCode, &errorOffset, nullptr);
            if (!code)
                continue; // a rule that does not compile is skipped
            // JIT code only speeds matching up. The result can be ignored because PCRE2 uses its
            // interpreter when there is none.
            pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
            rules_.push_back({code, source.replacement});
        }
    }

    Redactor(const Redactor&) = delete;
    Redactor& operator=(const Redactor&) = delete;

    // Compiled code and the match context are only read while matching, so threads share them.
    std::string apply(std::string text) const
    {
        for (const Rule& rule : rules_) {
            auto replaced = substitute(rule, text);
            if (!replaced)
                return std::string(unredactableMessage);
            text = std::move(*replaced);
        }
        return text;
    }

    static const Redactor& shared()
    {
        // Created once, under the thread-safe initialization of a local static, and never deleted,
        // so it stays usable while other statics are destroyed at exit.
        static const Redactor* redactor = new Redactor;
        return *redactor;
    }

private:
    struct Rule {
        pcre2_code* code;
        std::string_view replacement;
    };

    std::optional<std::string> substitute(const Rule& rule, const std::string& subject) const
    {
        // A first guess that leaves room for growth: a 100-byte message starts with 214 bytes.
        std::string output(subject.size() + subject.size() / 2 + 64, '\0');
        for (int attempt = 0; attempt < 2; ++attempt) {
            PCRE2_SIZE outputLength = output.size();
            // With the overflow-length flag, a buffer that is too small gives PCRE2_ERROR_NOMEMORY
            // and sets outputLength to the size needed, terminator included, so the second attempt
            // has enough room.
            const int result = pcre2_substitute(
                rule.code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH, nullptr, matchContext_,
                reinterpret_cast<PCRE2_SPTR>(rule.replacement.data()), rule.replacement.size(),
                reinterpret_cast<PCRE2_UCHAR*>(output.data()), &outputLength);
            if (result >= 0) {
                output.resize(outputLength);
                return output;
            }
            if (result != PCRE2_ERROR_NOMEMORY)
                return std::nullopt;
            output.resize(outputLength);
        }
        return std::nullopt;
    }

    std::vector<Rule> rules_;
    pcre2_match_context* matchContext_ = nullptr;
};

} // namespace

std::string ZarnAppLogger::redactSecrets(std::string_view message)
{
    return Redactor::shared().apply(validUTF8(message));
}

std::string ZarnAppLogger::validUTF8(std::string_view text)
{
    std::string valid;
    valid.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // ICU offsets are 32-bit, so the length is capped at INT32_MAX.
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::int32_t offset = 0;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 codePoint = 0;
        // U8_NEXT moves offset past one character, or past an ill-formed sequence with a negative
        // codePoint, so the loop advances either way.
        U8_NEXT(bytes, offset, length, codePoint);
        if (codePoint < 0)
            valid += "\xEF\xBF\xBD";
        else
            valid.append(text.data() + start, static_cast<std::size_t>(offset - start));
    }
    return valid;
}
