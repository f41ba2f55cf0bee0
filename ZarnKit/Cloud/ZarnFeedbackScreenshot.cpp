/*
 * Gives the size of the image data, in bytes, as readable text.
 */
#include "ZarnKit/Cloud/ZarnFeedbackScreenshot.hpp"

#include "ZarnKit/Utilities/ZarnByteFormatter.hpp"

std::string ZarnFeedbackScreenshot::formattedSize() const {
    return ZarnByteFormatter::format(static_cast<std::int64_t>(data.size()));
}
