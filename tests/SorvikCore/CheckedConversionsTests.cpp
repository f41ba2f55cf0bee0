/*
 * Checks the conversions that stand between stored project numbers and the renderer: sample rates,
 * seconds to frames, and doubles to integers. Each either returns a usable value or throws a
 * SorvikConversionError whose text names the value at fault. The last test applies the same checks
 * to a whole project, where loading accepts a bad number and only the render check refuses it.
 * Messages are compared because they tell the user which clip, track or band is wrong.
 */
#include "SorvikCore/Models/SorvikCheckedConversions.hpp"
#include "SorvikCore/Models/SorvikProject.hpp"
#include "SorvikCore/Models/SorvikProjectFile.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Returns the error's text, or an empty string if the body was accepted. Exceptions of other types
// pass through and fail the test.
std::string refusal(const std::function<void()>& body) {
    try {
        body();
    } catch (const SorvikConversionError& error) {
        return error.description();
    }
    return "";
}

} // namespace

TEST(CheckedConversionsTest, SampleRates) {
    EXPECT_EQ(SorvikCheckedConversions::checkedSampleRate(48000), 48000);
    EXPECT_EQ(SorvikCheckedConversions::checkedSampleRate(768000), 768000);
    // NaN and infinity are reported as not finite before the range is looked at, so infinity does
    // not get the "too large" message. The limit itself, 768000 Hz, is still accepted above.
    const std::pair<double, const char*> refused[] = {
        {0, "The sample rate must be above 0 Hz (0 Hz)."},
        {-44100, "The sample rate must be above 0 Hz (-44100 Hz)."},
        {notANumber, "The sample rate is not a finite number (nan)."},
        {infinity, "The sample rate is not a finite number (inf)."},
        {1e12, "The sample rate is too large (1000000000000 Hz; the limit is 768000 Hz)."},
    };
    for (const auto& [rate, message] : refused) {
        EXPECT_EQ(refusal([rate = rate] { SorvikCheckedConversions::checkedSampleRate(rate); }), message) << rate;
    }
}

TEST(CheckedConversionsTest, FramesForSeconds) {
    EXPECT_EQ(SorvikCheckedConversions::framesForSeconds(0, 48000, "t"), 0);
    EXPECT_EQ(SorvikCheckedConversions::framesForSeconds(1.5, 48000, "t"), 72000);
    EXPECT_EQ(SorvikCheckedConversions::framesForSeconds(0.99999, 2, "t"), 1); // rounded down, never up
    // Both inputs sit exactly on their limits. The result, 1000000 * 768000, is far beyond 32
    // bits, so frames must be counted in 64.
    EXPECT_EQ(SorvikCheckedConversions::framesForSeconds(1e6, 768000, "t"), 768000000000LL);

    struct Case {
        double seconds, rate;
        const char* message;
    };
    const Case refused[] = {
        {notANumber, 48000, "The start is not a finite number (nan)."},
        {-0.5, 48000, "The start is negative (-0.5 s)."},
        {1e300, 48000, "The start is too large (1e+300 s; the limit is 1000000 s)."},
        {infinity, 48000, "The start is not a finite number (inf)."},
        {1, 0, "The sample rate must be above 0 Hz (0 Hz)."},
        {1, notANumber, "The sample rate is not a finite number (nan)."},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(refusal([&] { SorvikCheckedConversions::framesForSeconds(c.seconds, c.rate, "The start"); }),
                  c.message);
    }
    // An offset may be negative, unlike a start time, but its size is still limited.
    EXPECT_EQ(SorvikCheckedConversions::checkedOffsetSeconds(-2.5, "The delta"), -2.5);
    EXPECT_NE(refusal([] { SorvikCheckedConversions::checkedOffsetSeconds(-1e9, "The delta"); }), "");
}

TEST(CheckedConversionsTest, DoubleToInteger) {
    // The fraction is dropped towards zero: -7.9 gives -7, where rounding down would give -8.
    EXPECT_EQ(SorvikCheckedConversions::checkedInteger(7.9, "n", 0, 10), 7);
    EXPECT_EQ(SorvikCheckedConversions::checkedInteger(-7.9, "n", -10, 10), -7);
    const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    const std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    // The lowest 64-bit value is a power of two and so exact as a double. The highest, 2^63 - 1,
    // is not: converted to double it becomes 2^63, which no longer fits. A simple comparison with
    // the converted maximum would therefore let 9223372036854775808.0 through.
    EXPECT_EQ(SorvikCheckedConversions::checkedInteger(-9223372036854775808.0, "n", lowest, highest), lowest);
    const double refused[] = {notANumber, infinity, -infinity, 11, -1, 9223372036854775808.0, 1e300};
    for (double value : refused) {
        // Huge values get the widest maximum, so they must be refused for not fitting the type and
        // not merely for exceeding 10. The values 11 and -1 test the ordinary bounds of 10 and 0.
        const std::int64_t maximum = value > 1e18 ? highest : 10;
        // rfind from position 0 finds a match only at the very start, so this asks for a message
        // that begins with the given name. An accepted value gives an empty string and fails here
        // as well.
        EXPECT_NE(refusal([&] { SorvikCheckedConversions::checkedInteger(value, "The count", 0, maximum); })
                      .rfind("The count ", 0),
                  std::string::npos)
            << value;
    }
}

TEST(CheckedConversionsTest, ProjectWithBadStoredValuesLoadsButIsNotRenderable) {
    SorvikProject project = SorvikProject::starterSession();
    // The edits below reach this clip as clips[0], so the starter session's first track must have
    // no clips before it.
    project.tracks[0].clips.push_back(
        AudioClip(ZarnUUID::random(), "Take 1", "/a.wav", 0, 4, std::nullopt, 2, 0, 0, 0, 1, 0));
    // The unedited project has to pass, otherwise the refusals below could not be put down to the
    // edits.
    EXPECT_NO_THROW(SorvikCheckedConversions::checkRenderable(project));

    using Edit = std::function<void(SorvikProject&)>;
    // Each edit spoils one field. Some messages are given only up to the part that names the
    // field, since the comparison looks at the beginning. A timeline start of -1e7 is refused for
    // its size, not its sign.
    const std::pair<Edit, const char*> cases[] = {
        {[](SorvikProject& p) { p.sampleRate = 0; }, "The sample rate must be above 0 Hz (0 Hz)."},
        {[](SorvikProject& p) { p.sampleRate = -48000; }, "The sample rate must be above 0 Hz (-48000 Hz)."},
        {[](SorvikProject& p) { p.sampleRate = notANumber; }, "The sample rate is not a finite number (nan)."},
        {[](SorvikProject& p) { p.tracks[0].clips[0].timelineStart = -1e7; },
         "The timeline start of clip \"Take 1\" is too large (-10000000 s; the limit is 1000000 s)."},
        {[](SorvikProject& p) { p.tracks[0].clips[0].duration = 1e200; }, "The duration of clip \"Take 1\" is too large"},
        {[](SorvikProject& p) { p.tracks[0].clips[0].fadeOut = notANumber; }, "The fade-out of clip \"Take 1\""},
        {[](SorvikProject& p) { p.tracks[0].clips[0].gainDB = infinity; }, "The gain of clip \"Take 1\""},
        {[](SorvikProject& p) { p.tracks[1].volume = notANumber; }, "The volume of track \"Guest / Music\""},
        {[](SorvikProject& p) { p.mastering.eqBands[2].qFactor = -infinity; }, "The Q of EQ band 2"},
        {[](SorvikProject& p) { p.mastering.targetLUFS = notANumber; }, "The loudness target"},
    };
    for (const auto& [edit, message] : cases) {
        // Works on a fresh copy, so edits do not add up and the first fault found is the one just
        // made.
        SorvikProject broken = project;
        edit(broken);
        EXPECT_EQ(refusal([&] { SorvikCheckedConversions::checkRenderable(broken); }).rfind(message, 0), 0u)
            << message;
    }

    // A sample rate of 0 in a file loads as stored: only the render refuses it.
    SorvikProject zeroRate = project;
    zeroRate.sampleRate = 0;
    // Encoding has to let the 0 through as well, or the project could not be saved and opened for
    // repair.
    const SorvikProject loaded = SorvikProjectFile::decode(SorvikProjectFile::encode(zeroRate));
    EXPECT_EQ(loaded.sampleRate, 0);
    EXPECT_THROW(SorvikCheckedConversions::checkRenderable(loaded), SorvikConversionError);
}
