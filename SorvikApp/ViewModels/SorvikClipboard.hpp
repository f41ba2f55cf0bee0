#pragma once

#include <string>

// The desktop's general clipboard, as the studio uses it: chapter lists copied as plain text.
// The desktop application provides it; tests keep what was copied.
class SorvikClipboard {
public:
    virtual ~SorvikClipboard() = default;
    // Replaces whatever the clipboard holds by the text (the empty text empties it).
    virtual void setPlainText(const std::string& text) = 0;
};
