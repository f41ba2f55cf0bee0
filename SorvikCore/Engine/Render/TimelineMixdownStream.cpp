#include "SorvikCore/Engine/Render/TimelineMixdownStream.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <limits>
#include <map>
#include <set>
#include <system_error>

#include "Platform/Paths/ZarnPaths.hpp"
#include "SorvikCore/Engine/DSP/AudioDSPEngine.hpp"
#include "SorvikCore/Engine/Render/SorvikExportError.hpp"
#include "SorvikCore/Engine/Editing/SorvikTimelineEngine.hpp"
#include "SorvikCore/Engine/DSP/StereoFileStream.hpp"
#include "SorvikCore/Models/SorvikCheckedConversions.hpp"

namespace {

// 32-bit pi as the fades are defined with it.
constexpr float fadePi = 3.1415925f;
// A streamed source starts decoding this long before its first clip.
constexpr double prefetchSeconds = 1.0;
constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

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

// Adds frames [begin, end) of a clip that mixes `count` frames in all into the mix, with the clip's
// gain and raised-cosine fades. `left`, `right` and the source pointers are at frame `begin`.
// Where the count is not known yet, any count from end + fadeOutFrames on gives these frames.
void mixClipFrames(const float* sourceLeft, const float* sourceRight, float* left, float* right, std::int64_t begin,
                   std::int64_t end, std::int64_t count, float clipGain, PanGains pan, std::int64_t fadeInFrames,
                   std::int64_t fadeOutFrames) {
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
    auto mixEnveloped = [&](std::int64_t from, std::int64_t to) {
        for (std::int64_t j = from; j < to; ++j) {
            const float shaped = envelopeAt(j) * clipGain;
            left[j - begin] += (shaped * pan.left) * sourceLeft[j - begin];
            right[j - begin] += (shaped * pan.right) * sourceRight[j - begin];
        }
    };

    // Frames outside both fades take the plain gain, in a loop the compiler vectorises.
    const std::int64_t plainBegin = std::clamp(fadeInEnd, begin, end);
    const std::int64_t plainEnd = std::clamp(std::max(fadeOutStart, fadeInEnd), plainBegin, end);
    mixEnveloped(begin, plainBegin);
    const float plainLeft = (1.0f * clipGain) * pan.left;
    const float plainRight = (1.0f * clipGain) * pan.right;
    for (std::int64_t j = plainBegin; j < plainEnd; ++j) {
        left[j - begin] += plainLeft * sourceLeft[j - begin];
        right[j - begin] += plainRight * sourceRight[j - begin];
    }
    mixEnveloped(plainEnd, end);
}

struct PlacedClip {
    std::size_t track;  // the order of the additions into a frame: track, then clip
    std::size_t order;
    std::size_t source;
    std::int64_t destination;
    std::int64_t sourceOffset;
    std::int64_t nominalFrames; // what the clip mixes unless its source ends first
    std::int64_t fadeInFrames;
    std::int64_t fadeOutFrames;
    float gain;
    PanGains pan;
    std::size_t lane = none;    // streamed sources: the decoding it reads
};

struct Source {
    std::string path;
    std::size_t clipCount = 0;
    bool held = false;
    StereoPCMBuffer whole;
};

// One decoding of a streamed source and the clips that read it, in time order: each starts at
// or after the point in time and in the file where the one before it ends. One decoding of each
// source goes on to the file's end after its clips, `finisher` (the one done first); the others
// stop after theirs.
struct Lane {
    std::size_t source;
    std::vector<std::size_t> clips;
    std::int64_t timelineEnd;
    std::int64_t sourceEnd;
    std::size_t finisher = none;
};

} // namespace

struct TimelineMixdownStream::Plan {
    double rate = 0;
    std::int64_t length = 0;
    std::vector<std::string> missing;
    std::vector<PlacedClip> clips; // in the order they start (then track, then clip order)
    std::vector<Source> sources;
    std::vector<Lane> lanes;       // in the order their first clips start
    bool heldLoaded = false;
};

namespace {

// A clip being mixed. Streamed, it holds the frames it has read ahead of what it mixed: those of
// this block and as many again as its fade-out is long, since whether a frame lies in the fade-out
// depends on where the source ends.
struct ActiveClip {
    std::size_t clip = 0;
    std::int64_t mixed = 0;
    std::optional<std::int64_t> count;
    bool started = false;
    std::vector<float> left, right;
    std::size_t head = 0; // buffered: left[head...] is the clip's frame `mixed`

    std::size_t buffered() const { return left.size() - head; }
    void consume(std::size_t frames) {
        head += frames;
        if (head == left.size() || head > (1u << 16)) {
            left.erase(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(head));
            right.erase(right.begin(), right.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
    }
};

struct LaneState {
    std::unique_ptr<StereoFileStream> reader;
    std::size_t clipsDone = 0;
};

} // namespace

struct TimelineMixdownStream::Pass {
    std::int64_t position = 0;
    std::size_t nextClip = 0;
    std::size_t nextLane = 0;
    std::vector<ActiveClip> active; // in the order the clips start
    std::vector<LaneState> lanes;
    bool finished = false;
};

TimelineMixdownStream::TimelineMixdownStream(const SorvikProject& project, std::optional<double> sampleRate,
                                             double keptSourcesBytes)
    : plan_(std::make_unique<Plan>()) {
    SorvikCheckedConversions::checkRenderable(project, sampleRate, false);
    Plan& plan = *plan_;
    plan.rate = SorvikCheckedConversions::checkedSampleRate(sampleRate.value_or(project.sampleRate));
    const std::vector<AudioTrack> tracks = SorvikTimelineEngine::audibleTracks(project);

    double end = 0;
    for (const auto& track : tracks)
        for (const auto& clip : track.clips) end = std::max(end, clip.timelineStart + clip.duration);
    const double lengthFrames = std::ceil(plan.rate * end);
    if (!(lengthFrames >= 1)) throw SorvikExportError::emptyProject();
    plan.length = static_cast<std::int64_t>(lengthFrames);

    std::map<std::string, std::size_t> sourceIndex;
    std::set<std::string> missing;
    for (std::size_t trackIndex = 0; trackIndex < tracks.size(); ++trackIndex) {
        const AudioTrack& track = tracks[trackIndex];
        const PanGains pan = panGains(track.volume, track.pan);
        for (std::size_t order = 0; order < track.clips.size(); ++order) {
            const AudioClip& clip = track.clips[order];
            auto found = sourceIndex.find(clip.sourcePath);
            if (found == sourceIndex.end()) {
                if (clip.sourcePath.empty() || !ZarnPaths::existsOnDisk(clip.sourcePath)) {
                    if (missing.insert(clip.sourcePath).second) plan.missing.push_back(clip.sourcePath);
                    continue;
                }
                found = sourceIndex.emplace(clip.sourcePath, plan.sources.size()).first;
                plan.sources.emplace_back().path = clip.sourcePath;
            }
            const std::int64_t destination = roundedFrames(clip.timelineStart, plan.rate);
            const std::int64_t room = plan.length - destination;
            const std::int64_t nominal = std::min(room, roundedFrames(clip.duration, plan.rate));
            // The source is decoded all the same, as the whole render decodes it.
            ++plan.sources[found->second].clipCount;
            if (room < 0 || nominal <= 0) continue;
            plan.clips.push_back(PlacedClip{trackIndex, order, found->second, destination,
                                            roundedFrames(clip.sourceStart, plan.rate), nominal,
                                            roundedFrames(clip.fadeIn, plan.rate), roundedFrames(clip.fadeOut, plan.rate),
                                            static_cast<float>(std::pow(10.0, clip.gainDB / 20.0)), pan});
        }
    }
    std::stable_sort(plan.clips.begin(), plan.clips.end(), [](const PlacedClip& a, const PlacedClip& b) {
        return a.destination < b.destination;
    });

    // Sources several clips read are kept whole while they fit, so no clip waits for a decoding
    // to skip to it.
    double heldBytes = 0;
    for (Source& source : plan.sources) {
        if (source.clipCount < 2) continue;
        double bytes = 0;
        try {
            bytes = AudioDSPEngine::inspectAudioFile(source.path).duration * plan.rate * 2 * sizeof(float);
        } catch (const std::exception&) {
            continue; // streamed, where the decoding says what is wrong
        }
        if (!(bytes > 0) || heldBytes + bytes > keptSourcesBytes) continue;
        source.held = true;
        heldBytes += bytes;
    }

    // Streamed clips share a decoding where one starts after the other ends, in time and in the
    // file; the one that skips least takes it.
    std::vector<bool> used(plan.sources.size(), false);
    for (std::size_t index = 0; index < plan.clips.size(); ++index) {
        PlacedClip& clip = plan.clips[index];
        used[clip.source] = true;
        if (plan.sources[clip.source].held) continue;
        std::size_t best = none;
        for (std::size_t lane = 0; lane < plan.lanes.size(); ++lane) {
            const Lane& candidate = plan.lanes[lane];
            if (candidate.source != clip.source || candidate.timelineEnd > clip.destination ||
                candidate.sourceEnd > clip.sourceOffset)
                continue;
            if (best == none || candidate.sourceEnd > plan.lanes[best].sourceEnd) best = lane;
        }
        if (best == none) {
            best = plan.lanes.size();
            plan.lanes.push_back(Lane{clip.source, {}, 0, 0});
        }
        Lane& lane = plan.lanes[best];
        lane.clips.push_back(index);
        lane.timelineEnd = clip.destination + clip.nominalFrames;
        lane.sourceEnd = clip.sourceOffset + clip.nominalFrames;
        clip.lane = best;
    }
    // A source whose clips all lie beyond the timeline is still decoded once, as a whole render does.
    for (std::size_t source = 0; source < plan.sources.size(); ++source)
        if (!used[source] && !plan.sources[source].held) plan.lanes.push_back(Lane{source, {}, 0, 0});
    std::vector<std::size_t> finishers(plan.sources.size(), none);
    for (std::size_t lane = 0; lane < plan.lanes.size(); ++lane) {
        std::size_t& finisher = finishers[plan.lanes[lane].source];
        if (finisher == none || plan.lanes[lane].timelineEnd < plan.lanes[finisher].timelineEnd) finisher = lane;
    }
    for (Lane& lane : plan.lanes) lane.finisher = finishers[lane.source];

    restart();
}

TimelineMixdownStream::~TimelineMixdownStream() = default;

std::int64_t TimelineMixdownStream::frameCount() const noexcept { return plan_->length; }
double TimelineMixdownStream::sampleRate() const noexcept { return plan_->rate; }
const std::vector<std::string>& TimelineMixdownStream::missingSourcePaths() const noexcept { return plan_->missing; }
std::int64_t TimelineMixdownStream::position() const noexcept { return pass_->position; }

void TimelineMixdownStream::restart() {
    pass_ = std::make_unique<Pass>();
    pass_->lanes.resize(plan_->lanes.size());
}

std::size_t TimelineMixdownStream::render(float* left, float* right, std::size_t count) {
    Plan& plan = *plan_;
    Pass& pass = *pass_;
    const auto openLane = [&](std::size_t lane) {
        LaneState& state = pass.lanes[lane];
        if (state.reader) return;
        // The decoding keeps only what the lane's clips read.
        const Lane& planned = plan.lanes[lane];
        StereoFileStream::Reading reading{{}, planned.finisher == lane};
        for (const std::size_t index : planned.clips) {
            const PlacedClip& clip = plan.clips[index];
            const auto begin = static_cast<std::size_t>(clip.sourceOffset);
            const auto end = static_cast<std::size_t>(clip.sourceOffset + clip.nominalFrames);
            if (!reading.spans.empty() && reading.spans.back().end == begin)
                reading.spans.back().end = end;
            else
                reading.spans.push_back({begin, end});
        }
        state.reader = std::make_unique<StereoFileStream>(plan.sources[planned.source].path, plan.rate, std::move(reading));
        if (planned.clips.empty()) state.reader->discardRest();
    };
    const auto finish = [&] {
        if (pass.finished) return;
        pass.finished = true;
        // A source fails where its first decoding stands, whichever of them read it to the end.
        for (std::size_t lane = 0; lane < plan.lanes.size(); ++lane) {
            openLane(lane);
            pass.lanes[lane].reader->finish();
            openLane(plan.lanes[lane].finisher);
            pass.lanes[plan.lanes[lane].finisher].reader->finish();
        }
    };
    if (pass.position >= plan.length) {
        finish();
        return 0;
    }

    if (!plan.heldLoaded) {
        // Decoded side by side; the first failure in the order of use is the render's.
        std::vector<std::pair<Source*, std::future<StereoPCMBuffer>>> loads;
        for (Source& source : plan.sources)
            if (source.held)
                loads.emplace_back(&source, std::async(std::launch::async, [path = source.path, rate = plan.rate] {
                                       return AudioDSPEngine::loadStereoBuffer(path, rate);
                                   }));
        for (auto& [source, load] : loads) source->whole = load.get();
        plan.heldLoaded = true;
    }

    const auto frames = static_cast<std::int64_t>(std::min<std::uint64_t>(count, plan.length - pass.position));
    const std::int64_t blockStart = pass.position;
    const std::int64_t blockEnd = blockStart + frames;
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);

    const auto prefetch = static_cast<std::int64_t>(plan.rate * prefetchSeconds);
    while (pass.nextLane < plan.lanes.size() &&
           (plan.lanes[pass.nextLane].clips.empty() ||
            plan.clips[plan.lanes[pass.nextLane].clips.front()].destination < blockEnd + prefetch))
        openLane(pass.nextLane++);
    while (pass.nextClip < plan.clips.size() && plan.clips[pass.nextClip].destination < blockEnd) {
        ActiveClip active;
        active.clip = pass.nextClip++;
        const PlacedClip& clip = plan.clips[active.clip];
        if (const Source& source = plan.sources[clip.source]; source.held) {
            const auto sourceFrames = static_cast<std::int64_t>(source.whole.frameCount());
            active.count = std::min(clip.nominalFrames, std::max<std::int64_t>(sourceFrames - clip.sourceOffset, 0));
        } else {
            openLane(clip.lane);
        }
        pass.active.push_back(std::move(active));
    }

    // Reading, in the order the clips start: a clip that hands its decoding on has read its last
    // frames before the next one skips to its own.
    for (ActiveClip& active : pass.active) {
        const PlacedClip& clip = plan.clips[active.clip];
        if (active.count) continue;
        StereoFileStream& reader = *pass.lanes[clip.lane].reader;
        if (!active.started) {
            active.started = true;
            const auto gap = static_cast<std::size_t>(clip.sourceOffset - static_cast<std::int64_t>(reader.position()));
            if (reader.skip(gap) < gap) active.count = 0;
        }
        const std::int64_t needed = std::min(blockEnd - clip.destination, clip.nominalFrames) - active.mixed;
        const std::int64_t wanted = std::min(needed + clip.fadeOutFrames, clip.nominalFrames - active.mixed);
        while (!active.count && static_cast<std::int64_t>(active.buffered()) < wanted) {
            const std::size_t have = active.left.size();
            const auto more = static_cast<std::size_t>(wanted) - active.buffered();
            active.left.resize(have + more);
            active.right.resize(have + more);
            const std::size_t got = reader.read(active.left.data() + have, active.right.data() + have, more);
            active.left.resize(have + got);
            active.right.resize(have + got);
            if (got < more) active.count = active.mixed + static_cast<std::int64_t>(active.buffered());
        }
        if (!active.count && active.mixed + static_cast<std::int64_t>(active.buffered()) >= clip.nominalFrames)
            active.count = clip.nominalFrames;
    }

    // Mixing, track by track and clip by clip, as the whole render adds them.
    std::vector<ActiveClip*> mixingOrder;
    for (ActiveClip& active : pass.active) mixingOrder.push_back(&active);
    std::sort(mixingOrder.begin(), mixingOrder.end(), [&](const ActiveClip* a, const ActiveClip* b) {
        const PlacedClip& first = plan.clips[a->clip];
        const PlacedClip& second = plan.clips[b->clip];
        return first.track != second.track ? first.track < second.track : first.order < second.order;
    });
    for (ActiveClip* active : mixingOrder) {
        const PlacedClip& clip = plan.clips[active->clip];
        const std::int64_t begin = active->mixed;
        std::int64_t end = std::min(blockEnd - clip.destination, clip.nominalFrames);
        if (active->count) end = std::min(end, *active->count);
        if (end <= begin) continue;
        const Source& source = plan.sources[clip.source];
        const float* sourceLeft;
        const float* sourceRight;
        if (source.held) {
            sourceLeft = source.whole.left.data() + clip.sourceOffset + begin;
            sourceRight = source.whole.right.data() + clip.sourceOffset + begin;
        } else {
            sourceLeft = active->left.data() + active->head;
            sourceRight = active->right.data() + active->head;
        }
        const std::int64_t mixOffset = clip.destination + begin - blockStart;
        mixClipFrames(sourceLeft, sourceRight, left + mixOffset, right + mixOffset, begin, end,
                      active->count.value_or(end + clip.fadeOutFrames), clip.gain, clip.pan, clip.fadeInFrames,
                      clip.fadeOutFrames);
        active->mixed = end;
        if (!source.held) active->consume(static_cast<std::size_t>(end - begin));
    }

    // Clips mixed to their end leave; a decoding whose last clip is done runs on to the file's end.
    std::erase_if(pass.active, [&](const ActiveClip& active) {
        if (!active.count || active.mixed < *active.count) return false;
        const PlacedClip& clip = plan.clips[active.clip];
        if (clip.lane != none) {
            LaneState& lane = pass.lanes[clip.lane];
            if (++lane.clipsDone == plan.lanes[clip.lane].clips.size()) lane.reader->discardRest();
        }
        return true;
    });

    pass.position = blockEnd;
    if (pass.position >= plan.length) finish();
    return static_cast<std::size_t>(frames);
}
