#pragma once

#include "ZarnKit/Cloud/ZarnFeedbackClipboard.hpp"

// The desktop clipboard as the feedback form reads it: PNG bytes as they are, any other image
// re-encoded as PNG. GUI thread only.
class ZarnQtFeedbackClipboard : public ZarnFeedbackClipboard {
public:
    std::optional<std::string> pngData() override;
    std::optional<std::string> imageAsPNG() override;
    // Puts one in place unless the host already has.
    static void installIfNeeded();
};
