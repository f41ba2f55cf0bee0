#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "ZarnKit/Cloud/ZarnAIBillingBalance.hpp"

// Reads a streamed chat reply as it arrives: text lines ending in LF, CR LF or CR; Ollama's
// newline-delimited JSON or the server-sent events of OpenAI-compatible servers. Keeps no more
// than the current line.
class ZarnAIStreamParser {
public:
    enum class Format { ollamaLines, serverSentEvents };
    using FragmentSink = std::function<void(std::string fragment)>;

    static constexpr std::size_t maxLineBytes = 1024 * 1024;

    // `readsBilling`: take the wallet balance from each event's "tindralux_billing" (credits gateway).
    ZarnAIStreamParser(Format format, bool readsBilling) : format_(format), readsBilling_(readsBilling) {}

    // Hands each non-empty fragment to `sink`. Answers false once the reply has ended ("[DONE]"
    // or Ollama's final line): nothing further is read. Throws ZarnHttpTransportError
    // (replyTooLarge) for a line longer than maxLineBytes.
    bool feed(std::string_view bytes, const FragmentSink& sink);
    // The end of the body: reads a last line that had no line break.
    bool finish(const FragmentSink& sink);

    bool hasEnded() const { return ended_; }
    // The latest reported value of each part of the balance.
    const ZarnAIBillingBalance& balance() const { return balance_; }
    ZarnAIBillingBalance& balance() { return balance_; }

private:
    void readLine(std::string_view line, const FragmentSink& sink);

    Format format_;
    bool readsBilling_;
    bool ended_ = false;
    bool afterCarriageReturn_ = false;  // a LF right after a CR ends no further line
    std::string line_;
    ZarnAIBillingBalance balance_;
};
