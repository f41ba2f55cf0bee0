/*
 * Records the input device into a WAV file and answers questions about the running take.
 * startRecording opens the input first, lets the writer buffer what arrives, then creates the file
 * and hands it to the writer; the take's members are set after that has worked. While a take runs,
 * the queries read recordingWriter_. stopMicrophoneRecording stops the input, finishes the writer
 * and decides by duration and failure whether there is a take to return.
 */
#include "SorvikCore/Engine/Host/SorvikAudioEngine.hpp"

#include "Platform/Audio/AudioDeviceError.hpp"
#include "Platform/Paths/ZarnPaths.hpp"
#include "SorvikCore/Engine/Recording/LiveRecordingWriter.hpp"
#include "SorvikCore/Engine/Recording/RecordingByteSink.hpp"
#include "SorvikCore/Services/SorvikProjectStore.hpp"

#include <cerrno>

namespace {

// Bounds the loop in startRecording, so a destination that keeps naming existing files ends in an
// error and not in an endless search.
constexpr int maximumNameAttempts = 100;

// Adapts a project store to the destination interface. It holds a reference, so the store must
// outlive it; here it lives for one call.
class StoreDestination final : public SorvikRecordingDestination {
public:
    explicit StoreDestination(const SorvikProjectStore& store) : store_(store) {}
    std::filesystem::path nextRecordingURL(double sampleRate) override { return store_.nextRecordingURL(sampleRate); }

private:
    const SorvikProjectStore& store_;
};

bool isFileExists(const std::filesystem::filesystem_error& error) {
    return error.code() == std::errc::file_exists;
}

// A take that holds no audio goes, together with where it would have been placed.
void removeTake(const std::filesystem::path& take) noexcept {
    // The error_code overload reports a failed removal without throwing; an exception leaving this
    // noexcept function would end the program.
    std::error_code ignored;
    std::filesystem::remove(take, ignored);
    SorvikTakeSidecar::remove(take);
}

} // namespace

bool SorvikAudioEngine::requestMicrophonePermission() {
    return true;
}

// Applies from the next recording on; an empty factory brings back RecordingByteSink::createFile.
void SorvikAudioEngine::setRecordingSinkFactory(RecordingSinkFactory factory) {
    recordingSinkFactory_ = std::move(factory);
}

// A fixed path is not retried when taken, since asking again would give the same path.
void SorvikAudioEngine::startMicrophoneRecording(const std::filesystem::path& url) {
    startRecording([&] { return url; }, false, std::nullopt);
}

void SorvikAudioEngine::startMicrophoneRecording(SorvikRecordingDestination& destination,
                                                 std::optional<SorvikTakeSidecar> placement) {
    // The device must exist before its format is read, as the destination chooses the path with
    // the input's sample rate.
    ensureDevice();
    const double rate = device_->inputFormat().sampleRate;
    startRecording([&] { return destination.nextRecordingURL(rate); }, true, placement);
}

bool SorvikAudioEngine::isCapturing() const {
    return recordingWriter_ && recordingWriter_->hasCaptured();
}

// Gives the timeline position that was heard when the take's first frame was captured. Empty until
// a frame has arrived, and when nothing is playing.
std::optional<double> SorvikAudioEngine::playbackTimeAtTakeStart() const {
    const auto first = recordingWriter_ ? recordingWriter_->firstFrameTime() : std::nullopt;
    if (!first || !isPlaying_ || !playback_) {
        return std::nullopt;
    }
    return positionOf(*heardPlayback(*first), *first);
}

bool SorvikAudioEngine::hasTakeFailed() const {
    return recordingWriter_ && recordingWriter_->hasFailed();
}

std::optional<std::string> SorvikAudioEngine::takePlacementFailure() const {
    return recordingWriter_ ? recordingWriter_->placementFailure() : std::nullopt;
}

// An unchanged time is skipped, so repeated calls do not place the sidecar again. A take started
// without a placement is left alone.
void SorvikAudioEngine::placeRunningTake(double timelineStart) {
    if (activePlacement_ && activeRecordingURL_ && recordingWriter_ && activePlacement_->timelineStart != timelineStart) {
        activePlacement_->timelineStart = timelineStart;
        recordingWriter_->placeBeside(*activeRecordingURL_, *activePlacement_);
    }
}

void SorvikAudioEngine::startMicrophoneRecording(const SorvikProjectStore& store) {
    StoreDestination destination(store);
    startMicrophoneRecording(destination);
}

// nextURL supplies the path and is asked again for a taken name if retryWhenTaken is set. On
// failure after the input has started, the input is stopped and the exception passed on.
void SorvikAudioEngine::startRecording(const std::function<std::filesystem::path()>& nextURL, bool retryWhenTaken,
                                       const std::optional<SorvikTakeSidecar>& placement) {
    if (isRecording_) {
        throw SorvikAudioEngineError::recordingAlreadyActive();
    }
    if (!requestMicrophonePermission()) {
        throw SorvikAudioEngineError::microphonePermissionDenied();
    }
    ensureDevice();
    const AudioStreamFormat input = device_->inputFormat();
    if (!input.isUsable()) {
        throw SorvikAudioEngineError::noInputDeviceAvailable();
    }
    // Capture starts before anything touches the disk, which may keep a busy machine waiting:
    // the writer's ring holds what is said meanwhile.
    auto writer = std::make_unique<LiveRecordingWriter>(input.sampleRate, input.channelCount);
    // The callback uses bare pointers. The writer may be destroyed only after stopInput, an order
    // kept both in the catch block below and in stopMicrophoneRecording.
    LiveRecordingWriter* tapWriter = writer.get();
    AudioMeterBox* meters = meterBox_.get();
    try {
        device_->startInput([tapWriter, meters](const float* samples, std::size_t frames, int, std::uint64_t hostTime) {
            meters->updateInputPeak(tapWriter->append(samples, frames, hostTime));
        });
    } catch (const AudioDeviceError& error) {
        throw SorvikAudioEngineError::engineStartFailed(error.description());
    }
    std::filesystem::path url;
    bool isCreated = false;
    std::optional<SorvikTakeSidecar> sidecar = placement;
    try {
        url = nextURL();
        // A take is a person's voice: its folder, where the engine makes it, is the user's alone.
        ZarnPaths::ensureDirectory(url.parent_path().empty() ? "." : url.parent_path(), ZarnPaths::privateDirectoryMode);
        const RecordingSinkFactory createSink =
            recordingSinkFactory_ ? recordingSinkFactory_ : RecordingSinkFactory(&RecordingByteSink::createFile);
        std::unique_ptr<RecordingByteSink> sink;
        for (int attempt = 1;; ++attempt) {
            try {
                sink = createSink(url);
                break;
            } catch (const std::filesystem::filesystem_error& error) {
                // Another name helps only against a name that is taken; other errors go out at
                // once, and so does the hundredth collision.
                if (!retryWhenTaken || !isFileExists(error) || attempt == maximumNameAttempts) {
                    throw;
                }
                url = nextURL();
            }
        }
        // From here on the take's file exists: a start that fails removes it (and its sidecar),
        // so a full disk leaves no empty takes behind.
        isCreated = true;
        if (sidecar) {
            // The input's rate replaces whatever the caller's placement carried, so the sidecar
            // matches the file.
            sidecar->sampleRate = input.sampleRate;
            writer->placeBeside(url, *sidecar);
        }
        writer->writeTo(std::make_unique<WAVRecordingFile>(std::move(sink), input.sampleRate, input.channelCount));
    } catch (...) {
        device_->stopInput();
        writer->finish();
        // Without isCreated, a start that failed because the name was taken would delete the
        // earlier take of that name.
        if (isCreated) removeTake(url);
        throw;
    }
    recordingWriter_ = std::move(writer);
    activeRecordingURL_ = url;
    activePlacement_ = sidecar;
    isRecording_ = true;
}

// Returns nothing when no recording runs or the take is too short to keep. A take that broke off
// comes back with its failure.
std::optional<SorvikRecordingTake> SorvikAudioEngine::stopMicrophoneRecording() {
    if (!isRecording_) {
        return std::nullopt;
    }
    isRecording_ = false;
    // The input stops before the writer is finished, so that no callback appends to a closing
    // take.
    device_->stopInput();
    LiveRecordingWriter::Result result;
    if (recordingWriter_) {
        result = recordingWriter_->finish();
    }
    const std::optional<std::filesystem::path> url = activeRecordingURL_;
    recordingWriter_.reset();
    activeRecordingURL_.reset();
    activePlacement_.reset();
    // The callback no longer updates the input meter, which would otherwise stay at the last peak.
    meterBox_->updateInputPeak(-96.0);
    if (!url) {
        return std::nullopt;
    }
    if (result.duration <= 0) {
        // Nothing reached the file (a full disk from the first buffer on): no take to keep.
        removeTake(*url);
        if (result.failure) {
            return SorvikRecordingTake{*url, 0, result.failure, result.failureCode};
        }
        return std::nullopt;
    }
    // A take of 0.015 s that ended normally is not reported. One of the same length with a failure
    // goes on to the return below, so the caller learns of it.
    if (result.duration <= 0.02 && !result.failure) {
        SorvikTakeSidecar::remove(*url);
        return std::nullopt;
    }
    return SorvikRecordingTake{*url, result.duration, result.failure, result.failureCode, result.placementFailure};
}
