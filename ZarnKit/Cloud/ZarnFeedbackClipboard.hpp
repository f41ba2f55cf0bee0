#pragma once

#include <memory>
#include <optional>
#include <string>

// The clipboard as the feedback form sees it; the desktop application puts its
// own reader in place (the kit has no widgets).
class ZarnFeedbackClipboard {
public:
    virtual ~ZarnFeedbackClipboard() = default;
    // PNG bytes on the clipboard, unchanged.
    virtual std::optional<std::string> pngData() = 0;
    // Any other image on the clipboard, re-encoded as PNG.
    virtual std::optional<std::string> imageAsPNG() = 0;

    // None until the host sets one.
    static std::shared_ptr<ZarnFeedbackClipboard> shared();
    static void setShared(std::shared_ptr<ZarnFeedbackClipboard> clipboard);
};
