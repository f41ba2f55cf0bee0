#include "SorvikCore/Engine/Render/SorvikExportEngine.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "Platform/Files/ZarnAtomicFile.hpp"
#include "Platform/Paths/ZarnPaths.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/DSP/FiniteSample.hpp"
#include "SorvikCore/Engine/DSP/LoudnessMeter.hpp"
#include "SorvikCore/Engine/Render/SorvikStereoFileEncoder.hpp"
#include "SorvikCore/Engine/DSP/StereoBlockPipeline.hpp"
#include "SorvikCore/Engine/DSP/StereoFileStream.hpp"
#include "SorvikCore/Engine/Render/TimelineMixdownStream.hpp"
#include "SorvikCore/Models/SorvikCheckedConversions.hpp"

namespace SorvikExportEngine {
namespace {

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
// the result, and writing (AAC encodes far slower than PCM is stored). A streamed pass costs
// what its slowest step costs, since its steps work side by side.
constexpr double mixCost = 1.0;
constexpr double masteringStagesCost = 2.0;
constexpr double normalizationCost = 0.7;
constexpr double streamedPassCost = 1.0;
// The normalisation's correcting pass is rare: it gets the last few hundredths.
constexpr double correctingPassCost = 0.1;

double writeCost(SorvikExportFormat format) { return aacBitrate(format) ? 20.0 : 1.0; }

// Frames the whole-buffer mastering takes per step between progress reports and stop checks.
constexpr std::size_t masteringBlockFrames = 1 << 16;
// Frames of a streamed block: small enough that a run of every step's blocks stays a few
// megabytes, large enough that handing blocks between threads costs nothing.
constexpr std::size_t streamBlockFrames = 1 << 14;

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
    TimelineMixdownStream stream(project, sampleRate);
    const auto length = static_cast<std::size_t>(stream.frameCount());
    std::vector<float> left;
    std::vector<float> right;
    try {
        left.assign(length, 0.0f);
        right.assign(length, 0.0f);
    } catch (const std::bad_alloc&) {
        throw SorvikExportError::writeFailed("The timeline is too long to render in memory.");
    }
    constexpr std::size_t blockFrames = 1 << 16;
    for (std::size_t done = 0; done < length;) {
        done += stream.render(left.data() + done, right.data() + done, std::min(blockFrames, length - done));
        progress.update(static_cast<double>(done) / static_cast<double>(length));
    }
    stream.render(nullptr, nullptr, 0); // the end: the sources' decoding is complete
    if (missingSourcePaths) *missingSourcePaths = stream.missingSourcePaths();
    progress.endStage();

    StereoPCMBuffer mix(std::move(left), std::move(right), stream.sampleRate());
    if (!applyMastering) return mix;
    // The mix is not needed after mastering, so the chain works on it in place.
    return master(std::move(mix), project.mastering, progress);
}

// Where a streamed pass takes its audio from: each call fills the next frames (0 at the end),
// and a further pass starts again from the first frame.
struct BlockSource {
    double sampleRate;        // the rate the audio is labelled with, as a buffer of it would be
    std::int64_t frameCount;  // for the progress; 0 when not known
    std::function<std::size_t(float* left, float* right, std::size_t count)> fill;
    std::function<void()> restart;
};

BlockSource timelineSource(TimelineMixdownStream& stream) {
    return {StereoPCMBuffer::flooredSampleRate(stream.sampleRate()), stream.frameCount(),
            [&stream](float* left, float* right, std::size_t count) { return stream.render(left, right, count); },
            [&stream] { stream.restart(); }};
}

// What the pass that makes the final audio does with it, beside measuring it.
struct StreamOutput {
    // Before each such pass: the normalisation's correction writes everything again.
    std::function<void()> begin;
    // Further steps of that pass, after the chain (an encoder of its own thread).
    std::function<void(StereoBlockPipeline& pipeline)> addSteps;
    // Each final block, in order, on the calling thread.
    std::function<void(const StereoBlockPipeline::Block& block)> write;
};

void runPass(StereoBlockPipeline& pipeline, BlockSource& source, StagedProgress& progress,
             const std::function<void(const StereoBlockPipeline::Block&)>& write) {
    const auto total = static_cast<double>(source.frameCount);
    double done = 0;
    pipeline.run(
        [&source](StereoBlockPipeline::Block& block) {
            block.frameCount = source.fill(block.left.data(), block.right.data(), block.left.size());
            return block.frameCount > 0;
        },
        [&](StereoBlockPipeline::Block& block) {
            progress.checkStop();
            if (write) write(block);
            done += static_cast<double>(block.frameCount);
            progress.update(total > 0 ? done / total : 0.0);
        });
    progress.endStage();
}

struct StreamMeasurements {
    std::optional<LoudnessMeasurement> input;  // the source as it came, when asked for
    LoudnessMeasurement output;
};

// A step of the normalisation's where no stage runs before it: the mix alone may leave a
// sample that is not finite (an overflow).
void zeroNonFinite(StereoBlockPipeline::Block& block) {
    for (std::size_t i = 0; i < block.frameCount; ++i) {
        block.left[i] = finiteOrZero(block.left[i]);
        block.right[i] = finiteOrZero(block.right[i]);
    }
}

// The mastering chain (or none) over a stream, as applyMasteringChain of the whole buffer makes
// it: the stages, their normalisation's gains and soft clip, or the limiter's soft clip. The
// normalisation's measurement is a pass of its own, and its correction, where it makes one, a
// pass more: each renders (or decodes) again instead of keeping the audio. Progress: one stage
// for the measuring pass (with normalisation), one for the final pass, one for the correction.
StreamMeasurements streamChain(BlockSource& source, const MasteringChainSettings* settings, bool measureInput,
                               const StreamOutput& output, StagedProgress& progress) {
    const double rate = source.sampleRate;
    StreamMeasurements measurements;
    std::vector<double> gains;
    std::optional<double> softClipCeiling;
    bool zeroesNonFinite = false; // in the final pass, where nothing else would
    bool passed = false;
    if (settings && settings->normalizeEnabled) {
        StereoBlockPipeline pipeline(streamBlockFrames);
        std::optional<LoudnessMeter> inputMeter;
        if (measureInput) inputMeter.emplace(rate);
        if (inputMeter) inputMeter->addTo(pipeline);
        AudioDSPEngine::MasteringStageStream stages(*settings, rate);
        stages.addTo(pipeline);
        // The stages never leave a sample that is not finite; the mix alone may (an overflow),
        // and the normalisation measures it without them.
        if (stages.isEmpty()) pipeline.add(zeroNonFinite, 2);
        LoudnessMeter processed(rate, false);
        processed.addTo(pipeline);
        float largest = 0.0f;
        pipeline.add([&largest](StereoBlockPipeline::Block& block) {
            largest = std::max({largest, LoudnessMeter::samplePeakOf(block.left.data(), block.frameCount),
                                LoudnessMeter::samplePeakOf(block.right.data(), block.frameCount)});
        });
        runPass(pipeline, source, progress, {});
        if (inputMeter) measurements.input = inputMeter->measurement();
        const double ceiling = AudioDSPEngine::normalizationCeilingDBTP(*settings);
        if (const auto gain = AudioDSPEngine::normalizationGainDB(settings->targetLUFS, processed.integratedLUFS())) {
            gains.push_back(*gain);
        } else if (AudioDSPEngine::normalizationClipsWithoutGain(largest, ceiling)) {
            softClipCeiling = ceiling;
        } else {
            // The audio passes as it came, only without the samples that are not finite.
            zeroesNonFinite = stages.isEmpty();
        }
        passed = true;
    } else if (settings && settings->limiterEnabled) {
        softClipCeiling = settings->limiterCeilingDB;
    }

    for (;;) {
        if (passed) source.restart();
        StereoBlockPipeline pipeline(streamBlockFrames);
        std::optional<LoudnessMeter> inputMeter;
        if (measureInput && !measurements.input) inputMeter.emplace(rate);
        if (inputMeter) inputMeter->addTo(pipeline);
        std::optional<AudioDSPEngine::MasteringStageStream> stages;
        if (settings) {
            stages.emplace(*settings, rate);
            stages->addTo(pipeline);
        }
        if (zeroesNonFinite) pipeline.add(zeroNonFinite, 2);
        if (!gains.empty() || softClipCeiling) {
            const double ceiling = settings && settings->normalizeEnabled
                                       ? AudioDSPEngine::normalizationCeilingDBTP(*settings)
                                       : softClipCeiling.value_or(0.0);
            pipeline.add([gains, ceiling, softClipCeiling](StereoBlockPipeline::Block& block) {
                for (const double gain : gains)
                    AudioDSPEngine::applyGainAndSoftClip(block.left.data(), block.right.data(), block.frameCount, gain,
                                                         ceiling);
                if (softClipCeiling)
                    AudioDSPEngine::applyGainAndSoftClip(block.left.data(), block.right.data(), block.frameCount, 0.0,
                                                         *softClipCeiling);
            }, 2);
        }
        LoudnessMeter meter(rate);
        meter.addTo(pipeline);
        if (output.addSteps) output.addSteps(pipeline);
        if (output.begin) output.begin();
        runPass(pipeline, source, progress, output.write);
        passed = true;
        if (inputMeter) measurements.input = inputMeter->measurement();
        // The chain measures again after its first gain and may correct once more.
        if (gains.size() == 1) {
            if (const auto second = AudioDSPEngine::normalizationGainDB(settings->targetLUFS, meter.integratedLUFS())) {
                gains.push_back(*second);
                continue;
            }
        }
        measurements.output = meter.measurement();
        return measurements;
    }
}

// The stages of streamChain: the final pass costs what writing costs where that is slower.
StagedProgress streamedProgress(const ExportProgress& progress, const MasteringChainSettings* settings,
                                double finalPassCost = streamedPassCost) {
    if (settings && settings->normalizeEnabled)
        return StagedProgress(progress, {streamedPassCost, finalPassCost, correctingPassCost * finalPassCost});
    return StagedProgress(progress, {finalPassCost});
}

} // namespace

void writeStereoBuffer(const StereoPCMBuffer& buffer, const std::filesystem::path& url, SorvikExportFormat format,
                       OutputAccess access) {
    StagedProgress progress({}, {writeCost(format)});
    writeBuffer(buffer, url, format, progress, access);
}

LoudnessMeasurement measureTimeline(const SorvikProject& project, std::optional<double> sampleRate,
                                    bool applyMastering, std::vector<std::string>* missingSourcePaths,
                                    const ExportProgress& progress, double keptSourcesBytes) {
    SorvikCheckedConversions::checkRenderable(project, sampleRate, applyMastering);
    const MasteringChainSettings* settings = applyMastering ? &project.mastering : nullptr;
    StagedProgress stages = streamedProgress(progress, settings);
    stages.checkStop();
    TimelineMixdownStream stream(project, sampleRate, keptSourcesBytes);
    if (missingSourcePaths) *missingSourcePaths = stream.missingSourcePaths();
    BlockSource source = timelineSource(stream);
    const LoudnessMeasurement measurement = streamChain(source, settings, false, {}, stages).output;
    stages.endStage();
    return measurement;
}

FileMasteringResult masterFile(const std::filesystem::path& input, const std::filesystem::path& url,
                               SorvikExportFormat format, const MasteringChainSettings& settings) {
    std::optional<StereoFileStream> decoding(std::in_place, input, std::nullopt);
    BlockSource source{decoding->sampleRate(), 0,
                       [&decoding](float* left, float* right, std::size_t count) {
                           const std::size_t frames = decoding->read(left, right, count);
                           // At the end: the file must have decoded whole.
                           if (frames == 0) decoding->finish();
                           return frames;
                       },
                       [&] { decoding.emplace(input, std::nullopt); }};
    FileMasteringResult result;
    result.sampleRate = source.sampleRate;

    if (!url.parent_path().empty()) ZarnPaths::ensureDirectory(url.parent_path());
    const auto encoderSetting = encoderSettings(format);
    StagedProgress progress({}, {1.0, 1.0, 1.0});
    ZarnAtomicFile::replace(url, [&](const std::filesystem::path& temporary) {
        std::optional<SorvikStereoFileEncoder::Stream> encoder;
        const StreamOutput output{
            [&] {
                encoder.reset();
                encoder.emplace(temporary, encoderSetting, result.sampleRate);
            },
            {},
            [&](const StereoBlockPipeline::Block& block) {
                encoder->write(block.left.data(), block.right.data(), block.frameCount);
            }};
        const StreamMeasurements measurements = streamChain(source, &settings, true, output, progress);
        encoder->finish();
        result.input = *measurements.input;
        result.output = measurements.output;
    });
    return result;
}

SorvikExportResult exportProject(const SorvikProject& project, const std::filesystem::path& url,
                                 SorvikExportFormat format, std::optional<double> sampleRate,
                                 bool applyMastering, const ExportProgress& progress) {
    SorvikCheckedConversions::checkRenderable(project, sampleRate, applyMastering);
    const MasteringChainSettings* settings = applyMastering ? &project.mastering : nullptr;
    StagedProgress stages = streamedProgress(progress, settings, std::max(streamedPassCost, writeCost(format)));
    stages.checkStop();
    TimelineMixdownStream stream(project, sampleRate);
    BlockSource source = timelineSource(stream);

    SorvikExportResult result;
    result.missingSourcePaths = stream.missingSourcePaths();
    if (!url.parent_path().empty()) ZarnPaths::ensureDirectory(url.parent_path());
    const auto encoderSetting = encoderSettings(format);
    ZarnAtomicFile::replace(url, [&](const std::filesystem::path& temporary) {
        std::optional<SorvikStereoFileEncoder::Stream> encoder;
        const StreamOutput output{
            [&] {
                encoder.reset();
                encoder.emplace(temporary, encoderSetting, source.sampleRate,
                                static_cast<std::uint64_t>(stream.frameCount()));
            },
            {},
            [&](const StereoBlockPipeline::Block& block) {
                encoder->write(block.left.data(), block.right.data(), block.frameCount);
            }};
        result.loudness = streamChain(source, settings, false, output, stages).output;
        encoder->finish();
    });
    stages.endStage();
    result.outputURL = url;
    result.format = format;
    result.sampleRate = source.sampleRate;
    result.duration = static_cast<double>(stream.frameCount()) / source.sampleRate;
    result.fileSizeBytes = fileSize(url);
    return result;
}

MidSideStemURLs exportMidSideStems(const SorvikProject& project, const std::filesystem::path& folder,
                                   std::optional<std::string> baseName, SorvikExportFormat format,
                                   const ExportProgress& progress, OutputAccess access) {
    SorvikCheckedConversions::checkRenderable(project, std::nullopt, false);
    StagedProgress stages(progress, {1.0});
    stages.checkStop();
    TimelineMixdownStream stream(project, std::nullopt);
    BlockSource source = timelineSource(stream);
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
    const bool ownerOnly = access == OutputAccess::ownerOnly;
    if (!folder.empty()) ZarnPaths::ensureDirectory(folder, ownerOnly ? ZarnPaths::privateDirectoryMode : 0755);
    const std::optional<mode_t> fileMode =
        ownerOnly ? std::optional<mode_t>(ZarnPaths::privateFileMode) : std::nullopt;
    const auto encoderSetting = encoderSettings(format);
    const auto frameCount = static_cast<std::uint64_t>(stream.frameCount());
    // Both stems in one pass, each written by a thread of its own.
    std::vector<float> mid, side, negatedSide;
    try {
        ZarnAtomicFile::replace(urls.vocalURL, [&](const std::filesystem::path& vocalTemporary) {
            ZarnAtomicFile::replace(urls.instrumentalURL, [&](const std::filesystem::path& sideTemporary) {
                SorvikStereoFileEncoder::Stream vocal(vocalTemporary, encoderSetting, source.sampleRate, frameCount);
                SorvikStereoFileEncoder::Stream instrumental(sideTemporary, encoderSetting, source.sampleRate,
                                                             frameCount);
                const StreamOutput output{
                    {},
                    [&](StereoBlockPipeline& pipeline) {
                        pipeline.add([&](StereoBlockPipeline::Block& block) {
                            AudioDSPEngine::midOf(block.left.data(), block.right.data(), block.frameCount, mid);
                            vocal.write(mid.data(), mid.data(), block.frameCount);
                        });
                    },
                    [&](const StereoBlockPipeline::Block& block) {
                        AudioDSPEngine::sideOf(block.left.data(), block.right.data(), block.frameCount, side,
                                               negatedSide);
                        instrumental.write(side.data(), negatedSide.data(), block.frameCount);
                    }};
                streamChain(source, nullptr, false, output, stages);
                vocal.finish();
                instrumental.finish();
            }, fileMode);
        }, fileMode);
    } catch (...) {
        // Half a pair is no stem export, and its name would push the next pair to "_2".
        std::error_code ignored;
        std::filesystem::remove(urls.instrumentalURL, ignored);
        throw;
    }
    stages.endStage();
    return urls;
}

std::string sanitizedBaseName(const std::string& name) {
    std::string base = name;
    std::replace(base.begin(), base.end(), '/', '-');
    base = ZarnUnicodeText::trimmed(base);
    return base.empty() ? "Sorvik" : base;
}

} // namespace SorvikExportEngine
