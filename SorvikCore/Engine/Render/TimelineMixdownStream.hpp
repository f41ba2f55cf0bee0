#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SorvikCore/Models/SorvikProject.hpp"

// The mixdown of a project's audible tracks, rendered block by block from the first frame to the
// last: the samples SorvikExportEngine::renderTimelineToBuffer makes (pan law, clip gain,
// raised-cosine fades, every addition to a frame in track order, then clip order), in memory
// that does not grow with the timeline.
//
// Sources are read as the blocks need them. A file used by one clip, or too large to keep, is
// streamed (StereoFileStream): clips of one file that follow each other in time and in the file
// share one decoding, which skips forward between them, so a long recording cut into pieces is
// decoded once a pass. A decoding keeps only the frames its clips read; one decoding of each file
// runs on to its end all the same, so a file damaged past the part used fails as it does when
// decoded whole. A smaller file that several clips use is decoded whole once and kept for every
// pass.
class TimelineMixdownStream {
public:
    // Decoded sources kept whole, at most: about 23 minutes of stereo at 48 kHz.
    static constexpr double defaultKeptSourcesBytes = 256.0 * 1024 * 1024;
    // For a pass that runs again after every edit and may last minutes (the studio's analysis):
    // the kept sources are resident all that time, so only cues of a minute or so are kept.
    static constexpr double backgroundKeptSourcesBytes = 24.0 * 1024 * 1024;

    // Plans the render at `sampleRate` (the project's when absent). Throws SorvikConversionError
    // for values no render can use and SorvikExportError::emptyProject for less than one frame.
    TimelineMixdownStream(const SorvikProject& project, std::optional<double> sampleRate,
                          double keptSourcesBytes = defaultKeptSourcesBytes);
    ~TimelineMixdownStream();
    TimelineMixdownStream(const TimelineMixdownStream&) = delete;
    TimelineMixdownStream& operator=(const TimelineMixdownStream&) = delete;

    // The mix's length in frames and the rate it is rendered at.
    std::int64_t frameCount() const noexcept;
    double sampleRate() const noexcept;
    // Clips' source files that do not exist (silent in the mix), each once, in order of use.
    const std::vector<std::string>& missingSourcePaths() const noexcept;

    // The next `count` frames (fewer at the end, 0 after it) into `left` and `right`. At the end
    // it waits for the sources still being decoded and throws what their decoding threw.
    std::size_t render(float* left, float* right, std::size_t count);
    // Frames rendered so far.
    std::int64_t position() const noexcept;
    // Back to the first frame, for a further pass. Sources kept whole stay.
    void restart();

private:
    struct Plan;
    struct Pass;
    std::unique_ptr<Plan> plan_;
    std::unique_ptr<Pass> pass_;
};
