#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ZarnKit/Utilities/ZarnDomainError.hpp"
#include "ZarnKit/Vision/ZarnImageFeaturePrint.hpp"
#include "ZarnKit/Vision/ZarnOCRResult.hpp"
#include "ZarnKit/Vision/ZarnVisionImage.hpp"

// Text recognition (Tesseract), image feature prints and the translation
// between two images (OpenCV core and imgproc). Stateless; every call makes its
// own engine and blocks the calling thread, so callers run it off the main thread.
// Failures are ZarnDomainError with the domain "ZarnVisionServices".
namespace ZarnVisionServices {

inline constexpr std::string_view errorDomain = "ZarnVisionServices";

enum ErrorCode : std::int64_t {
    featurePrintUnavailable = 1,  // "Could not compute image feature print."
    imageUnreadable = 2,
    recognitionUnavailable = 3,   // the engine or its language data could not be loaded
    recognitionFailed = 4,
    featurePrintMismatch = 5,
};

// Accurate runs Tesseract's full page layout analysis; fast reads the image as
// one block of text, which skips it. Both use the LSTM engine with its dictionaries.
enum class RecognitionLevel { accurate, fast };

struct RecognitionPass {
    RecognitionLevel level;
    bool cpuOnly;
    bool operator==(const RecognitionPass&) const = default;
};

// The level asked for, the same on the CPU only, then fast on the CPU only.
std::array<RecognitionPass, 3> recognitionPasses(bool accurate);

// The first pass that succeeds (an empty result is a success); the error of the
// last pass reaches the caller, those of the first two are dropped.
ZarnOCRResult runRecognitionChain(bool accurate, const std::function<ZarnOCRResult(const RecognitionPass&)>& pass);

// Tesseract language names for recognition language codes: "en", "en-US" and
// "eng" are "eng", "tr" and "tr-TR" are "tur"; other three-letter codes are taken
// as they are; repeats dropped. No code gives English and Turkish.
std::string tesseractLanguages(const std::vector<std::string>& languages);

// One pass. Tesseract runs on the CPU whatever the device, so a CPU-only pass
// runs as the default one does.
ZarnOCRResult performRecognition(const ZarnVisionImage& image, const std::vector<std::string>& languages,
                                 RecognitionLevel level, bool cpuOnly);

ZarnOCRResult recognizeText(const ZarnVisionImage& image, const std::vector<std::string>& languages, bool accurate);

// Throws code 1 for an image with no pixels.
ZarnImageFeaturePrint featurePrint(const ZarnVisionImage& image);

struct Offset {
    double dx = 0;
    double dy = 0;
};

// How far the content of `to` lies from where it is in `from`, in pixels (x to
// the right, y downwards), by phase correlation; images of different sizes are
// compared on the larger canvas. (0, 0) when either image is empty.
Offset translationalOffset(const ZarnVisionImage& from, const ZarnVisionImage& to);

} // namespace ZarnVisionServices
