#include "SorvikCore/Engine/SorvikExportEngine.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <new>
#include <set>

#include "Platform/Files/ZarnAtomicFile.hpp"
#include "Platform/Paths/ZarnPaths.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"
#include "SorvikCore/Engine/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/LoudnessMeter.hpp"
#include "SorvikCore/Engine/SorvikStereoFileEncoder.hpp"
#include "SorvikCore/Engine/SorvikTimelineEngine.hpp"
#include "SorvikCore/Models/SorvikCheckedConversions.hpp"

namespace SorvikExportEngine {
namespace {

// 32-bit pi as the fades are defined with it.
constexpr float fadePi = 3.1415925f;

std::int64_t roundedFrames(double seconds, double sampleRate) {
    return std::llround(std::max(sampleRate * seconds, 0.0));
}

struct PanGains {
    float left;
    float right;
};

PanGains panGains(double volume, double pan) {
    const double theta = (pan + 1.0) * M_PI / 4.0;
    return {static_cast<float>(volume * std::cos(theta) * std::sqrt(2.0)),
            static_cast<float>(volume * std::sin(theta) * std::sqrt(2.0))};
}

// Adds `count` frames of the source into the mix with the clip's gain and raised-cosine fades.
void mixClip(const StereoPCMBuffer& source, std::int64_t sourceOffset, float* left, float* right,
             std::int64_t count, float clipGain, PanGains pan, std::int64_t fadeInFrames,
             std::int64_t fadeOutFrames) {
    const float* sourceLeft = source.left.data() + sourceOffset;
    const float* sourceRight = source.right.data() + sourceOffset;
    const float fadeIn = static_cast<float>(fadeInFrames);
    const float fadeOut = static_cast<float>(fadeOutFrames);
    const std::int64_t fadeInEnd = fadeInFrames >= 1 ? std::min(fadeInFrames, count) : 0;
    const std::int64_t fadeOutStart = fadeOutFrames >= 1 ? std::max<std::int64_t>(count - fadeOutFrames, 0) : count;

    auto envelopeAt = [&](std::int64_t j) {
        float envelope = 1.0f;
        if (j < fadeInEnd) envelope = 0.5f - 0.5f * std::cos(fadePi * static_cast<float>(j) / fadeIn);
        if (j >= fadeOutStart)
            envelope *= 0.5f - 0.5f * std::cos(fadePi * static_cast<float>(std::max<std::int64_t>(count - 1 - j, 0)) / fadeOut);
        return envelope;
    };
    auto mixEnveloped = [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t j = begin; j < end; ++j) {
            const float shaped = envelopeAt(j) * clipGain;
            left[j] += (shaped * pan.left) * sourceLeft[j];
            right[j] += (shaped * pan.right) * sourceRight[j];
        }
    };

    // Frames outside both fades take the plain gain, in a loop the compiler vectorises.
    const std::int64_t plainBegin = fadeInEnd;
    const std::int64_t plainEnd = std::max(fadeOutStart, plainBegin);
    mixEnveloped(0, plainBegin);
    const float plainLeft = (1.0f * clipGain) * pan.left;
    const float plainRight = (1.0f * clipGain) * pan.right;
    for (std::int64_t j = plainBegin; j < plainEnd; ++j) {
        left[j] += plainLeft * sourceLeft[j];
        right[j] += plainRight * sourceRight[j];
    }
    mixEnveloped(plainEnd, count);
}

SorvikStereoFileEncoder::Settings encoderSettings(SorvikExportFormat format) {
    switch (format) {
    case SorvikExportFormat::wav24: return {SorvikStereoFileEncoder::Container::wav, 0};
    case SorvikExportFormat::aiff24: return {SorvikStereoFileEncoder::Container::aiff, 0};
    default: return {SorvikStereoFileEncoder::Container::m4a, aacBitrate(format).value_or(256000)};
    }
}

std::int64_t fileSize(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

// Rough costs of the stages against each other, as timed on five minutes of speech: decoding and
// mixing, the mastering stages, the normalisation's measurements and gains, the measurement of
// the result, the mid/side split, and writing (AAC encodes far slower than PCM is stored).
constexpr double mixCost = 1.0;
constexpr double masteringStagesCost = 2.0;
constexpr double normalizationCost = 0.7;
constexpr double measurementCost = 0.5;
constexpr double splitCost = 0.1;

double writeCost(SorvikExportFormat format) { return aacBitrate(format) ? 20.0 : 1.0; }

// Frames the mastering stages take per step between progress reports and stop checks.
constexpr std::size_t masteringBlockFrames = 1 << 16;
constexpr std::size_t decodeBlockFrames = 1 << 16;

// One export's progress shared among its stages by their cost. Only rises of a thousandth or
// more reach the sink, and a requested stop becomes SorvikExportError::cancelled at the next
// update, so the stages report per block without flooding anyone.
class StagedProgress {
public:
    StagedProgress(ExportProgress progress, std::initializer_list<double> costs) : progress_(std::move(progress)) {
        double total = 0;
        for (const double cost : costs) total += cost;
        double start = 0;
        for (const double cost : costs) {
            starts_.push_back(start / total);
            start += cost;
        }
        starts_.push_back(1.0);
    }

    // Someone listens or may ask to stop: then the work goes in blocks.
    bool isObserved() const { return progress_.report || progress_.stop.stop_possible(); }

    void checkStop() const {
        if (progress_.stop.stop_requested()) throw SorvikExportError::cancelled();
    }

    // `fraction` of the current stage is done.
    void update(double fraction) {
        checkStop();
        const std::size_t stage = std::min(stage_, starts_.size() - 2);
        const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
        report(starts_[stage] + clamped * (starts_[stage + 1] - starts_[stage]));
    }

    void endStage() {
        update(1.0);
        ++stage_;
    }

private:
    void report(double overall) {
        if (!progress_.report) return;
        const bool done = overall >= 1.0;
        if (overall < reported_ + 0.001 && !(done && reported_ < 1.0)) return;
        reported_ = done ? 1.0 : overall;
        progress_.report(reported_);
    }

    ExportProgress progress_;
    std::vector<double> starts_;
    std::size_t stage_ = 0;
    double reported_ = 0;
};

// loadStereoBuffer's samples, decoded in blocks so that after each one the decode tells how much
// of `expectedFrames` it reached (0 when nothing was expected), and can be stopped there.
StereoPCMBuffer decodeSource(const std::string& path, double rate, double expectedFrames,
                             const std::function<void(double fraction)>& reached) {
    std::vector<float> left;
    std::vector<float> right;
    // A little beyond the header's length, which compressed files may understate; a claim too
    // large to reserve is left to grow.
    constexpr double largestReservation = double(1 << 28);
    if (expectedFrames > 0) {
        try {
            const auto reservation = static_cast<std::size_t>(std::min(expectedFrames * 1.01 + 4096, largestReservation));
            left.reserve(reservation);
            right.reserve(reservation);
        } catch (const std::bad_alloc&) {
        }
    }
    const double labelRate =
        AudioDSPEngine::streamStereoBlocks(path, rate, decodeBlockFrames, [&](const AudioDSPEngine::StereoBlock& block) {
            left.insert(left.end(), block.left, block.left + block.frameCount);
            right.insert(right.end(), block.right, block.right + block.frameCount);
            reached(expectedFrames > 0 ? static_cast<double>(left.size()) / expectedFrames : 0.0);
        });
    return StereoPCMBuffer(std::move(left), std::move(right), labelRate);
}

double expectedSourceFrames(const std::string& path, double rate) {
    try {
        return AudioDSPEngine::inspectAudioFile(path).duration * rate;
    } catch (const std::exception&) {
        return 0; // the decode says what is wrong
    }
}

// The chain's stages run block by block in place (they are causal, so the audio comes out as
// the whole-buffer chain makes it), then the chain itself does its normalisation or soft clip.
StereoPCMBuffer master(StereoPCMBuffer&& mix, const MasteringChainSettings& settings, StagedProgress& progress) {
    AudioDSPEngine::MasteringStageStream stages(settings, mix.sampleRate);
    const std::size_t frameCount = mix.frameCount();
    if (!stages.isEmpty()) {
        for (std::size_t done = 0; done < frameCount;) {
            const std::size_t count = std::min(frameCount - done, masteringBlockFrames);
            stages.process(mix.left.data() + done, mix.right.data() + done, count);
            done += count;
            progress.update(static_cast<double>(done) / static_cast<double>(frameCount));
        }
    }
    progress.endStage();
    MasteringChainSettings last = settings;
    last.highPassEnabled = last.noiseGateEnabled = last.eqEnabled = last.deEsserEnabled = false;
    last.compressorEnabled = false;
    last.presenceBoostDB = 0;
    StereoPCMBuffer mastered = AudioDSPEngine::applyMasteringChain(std::move(mix), last);
    progress.endStage();
    return mastered;
}

StereoPCMBuffer render(const SorvikProject& project, std::optional<double> sampleRate, bool applyMastering,
                       std::vector<std::string>* missingSourcePaths, StagedProgress& progress);

void writeBuffer(const StereoPCMBuffer& buffer, const std::filesystem::path& url, SorvikExportFormat format,
                 StagedProgress& progress, OutputAccess access) {
    if (buffer.frameCount() == 0) throw SorvikExportError::emptyProject();
    progress.checkStop();
    const bool ownerOnly = access == OutputAccess::ownerOnly;
    if (!url.parent_path().empty())
        ZarnPaths::ensureDirectory(url.parent_path(), ownerOnly ? ZarnPaths::privateDirectoryMode : 0755);
    const auto settings = encoderSettings(format);
    const auto frameCount = static_cast<double>(buffer.frameCount());
    ZarnAtomicFile::replace(
        url,
        [&](const std::filesystem::path& temporary) {
            SorvikStereoFileEncoder::encode(buffer, temporary, settings, [&](std::size_t written) {
                progress.update(static_cast<double>(written) / frameCount);
            });
        },
        ownerOnly ? std::optional<mode_t>(ZarnPaths::privateFileMode) : std::nullopt);
    progress.endStage();
}

} // namespace

StereoPCMBuffer renderTimelineToBuffer(const SorvikProject& project, std::optional<double> sampleRate,
                                       bool applyMastering, std::vector<std::string>* missingSourcePaths,
                                       const ExportProgress& progress) {
    StagedProgress stages = applyMastering ? StagedProgress(progress, {mixCost, masteringStagesCost, normalizationCost})
                                           : StagedProgress(progress, {mixCost});
    return render(project, sampleRate, applyMastering, missingSourcePaths, stages);
}

namespace {

StereoPCMBuffer render(const SorvikProject& project, std::optional<double> sampleRate, bool applyMastering,
                       std::vector<std::string>* missingSourcePaths, StagedProgress& progress) {
    SorvikCheckedConversions::checkRenderable(project, sampleRate, applyMastering);
    const double rate = SorvikCheckedConversions::checkedSampleRate(sampleRate.value_or(project.sampleRate));
    const std::vector<AudioTrack> tracks = SorvikTimelineEngine::audibleTracks(project);

    double end = 0;
    for (const auto& track : tracks)
        for (const auto& clip : track.clips) end = std::max(end, clip.timelineStart + clip.duration);
    const double lengthFrames = std::ceil(rate * end);
    if (!(lengthFrames >= 1)) throw SorvikExportError::emptyProject();
    const auto length = static_cast<std::int64_t>(lengthFrames);

    std::vector<float> left;
    std::vector<float> right;
    try {
        left.assign(static_cast<std::size_t>(length), 0.0f);
        right.assign(static_cast<std::size_t>(length), 0.0f);
    } catch (const std::bad_alloc&) {
        throw SorvikExportError::writeFailed("The timeline is too long to render in memory.");
    }

    // The mix's progress is the part of all sources decoded: decoding is what costs.
    const bool observed = progress.isObserved();
    std::map<std::string, double> expectedFrames;
    double allExpectedFrames = 0;
    if (observed) {
        for (const auto& track : tracks)
            for (const auto& clip : track.clips) {
                std::error_code error;
                if (clip.sourcePath.empty() || expectedFrames.contains(clip.sourcePath) ||
                    !std::filesystem::exists(clip.sourcePath, error))
                    continue;
                const double frames = expectedSourceFrames(clip.sourcePath, rate);
                expectedFrames.emplace(clip.sourcePath, frames);
                allExpectedFrames += frames;
            }
    }
    double decodedFrames = 0;

    // Each source is decoded once per render, however many clips use it.
    std::map<std::string, StereoPCMBuffer> sources;
    std::set<std::string> missing;
    for (const auto& track : tracks) {
        const PanGains pan = panGains(track.volume, track.pan);
        for (const auto& clip : track.clips) {
            auto found = sources.find(clip.sourcePath);
            if (found == sources.end()) {
                std::error_code error;
                if (clip.sourcePath.empty() || !std::filesystem::exists(clip.sourcePath, error)) {
                    if (missingSourcePaths && missing.insert(clip.sourcePath).second)
                        missingSourcePaths->push_back(clip.sourcePath);
                    continue;
                }
                const double expected = observed ? expectedFrames[clip.sourcePath] : 0.0;
                found = sources
                            .emplace(clip.sourcePath,
                                     observed ? decodeSource(clip.sourcePath, rate, expected,
                                                             [&](double reached) {
                                                                 progress.update((decodedFrames +
                                                                                  std::min(reached, 1.0) * expected) /
                                                                                 allExpectedFrames);
                                                             })
                                              : AudioDSPEngine::loadStereoBuffer(clip.sourcePath, rate))
                            .first;
                decodedFrames += expected;
            }
            const StereoPCMBuffer& source = found->second;
            const std::int64_t sourceOffset = roundedFrames(clip.sourceStart, rate);
            const std::int64_t destination = roundedFrames(clip.timelineStart, rate);
            const std::int64_t clipFrames = roundedFrames(clip.duration, rate);
            const auto sourceFrames = static_cast<std::int64_t>(source.frameCount());
            const std::int64_t room = length - destination;
            if (room < 0) continue;
            const std::int64_t count =
                std::min({room, std::max<std::int64_t>(sourceFrames - sourceOffset, 0), clipFrames});
            if (count <= 0) continue;
            mixClip(source, sourceOffset, left.data() + destination, right.data() + destination, count,
                    static_cast<float>(std::pow(10.0, clip.gainDB / 20.0)), pan, roundedFrames(clip.fadeIn, rate),
                    roundedFrames(clip.fadeOut, rate));
        }
    }
    sources.clear();
    progress.endStage();

    StereoPCMBuffer mix(std::move(left), std::move(right), rate);
    if (!applyMastering) return mix;
    // The mix is not needed after mastering, so the chain works on it in place.
    return master(std::move(mix), project.mastering, progress);
}

} // namespace

void writeStereoBuffer(const StereoPCMBuffer& buffer, const std::filesystem::path& url, SorvikExportFormat format,
                       OutputAccess access) {
    StagedProgress progress({}, {writeCost(format)});
    writeBuffer(buffer, url, format, progress, access);
}

FileMasteringResult masterFile(const std::filesystem::path& input, const std::filesystem::path& url,
                               SorvikExportFormat format, const MasteringChainSettings& settings) {
    // Large enough that each block's levels run beside its loudness on a thread of their own,
    // while the meters' threads measure one block and this one decodes (or encodes) the next.
    constexpr std::size_t blockFrames = 1 << 17;
    std::vector<float> left;
    std::vector<float> right;
    bool stagesRun = false;
    // Each pass decodes afresh and runs the stages from their start.
    const auto pass = [&](const auto& eachBlock) {
        std::optional<AudioDSPEngine::MasteringStageStream> stages;
        return AudioDSPEngine::streamStereoBlocks(input, std::nullopt, blockFrames,
                                                  [&](const AudioDSPEngine::StereoBlock& block) {
            if (!stages) {
                stages.emplace(settings, block.sampleRate);
                stagesRun = !stages->isEmpty();
            }
            left.assign(block.left, block.left + block.frameCount);
            right.assign(block.right, block.right + block.frameCount);
            stages->process(left.data(), right.data(), block.frameCount);
            eachBlock(block);
        });
    };

    // First pass: the input's measurement, and the loudness of what the stages make of it (the
    // input's own when no stage has work).
    std::optional<BackgroundLoudnessMeter> inputMeter;
    std::optional<BackgroundLoudnessMeter> processedMeter;
    FileMasteringResult result;
    result.sampleRate = pass([&](const AudioDSPEngine::StereoBlock& block) {
        if (!inputMeter) {
            inputMeter.emplace(block.sampleRate);
            if (settings.normalizeEnabled && stagesRun) processedMeter.emplace(block.sampleRate, false);
        }
        inputMeter->add(block.left, block.right, block.frameCount);
        if (processedMeter) processedMeter->add(left.data(), right.data(), block.frameCount);
    });
    result.input = inputMeter->meter().measurement();

    // The chain's last step: normalisation in at most two gains, or the limiter's soft clip.
    const double ceiling = AudioDSPEngine::normalizationCeilingDBTP(settings);
    std::vector<double> gains;
    if (settings.normalizeEnabled) {
        const double measured =
            processedMeter ? processedMeter->meter().integratedLUFS() : result.input.integratedLUFS;
        if (const auto gain = AudioDSPEngine::normalizationGainDB(settings.targetLUFS, measured))
            gains.push_back(*gain);
    }
    // Their blocks are not needed while the output is written.
    inputMeter.reset();
    processedMeter.reset();
    const bool softClipOnly = !settings.normalizeEnabled && settings.limiterEnabled;

    if (!url.parent_path().empty()) ZarnPaths::ensureDirectory(url.parent_path());
    const auto encoderSetting = encoderSettings(format);
    ZarnAtomicFile::replace(url, [&](const std::filesystem::path& temporary) {
        for (;;) {
            std::optional<SorvikStereoFileEncoder::Stream> encoder;
            BackgroundLoudnessMeter outputMeter(result.sampleRate);
            pass([&](const AudioDSPEngine::StereoBlock& block) {
                for (const double gain : gains)
                    AudioDSPEngine::applyGainAndSoftClip(left.data(), right.data(), block.frameCount, gain, ceiling);
                if (softClipOnly)
                    AudioDSPEngine::applyGainAndSoftClip(left.data(), right.data(), block.frameCount, 0.0,
                                                         settings.limiterCeilingDB);
                if (!encoder) encoder.emplace(temporary, encoderSetting, block.sampleRate);
                encoder->write(left.data(), right.data(), block.frameCount);
                outputMeter.add(left.data(), right.data(), block.frameCount);
            });
            // The chain measures again after its first gain and may correct once more; the file
            // is then written anew with both.
            if (gains.size() == 1) {
                const double measured = outputMeter.meter().integratedLUFS();
                if (const auto second = AudioDSPEngine::normalizationGainDB(settings.targetLUFS, measured)) {
                    gains.push_back(*second);
                    continue;
                }
            }
            encoder->finish();
            result.output = outputMeter.meter().measurement();
            return;
        }
    });
    return result;
}

SorvikExportResult exportProject(const SorvikProject& project, const std::filesystem::path& url,
                                 SorvikExportFormat format, std::optional<double> sampleRate,
                                 bool applyMastering, const ExportProgress& progress) {
    StagedProgress stages = applyMastering
                                ? StagedProgress(progress, {mixCost, masteringStagesCost, normalizationCost,
                                                            measurementCost, writeCost(format)})
                                : StagedProgress(progress, {mixCost, measurementCost, writeCost(format)});
    SorvikExportResult result;
    const StereoPCMBuffer buffer = render(project, sampleRate, applyMastering, &result.missingSourcePaths, stages);
    result.loudness = AudioDSPEngine::measureLoudness(buffer);
    // Measured before writing, so the progress ends as the file is complete.
    stages.endStage();
    writeBuffer(buffer, url, format, stages, OutputAccess::standard);
    result.outputURL = url;
    result.format = format;
    result.sampleRate = buffer.sampleRate;
    result.duration = buffer.duration();
    result.fileSizeBytes = fileSize(url);
    return result;
}

MidSideStemURLs exportMidSideStems(const SorvikProject& project, const std::filesystem::path& folder,
                                   std::optional<std::string> baseName, SorvikExportFormat format,
                                   const ExportProgress& progress, OutputAccess access) {
    StagedProgress stages(progress, {mixCost, splitCost, writeCost(format), writeCost(format)});
    const StereoPCMBuffer mix = render(project, std::nullopt, false, nullptr, stages);
    const auto stems = AudioDSPEngine::separateMidSideStems(mix);
    stages.endStage();
    const std::string base = sanitizedBaseName(baseName.value_or(project.name));
    const std::string extension(fileExtension(format));

    MidSideStemURLs urls;
    for (int attempt = 1;; ++attempt) {
        const std::string suffix = attempt == 1 ? "" : "_" + std::to_string(attempt);
        urls.vocalURL = folder / (base + "_Vocal_Center" + suffix + "." + extension);
        urls.instrumentalURL = folder / (base + "_Side_Instrumental" + suffix + "." + extension);
        std::error_code error;
        if (!std::filesystem::exists(urls.vocalURL, error) && !std::filesystem::exists(urls.instrumentalURL, error))
            break;
    }
    writeBuffer(stems.centerVocal, urls.vocalURL, format, stages, access);
    try {
        writeBuffer(stems.sideInstrumental, urls.instrumentalURL, format, stages, access);
    } catch (...) {
        // Half a pair is no stem export, and its name would push the next pair to "_2".
        std::error_code ignored;
        std::filesystem::remove(urls.vocalURL, ignored);
        throw;
    }
    return urls;
}

std::string sanitizedBaseName(const std::string& name) {
    std::string base = name;
    std::replace(base.begin(), base.end(), '/', '-');
    base = ZarnUnicodeText::trimmed(base);
    return base.empty() ? "Sorvik" : base;
}

} // namespace SorvikExportEngine
