/*
 * Takes one child from preparation to result: attach it to the cancellation, launch it, pump its
 * output, then return its status and the captured bytes. The two streams have separate
 * StreamCapture objects, so a sequence cut in one is not continued with bytes of the other.
 * Keeping and reporting are independent: the tail limit shortens what is kept, not what onOutput
 * sees.
 */
#include "ZarnKit/System/ZarnProcessRunner.hpp"

#include "Platform/Process/ZarnChildProcess.hpp"
#include "ZarnKit/System/ZarnProcessText.hpp"

namespace {

// One stream's captured bytes and the bytes held back from the live report
// until their UTF-8 sequence is complete.
struct StreamCapture {
    std::string bytes;
    std::string unreported;
    bool keepAll = false;

    void append(std::span<const char> chunk) {
        bytes.append(chunk.data(), chunk.size());
        if (!keepAll && bytes.size() > ZarnProcessRunner::tailLimit) {
            // Drops the oldest bytes: with 32768 held and 100 arriving, the first 100 go. The cut
            // counts bytes, so the kept tail may begin inside a UTF-8 sequence.
            bytes.erase(0, bytes.size() - ZarnProcessRunner::tailLimit);
        }
    }

    void report(std::span<const char> chunk, const ZarnProcessRunner::OutputCallback& onOutput) {
        unreported.append(chunk.data(), chunk.size());
        // If "a" arrives with the first two bytes of a three-byte sequence, only "a" is reported;
        // the two bytes wait for the next chunk.
        auto complete = ZarnProcessText::completePrefixLength(unreported);
        if (complete > 0) {
            onOutput(ZarnProcessText::decodedLossy(std::string_view(unreported).substr(0, complete)));
            unreported.erase(0, complete);
        }
    }

    // Once the stream has ended nothing can complete the held-back bytes, so they go out as a
    // replacement character.
    void flush(const ZarnProcessRunner::OutputCallback& onOutput) {
        if (!unreported.empty()) {
            onOutput(ZarnProcessText::decodedLossy(unreported));
            unreported.clear();
        }
    }
};

} // namespace

namespace ZarnProcessRunner {

ZarnProcessResult run(const std::filesystem::path& executable,
                      const std::vector<std::string>& arguments,
                      const std::optional<std::filesystem::path>& workingDirectory,
                      const std::optional<std::map<std::string, std::string>>& environment,
                      bool captureFullStdout,
                      const std::shared_ptr<ZarnProcessCancellation>& cancellation,
                      const OutputCallback& onOutput) {
    if (cancellation && cancellation->isCancelled()) {
        throw ZarnProcessError::cancelled();
    }

    auto process = ZarnChildProcess::prepare({executable, arguments, workingDirectory, environment});
    if (cancellation) {
        cancellation->attach(process);
    }
    // A false return is reported as a cancel, not as a failed start.
    if (!process->launch()) {
        throw ZarnProcessError::cancelled();
    }

    StreamCapture output;
    // Only standard output can be kept whole; standard error stays under the tail limit.
    output.keepAll = captureFullStdout;
    StreamCapture error;
    auto status = process->pump([&](ZarnChildStream stream, std::span<const char> chunk) {
        auto& capture = stream == ZarnChildStream::standardOutput ? output : error;
        capture.append(chunk);
        if (onOutput) {
            capture.report(chunk, onOutput);
        }
    });
    if (onOutput) {
        output.flush(onOutput);
        error.flush(onOutput);
    }

    // A cancel during the run wins over the child's own status, and the output captured so far is
    // discarded by the throw.
    if (cancellation && cancellation->isCancelled()) {
        throw ZarnProcessError::cancelled();
    }
    return ZarnProcessResult{status.code, std::move(output.bytes), std::move(error.bytes)};
}

} // namespace ZarnProcessRunner
