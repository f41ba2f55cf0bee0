/*
 * Decodes the captured bytes anew on each call and leaves the stored bytes unchanged.
 */
#include "ZarnKit/System/ZarnProcessResult.hpp"

#include "ZarnKit/System/ZarnProcessText.hpp"

std::string ZarnProcessResult::stdoutString() const {
    return ZarnProcessText::decodedLossy(stdout);
}

std::string ZarnProcessResult::stderrString() const {
    return ZarnProcessText::decodedLossy(stderr);
}
