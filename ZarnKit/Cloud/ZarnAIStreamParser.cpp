/*
 * Splits arriving bytes into lines and turns each into a text fragment for the sink. feed keeps an
 * unfinished line between calls, finish reads what is left, and both go through readLine, which
 * interprets the line by format. The end mark sets ended_, after which no further line is read.
 */
#include "ZarnKit/Cloud/ZarnAIStreamParser.hpp"

#include "Platform/Http/ZarnHttpSession.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/Cloud/ZarnAIClient.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

[[noreturn]] void lineTooLong() {
    throw ZarnHttpTransportError(ZarnHttpTransportError::Kind::replyTooLarge,
                                 "A line of the streamed reply is longer than " +
                                     std::to_string(ZarnAIStreamParser::maxLineBytes) + " bytes.");
}

} // namespace

bool ZarnAIStreamParser::feed(std::string_view bytes, const FragmentSink& sink) {
    std::size_t start = 0;
    for (std::size_t index = 0; index < bytes.size() && !ended_; ++index) {
        const char byte = bytes[index];
        if (byte != '\n' && byte != '\r') continue;
        // Skips the LF of a CR LF pair, even when the two arrive in separate calls. For "a\r\n"
        // the CR ends line "a" and sets start to 2; the LF at index 2 then finds start equal and
        // the buffer empty.
        const bool joinsCRLF = byte == '\n' && afterCarriageReturn_ && index == start && line_.empty();
        afterCarriageReturn_ = byte == '\r';
        if (joinsCRLF) {
            start = index + 1;
            continue;
        }
        // Measured before appending, so the buffer does not grow past the limit.
        if (line_.size() + (index - start) > maxLineBytes) lineTooLong();
        line_.append(bytes.substr(start, index - start));
        start = index + 1;
        readLine(line_, sink);
        line_.clear();
    }
    if (!ended_ && start < bytes.size()) {
        afterCarriageReturn_ = false;
        if (line_.size() + (bytes.size() - start) > maxLineBytes) lineTooLong();
        line_.append(bytes.substr(start));
    }
    return !ended_;
}

bool ZarnAIStreamParser::finish(const FragmentSink& sink) {
    // Without this a body whose last line lacks a line break would lose that line.
    if (!ended_ && !line_.empty()) readLine(line_, sink);
    line_.clear();
    return !ended_;
}

void ZarnAIStreamParser::readLine(std::string_view rawLine, const FragmentSink& sink) {
    const std::string line = ZarnUnicodeText::trimmed(rawLine);
    if (line.empty()) return;
    std::string payload;
    if (format_ == Format::serverSentEvents) {
        if (startsWith(line, ":") || startsWith(line, "event:") || startsWith(line, "id:") ||
            startsWith(line, "retry:")) {
            return;
        }
        if (startsWith(line, "data:")) {
            payload = ZarnUnicodeText::trimmed(std::string_view(line).substr(5));
        } else if (startsWith(line, "{")) {
            // A bare JSON object without the "data:" prefix is accepted as an event.
            payload = line;
        } else {
            return;
        }
        if (payload == "[DONE]") {
            ended_ = true;
            return;
        }
    } else {
        payload = line;
    }
    nlohmann::json object;
    try {
        object = ZarnJSON::parse(payload);
    } catch (const ZarnJSONError&) {
        // A line that is not valid JSON is skipped and the stream goes on.
        return;
    }
    if (!object.is_object()) return;
    if (format_ == Format::ollamaLines) {
        // The text is delivered before "done" is looked at, since the final line may carry some
        // too.
        if (auto fragment = ZarnAIClient::extractOllamaStreamDelta(object); fragment && !fragment->empty()) {
            sink(std::move(*fragment));
        }
        const auto done = object.find("done");
        if (done != object.end() && done->is_boolean() && done->get<bool>()) ended_ = true;
        return;
    }
    if (readsBilling_) {
        const auto reported = ZarnAIClient::extractBillingBalance(nullptr, &object);
        // Each part is replaced only when reported, so an event without it keeps the earlier
        // value.
        if (reported.availableUSD) balance_.availableUSD = reported.availableUSD;
        if (reported.creditsAvailable) balance_.creditsAvailable = reported.creditsAvailable;
    }
    if (auto fragment = ZarnAIClient::extractOpenAIStreamDelta(object); fragment && !fragment->empty()) {
        sink(std::move(*fragment));
    }
}
