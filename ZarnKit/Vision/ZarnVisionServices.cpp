/*
 * Recognises text with Tesseract, and uses OpenCV to reduce an image to a feature print or to
 * measure the shift between two images. Recognition tries up to three passes, each with an engine
 * of its own, and turns the engine's text lines into normalised boxes. The OpenCV paths first
 * bring the pixels to the channel count they need through one shared helper. Buffers are checked
 * against their size before a library gets the raw pointer, and failures found here are thrown as
 * domain errors.
 */
#include "ZarnKit/Vision/ZarnVisionServices.hpp"

#include <algorithm>
#include <memory>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace ZarnVisionServices {
namespace {

ZarnDomainError visionError(std::int64_t code, std::string description) {
    return ZarnDomainError(std::string(errorDomain), code, std::move(description));
}

// Must run before the pixels are handed on: the libraries work out the extent from width, height
// and channels and would read past a shorter buffer.
void requireWellFormed(const ZarnVisionImage& image) {
    if (!image.isWellFormed()) {
        throw visionError(imageUnreadable, "The image's pixel buffer does not match its size.");
    }
}

// A copy of the image with one (brightness) or three (RGB) channels.
cv::Mat convertedOf(const ZarnVisionImage& image, int channels) {
    const int type = image.channels == 1 ? CV_8UC1 : image.channels == 3 ? CV_8UC3 : CV_8UC4;
    // This header only points at the caller's pixels, and the const_cast is there for the
    // constructor, as nothing writes through it. Cloning or converting gives the result memory of
    // its own.
    const cv::Mat wrapped(image.height, image.width, type, const_cast<std::uint8_t*>(image.pixels.data()));
    if (image.channels == channels) return wrapped.clone();
    int code = 0;
    if (channels == 1) code = image.channels == 3 ? cv::COLOR_RGB2GRAY : cv::COLOR_RGBA2GRAY;
    else code = image.channels == 1 ? cv::COLOR_GRAY2RGB : cv::COLOR_RGBA2RGB;
    cv::Mat converted;
    cv::cvtColor(wrapped, converted, code);
    return converted;
}

struct TesseractDeleter {
    void operator()(tesseract::TessBaseAPI* api) const {
        api->End();
        delete api;
    }
};

// The engine ends a text line with a break of its own, which would double the one added when lines
// are joined.
std::string withoutTrailingBreaks(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

} // namespace

std::array<RecognitionPass, 3> recognitionPasses(bool accurate) {
    const auto asked = accurate ? RecognitionLevel::accurate : RecognitionLevel::fast;
    // The order is the fallback order: an accurate request drops to the fast level only in the
    // last pass.
    return {RecognitionPass{asked, false}, RecognitionPass{asked, true}, RecognitionPass{RecognitionLevel::fast, true}};
}

ZarnOCRResult runRecognitionChain(bool accurate, const std::function<ZarnOCRResult(const RecognitionPass&)>& pass) {
    const auto passes = recognitionPasses(accurate);
    // The first pass that returns wins, even with no lines found. Exceptions from the first two
    // are swallowed, while the last pass runs outside the try so that its error reaches the
    // caller.
    for (std::size_t index = 0; index + 1 < passes.size(); ++index) {
        try {
            return pass(passes[index]);
        } catch (...) {
        }
    }
    return pass(passes.back());
}

std::string tesseractLanguages(const std::vector<std::string>& languages) {
    std::vector<std::string> names;
    for (const auto& code : languages) {
        // Keeps the part before a region or script: "en-US" becomes "en", then "eng". The list
        // {"en-US", "eng", "de"} gives just "eng", as the repeat is skipped and "de" is not three
        // letters long.
        std::string primary = ZarnUnicodeText::lowercased(code.substr(0, code.find_first_of("-_")));
        if (primary == "en") primary = "eng";
        if (primary == "tr") primary = "tur";
        // Only plain language names reach Tesseract, which reads them as file names.
        const bool plain = primary.size() == 3 &&
                           std::all_of(primary.begin(), primary.end(), [](char c) { return c >= 'a' && c <= 'z'; });
        if (plain && std::find(names.begin(), names.end(), primary) == names.end()) names.push_back(primary);
    }
    if (names.empty()) names = {"eng", "tur"};
    std::string joined;
    for (const auto& name : names) joined += (joined.empty() ? "" : "+") + name;
    return joined;
}

ZarnOCRResult performRecognition(const ZarnVisionImage& image, const std::vector<std::string>& languages,
                                 RecognitionLevel level, bool /*cpuOnly*/) {
    requireWellFormed(image);
    const std::string names = tesseractLanguages(languages);
    std::unique_ptr<tesseract::TessBaseAPI, TesseractDeleter> api(new tesseract::TessBaseAPI());
    // With a null data path Tesseract looks for its language files in its default place.
    if (api->Init(nullptr, names.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
        throw visionError(recognitionUnavailable, "Text recognition could not load the languages " + names + ".");
    }
    // The accurate level analyses the page layout, while the fast one takes the image as a single
    // block of text.
    api->SetPageSegMode(level == RecognitionLevel::accurate ? tesseract::PSM_AUTO : tesseract::PSM_SINGLE_BLOCK);
    // Rows are tightly packed, so a line is width x channels bytes: 400 RGB pixels take 1200. The
    // image must be set before the resolution, which Tesseract stores with it.
    api->SetImage(image.pixels.data(), image.width, image.height, image.channels, image.width * image.channels);
    // Tesseract guesses 70 dpi and warns for images without a resolution.
    api->SetSourceResolution(300);
    if (api->Recognize(nullptr) != 0) throw visionError(recognitionFailed, "Text recognition failed.");

    ZarnOCRResult result;
    // Declared after the engine so that it is destroyed first, since it reads results the engine
    // owns.
    std::unique_ptr<tesseract::ResultIterator> iterator(api->GetIterator());
    if (!iterator) return result;
    const double width = image.width;
    const double height = image.height;
    do {
        std::unique_ptr<char[]> text(iterator->GetUTF8Text(tesseract::RIL_TEXTLINE));
        // In a do-while loop, continue jumps to the condition, so a skipped line still advances
        // the iterator.
        if (!text) continue;
        std::string line = withoutTrailingBreaks(text.get());
        if (ZarnUnicodeText::trimmed(line).empty()) continue;
        int left = 0, top = 0, right = 0, bottom = 0;
        iterator->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
        // Pixel edges become fractions of the image: left 50 and right 150 in a width of 200 give
        // x 0.25 and width 0.5. Confidence goes from percent to 0 to 1.
        result.lines.push_back(ZarnOCRLine{
            std::move(line),
            {left / width, top / height, (right - left) / width, (bottom - top) / height},
            static_cast<float>(iterator->Confidence(tesseract::RIL_TEXTLINE) / 100.0)});
    } while (iterator->Next(tesseract::RIL_TEXTLINE));
    return result;
}

ZarnOCRResult recognizeText(const ZarnVisionImage& image, const std::vector<std::string>& languages, bool accurate) {
    return runRecognitionChain(accurate, [&](const RecognitionPass& pass) {
        return performRecognition(image, languages, pass.level, pass.cpuOnly);
    });
}

ZarnImageFeaturePrint featurePrint(const ZarnVisionImage& image) {
    // Tested first so that an empty image reports the feature print error and not the buffer
    // mismatch.
    if (image.isEmpty()) throw visionError(featurePrintUnavailable, "Could not compute image feature print.");
    requireWellFormed(image);

    // Structure: the lowest 8 x 8 cosine frequencies of a 32 x 32 brightness
    // thumbnail, without the mean, at unit length.
    cv::Mat thumbnail;
    cv::resize(convertedOf(image, 1), thumbnail, cv::Size(32, 32), 0, 0, cv::INTER_AREA);
    thumbnail.convertTo(thumbnail, CV_32F, 1.0 / 255.0);
    cv::Mat frequencies;
    cv::dct(thumbnail, frequencies);
    std::vector<float> values;
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            // Leaving out the mean gives 63 values that do not change when the whole thumbnail
            // gets evenly brighter.
            if (row != 0 || column != 0) values.push_back(frequencies.at<float>(row, column));
        }
    }
    double length = 0;
    for (const float value : values) length += static_cast<double>(value) * value;
    length = std::sqrt(length);
    // Unit length evens out contrast. A flat image has almost no length, so it gets zeros instead
    // of magnified rounding noise or a division by zero.
    for (float& value : values) value = length > 1e-9 ? static_cast<float>(value / length) : 0.0f;

    // Colour: a hue by saturation histogram (16 x 4), summing to 1.
    cv::Mat hsv;
    cv::cvtColor(convertedOf(image, 3), hsv, cv::COLOR_RGB2HSV);
    const int channels[] = {0, 1};
    const int bins[] = {16, 4};
    // OpenCV stores 8-bit hue as 0 to 179, and the upper bounds are exclusive. Hue 60 falls in bin
    // 5 (60 x 16 / 180 = 5.3) and saturation 200 in bin 3 (200 / 64 = 3.1).
    const float hueRange[] = {0, 180};
    const float saturationRange[] = {0, 256};
    const float* ranges[] = {hueRange, saturationRange};
    cv::Mat histogram;
    cv::calcHist(&hsv, 1, channels, cv::Mat(), histogram, 2, bins, ranges);
    const double total = cv::sum(histogram)[0];
    // The hue of a nearly grey pixel is noise: the least saturated pixels count as one bin.
    double grey = 0;
    for (int hue = 0; hue < 16; ++hue) grey += histogram.at<float>(hue, 0);
    // One grey value and 48 coloured ones follow the 63 frequencies, 112 in all. Distances pair
    // values by position, so a change of order or count makes stored prints incomparable with new
    // ones.
    values.push_back(total > 0 ? static_cast<float>(grey / total) : 0.0f);
    for (int hue = 0; hue < 16; ++hue) {
        for (int saturation = 1; saturation < 4; ++saturation) {
            values.push_back(total > 0 ? static_cast<float>(histogram.at<float>(hue, saturation) / total) : 0.0f);
        }
    }
    return ZarnImageFeaturePrint{std::move(values)};
}

Offset translationalOffset(const ZarnVisionImage& from, const ZarnVisionImage& to) {
    if (from.isEmpty() || to.isEmpty()) return {};
    requireWellFormed(from);
    requireWellFormed(to);
    const int width = std::max(from.width, to.width);
    const int height = std::max(from.height, to.height);
    // The window needs at least two samples each way.
    if (width < 2 || height < 2) return {};
    // Phase correlation needs two inputs of equal size. Padding at the right and bottom keeps the
    // top left corners aligned: 100 x 80 and 120 x 60 both become 120 x 80.
    const auto canvas = [&](const ZarnVisionImage& image) {
        cv::Mat gray;
        convertedOf(image, 1).convertTo(gray, CV_64F, 1.0 / 255.0);
        cv::Mat padded;
        cv::copyMakeBorder(gray, padded, 0, height - image.height, 0, width - image.width, cv::BORDER_CONSTANT, 0);
        return padded;
    };
    cv::Mat window;
    // The window fades the borders towards zero, so that the hard edges of image and padding do
    // not dominate the correlation.
    cv::createHanningWindow(window, cv::Size(width, height), CV_64F);
    const cv::Point2d shift = cv::phaseCorrelate(canvas(from), canvas(to), window);
    return {shift.x, shift.y};
}

} // namespace ZarnVisionServices
