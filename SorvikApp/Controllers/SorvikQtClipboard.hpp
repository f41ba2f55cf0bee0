#pragma once

#include "SorvikApp/ViewModels/SorvikClipboard.hpp"

// The desktop's general clipboard through QClipboard (X11's CLIPBOARD selection; the primary
// selection is left alone). Qt keeps the text and hands it to other programs for as long as
// this one runs or until something else is copied.
class SorvikQtClipboard final : public SorvikClipboard {
public:
    void setPlainText(const std::string& text) override;
};
