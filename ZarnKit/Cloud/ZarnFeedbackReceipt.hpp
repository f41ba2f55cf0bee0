#pragma once

#include <cstdint>
#include <string>

// The feedback service's answer to a submission.
struct ZarnFeedbackReceipt {
    std::string referenceCode;
    std::int64_t attachmentsCount = 0;
    std::string message;

    bool operator==(const ZarnFeedbackReceipt&) const = default;
};
