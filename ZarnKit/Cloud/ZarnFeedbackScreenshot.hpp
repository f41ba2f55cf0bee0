#pragma once

#include <string>

#include "Platform/Identity/ZarnUUID.hpp"

// One attached image; a new random identifier is made with each screenshot.
struct ZarnFeedbackScreenshot {
    ZarnUUID id = ZarnUUID::random();
    std::string filename;
    std::string mimeType;
    std::string data;

    std::string formattedSize() const;
};
