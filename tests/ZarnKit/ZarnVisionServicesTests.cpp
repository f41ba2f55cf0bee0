/*
 * Checks text recognition, language naming, shift detection and feature prints against rendered
 * fixture pictures and images built in memory. Fixtures are read from the source tree, while blank
 * pages, seeded textures and crops are computed, so the expected shifts are known exactly.
 * Recognised text must match word for word, whereas measured values such as boxes and offsets get
 * tolerances. Failures are caught as domain errors and told apart by their codes.
 */
#include <cmath>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "Support/TestSupport.hpp"
#include "ZarnDomainErrorCapture.hpp"
#include "ZarnKit/Vision/ZarnVisionServices.hpp"

namespace vision = ZarnVisionServices;
using vision::RecognitionLevel;
using vision::RecognitionPass;

namespace {

ZarnVisionImage fixture(const std::string& name) {
    return ZarnVisionImage::load(sorvik::test::sourceDirectory() / "tests/ZarnKit/Fixtures/Vision" / name);
}

ZarnVisionImage blank(int width, int height, std::uint8_t level = 255) {
    return ZarnVisionImage{width, height, 1,
                           std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, level)};
}

// A smooth random texture: blobs of several sizes, so phase correlation has
// structure at every scale.
ZarnVisionImage texture(int width, int height, unsigned seed) {
    // Seeding by argument gives a test the same texture on each run. The draws happen in a fixed
    // order, so adding one changes the blobs that follow.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<double> field(static_cast<std::size_t>(width) * height, 0);
    for (int blob = 0; blob < 60; ++blob) {
        const double cx = unit(random) * width, cy = unit(random) * height;
        const double radius = 3 + unit(random) * 14, weight = unit(random) - 0.5;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const double distance = std::hypot(x - cx, y - cy) / radius;
                // Blobs add up as Gaussians: at one radius from its centre a blob still gives
                // about 37% of its weight, so neighbours blend without hard edges.
                field[static_cast<std::size_t>(y) * width + x] += weight * std::exp(-distance * distance);
            }
        }
    }
    ZarnVisionImage image{width, height, 3, std::vector<std::uint8_t>(field.size() * 3)};
    for (std::size_t index = 0; index < field.size(); ++index) {
        // A sum of 0 maps to 128 and 0.5 to 208, while 0.9 would give 272 and is held at 255.
        // Clamping has to precede the cast, since converting a double outside the byte range is
        // undefined.
        const auto level = static_cast<std::uint8_t>(std::clamp(128 + field[index] * 160, 0.0, 255.0));
        image.pixels[index * 3] = level;
        // The second channel mirrors the first and the third is constant, so a plain mean of the
        // three is 115 at every pixel; the pattern shows in single channels or in an unequal
        // weighting.
        image.pixels[index * 3 + 1] = static_cast<std::uint8_t>(255 - level);
        image.pixels[index * 3 + 2] = 90;
    }
    return image;
}

// Copies row by row without bounds checks, so the caller has to keep the rectangle inside the
// image.
ZarnVisionImage crop(const ZarnVisionImage& image, int left, int top, int width, int height) {
    ZarnVisionImage part{width, height, image.channels, {}};
    for (int y = 0; y < height; ++y) {
        // Offsets count bytes: with left 30, top 30 and a three-channel image 200 pixels wide, the
        // first row starts at (30 * 200 + 30) * 3 = 18090.
        const auto start = image.pixels.begin() + (static_cast<std::ptrdiff_t>(top + y) * image.width + left) * image.channels;
        part.pixels.insert(part.pixels.end(), start, start + static_cast<std::ptrdiff_t>(width) * image.channels);
    }
    return part;
}

TEST(ZarnVisionServices, RecognisesRenderedEnglishAndTurkishSentences) {
    struct Case {
        std::string file;
        std::vector<std::string> languages;
        bool accurate;
        std::string text;
    };
    const std::vector<Case> cases{
        {"english.png", {"en-US"}, true, "The quick brown fox jumps over the lazy dog"},
        {"english.png", {}, false, "The quick brown fox jumps over the lazy dog"},
        {"turkish.png", {"tr-TR"}, true, "Işığı gören İstanbul sokakları çok güzel"},
        {"turkish.png", {"tr-TR", "en-US"}, false, "Işığı gören İstanbul sokakları çok güzel"},
    };
    for (const auto& item : cases) {
        const auto result = vision::recognizeText(fixture(item.file), item.languages, item.accurate);
        EXPECT_EQ(result.fullText(), item.text) << item.file;
        ASSERT_EQ(result.lines.size(), 1u) << item.file;
        const auto& line = result.lines[0];
        EXPECT_GT(line.confidence, 0.6f);
        EXPECT_LE(line.confidence, 1.0f);
        // The text starts 20 pixels in on a 900 x 90 image, its baseline at 58.
        EXPECT_NEAR(line.boundingBox.x, 20.0 / 900, 0.01);
        // Boxes are fractions of the image with y growing downwards, so on 90 pixels the text has
        // to lie between 9 and 76.5.
        EXPECT_GT(line.boundingBox.y, 0.1);
        EXPECT_LT(line.boundingBox.y + line.boundingBox.height, 0.85);
        EXPECT_GT(line.boundingBox.width, 0.5);
    }
}

TEST(ZarnVisionServices, LinesComeInReadingOrderWithTheirBoxes) {
    const auto result = vision::recognizeText(fixture("twolines.png"), {"en"}, true);
    ASSERT_EQ(result.lines.size(), 2u);
    EXPECT_EQ(result.fullText(), "First line of the page\nSecond line below it");
    EXPECT_LT(result.lines[0].boundingBox.y + result.lines[0].boundingBox.height, result.lines[1].boundingBox.y);

    const auto empty = vision::recognizeText(blank(300, 100), {"en"}, true);
    EXPECT_TRUE(empty.lines.empty());
    EXPECT_EQ(empty.fullText(), "");
}

TEST(ZarnVisionServices, RecognitionsRunSideBySide) {
    const auto english = fixture("english.png");
    const auto turkish = fixture("turkish.png");
    std::string englishText, turkishText;
    std::thread other([&] { turkishText = vision::recognizeText(turkish, {"tr"}, false).fullText(); });
    englishText = vision::recognizeText(english, {"en"}, false).fullText();
    // The join must come before turkishText is read, since the other thread writes it through a
    // reference.
    other.join();
    EXPECT_EQ(englishText, "The quick brown fox jumps over the lazy dog");
    EXPECT_EQ(turkishText, "Işığı gören İstanbul sokakları çok güzel");
}

TEST(ZarnVisionServices, RecognitionFallsBackThroughThreePasses) {
    const RecognitionPass accurate{RecognitionLevel::accurate, false}, accurateCPU{RecognitionLevel::accurate, true},
        fast{RecognitionLevel::fast, false}, fastCPU{RecognitionLevel::fast, true};
    EXPECT_EQ(vision::recognitionPasses(true), (std::array{accurate, accurateCPU, fastCPU}));
    EXPECT_EQ(vision::recognitionPasses(false), (std::array{fast, fastCPU, fastCPU}));

    const ZarnOCRResult found{{ZarnOCRLine{"third", {0, 0, 1, 1}, 0.5f}}};
    struct Case {
        int failingPasses;
        std::size_t expectedCalls;
    };
    // Pairs of failing passes and expected calls: with one failure the second pass answers, and
    // with three the chain ends without a fourth try.
    for (const auto& item : std::vector<Case>{{0, 1}, {1, 2}, {2, 3}, {3, 3}}) {
        std::vector<RecognitionPass> calls;
        const auto pass = [&](const RecognitionPass& asked) {
            calls.push_back(asked);
            // The call is recorded before this test, so size() is its number counted from 1, and
            // the error code names the pass that threw.
            if (static_cast<int>(calls.size()) <= item.failingPasses) {
                throw ZarnDomainError("ZarnVisionServices", static_cast<std::int64_t>(calls.size()), "pass failed");
            }
            // The first pass succeeds with an empty result, which shows that finding no text ends
            // the chain just as found text does; later passes return a line so the two can be told
            // apart.
            return calls.size() == 1 ? ZarnOCRResult{} : found;
        };
        if (item.failingPasses == 3) {
            EXPECT_EQ(captureDomainError([&] { vision::runRecognitionChain(true, pass); }).code(), 3);
        } else {
            const auto result = vision::runRecognitionChain(true, pass);
            EXPECT_EQ(result, item.failingPasses == 0 ? ZarnOCRResult{} : found);
        }
        EXPECT_EQ(calls.size(), item.expectedCalls);
    }
}

TEST(ZarnVisionServices, LanguageCodesBecomeTesseractNames) {
    struct Case {
        std::vector<std::string> codes;
        std::string names;
    };
    // Order of first appearance is kept and repeats fall away, so tr-TR, en_GB, en gives tur+eng.
    // Codes that cannot be mapped are dropped, and when nothing is left the default pair eng+tur
    // steps in.
    const std::vector<Case> cases{
        {{}, "eng+tur"},
        {{"en-US"}, "eng"},
        {{"tr-TR", "en_GB", "en"}, "tur+eng"},
        {{"TR"}, "tur"},
        {{"deu", "../../etc/passwd", "zh-Hans", ""}, "deu"},
        {{"xx-YY"}, "eng+tur"},
    };
    for (const auto& item : cases) EXPECT_EQ(vision::tesseractLanguages(item.codes), item.names);

    const auto missing = captureDomainError([] { vision::performRecognition(blank(10, 10), {"zzz"}, RecognitionLevel::fast, false); });
    EXPECT_EQ(missing.code(), vision::recognitionUnavailable);
}

TEST(ZarnVisionServices, TranslationBetweenAnImageAndItsShiftedCopyIsFound) {
    const auto pattern = texture(200, 160, 7);
    struct Case {
        int dx, dy;
    };
    for (const auto& item : std::vector<Case>{{0, 0}, {7, -4}, {-12, 5}, {3, 11}, {-9, -9}}) {
        const auto from = crop(pattern, 30, 30, 128, 96);
        // Moving the window left moves its content right, hence the minus signs: for {7, -4} the
        // second crop starts at (23, 34). The margins around the first crop keep the shifted ones
        // inside the pattern.
        const auto to = crop(pattern, 30 - item.dx, 30 - item.dy, 128, 96);
        const auto offset = vision::translationalOffset(from, to);
        EXPECT_NEAR(offset.dx, item.dx, 1.0) << item.dx << "," << item.dy;
        EXPECT_NEAR(offset.dy, item.dy, 1.0) << item.dx << "," << item.dy;
    }

    // The rendered sentence moved 6 pixels right and 3 down on a white page.
    const auto text = fixture("english.png");
    ZarnVisionImage moved = blank(text.width, text.height);
    moved.channels = 3;
    moved.pixels.assign(text.pixels.size(), 255);
    // The bounds leave out the last 3 rows and 6 columns, whose copies would land past the edge.
    for (int y = 0; y + 3 < text.height; ++y) {
        for (int x = 0; x + 6 < text.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                moved.pixels[((y + 3) * text.width + x + 6) * 3 + c] = text.pixels[(y * text.width + x) * 3 + c];
            }
        }
    }
    const auto offset = vision::translationalOffset(text, moved);
    EXPECT_NEAR(offset.dx, 6, 1.0);
    EXPECT_NEAR(offset.dy, 3, 1.0);

    const auto none = vision::translationalOffset(ZarnVisionImage{}, text);
    EXPECT_EQ(none.dx, 0);
    EXPECT_EQ(none.dy, 0);
}

TEST(ZarnVisionServices, FeaturePrintsOfAlikeImagesLieCloser) {
    const auto english = fixture("english.png");
    const auto pattern = texture(200, 160, 3);
    const auto print = vision::featurePrint(english);
    EXPECT_EQ(print.distance(vision::featurePrint(english)), 0);

    auto noisy = english;
    std::mt19937 random(1);
    // Noise runs from -10 to 10, and the sum is clamped as an int so that 250 + 10 becomes 255
    // instead of wrapping to 4.
    for (auto& value : noisy.pixels) value = static_cast<std::uint8_t>(std::clamp<int>(value + static_cast<int>(random() % 21) - 10, 0, 255));
    const double toNoisy = print.distance(vision::featurePrint(noisy));
    const double toTurkish = print.distance(vision::featurePrint(fixture("turkish.png")));
    const double toPattern = print.distance(vision::featurePrint(pattern));
    EXPECT_LT(toNoisy, toTurkish);
    EXPECT_LT(toTurkish, toPattern);
    // Compares images of 190 x 150 and 200 x 160 pixels, so prints from differently sized images
    // have to be comparable.
    EXPECT_LT(vision::featurePrint(crop(pattern, 0, 0, 190, 150)).distance(vision::featurePrint(pattern)), toPattern);

    EXPECT_EQ(captureDomainError([] { vision::featurePrint(ZarnVisionImage{}); }).code(), vision::featurePrintUnavailable);
    EXPECT_EQ(captureDomainError([] { vision::featurePrint(blank(0, 5)); }).description(),
              "Could not compute image feature print.");
    EXPECT_EQ(captureDomainError([&] { print.distance(ZarnImageFeaturePrint{{1, 2}}); }).code(), vision::featurePrintMismatch);
}

TEST(ZarnVisionServices, ImagesThatCannotBeReadAreRefused) {
    const auto folder = sorvik::test::makeTemporaryDirectory("vision");
    sorvik::test::writeFile(folder / "fake.png", "not a picture");
    for (const auto& path : {folder / "fake.png", folder / "missing.png", folder}) {
        const auto error = captureDomainError([&] { ZarnVisionImage::load(path); });
        EXPECT_EQ(error.domain(), "ZarnVisionServices");
        EXPECT_EQ(error.code(), vision::imageUnreadable) << path;
    }
    // Ten by ten pixels in three channels need 300 bytes but 20 are present, and both calls have
    // to refuse the buffer.
    ZarnVisionImage shortBuffer{10, 10, 3, std::vector<std::uint8_t>(20)};
    EXPECT_EQ(captureDomainError([&] { vision::recognizeText(shortBuffer, {}, false); }).code(), vision::imageUnreadable);
    EXPECT_EQ(captureDomainError([&] { vision::featurePrint(shortBuffer); }).code(), vision::imageUnreadable);
}

} // namespace
