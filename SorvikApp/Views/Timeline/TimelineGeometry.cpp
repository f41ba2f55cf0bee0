/*
 * Maps between timeline seconds and canvas points, and turns waveform bins into drawable columns.
 * Positions come from seconds times points per second, and vertical places from the ruler height
 * plus lanes of track height and a 1-point separator. Hit testing runs the same sums backwards, so
 * a change to one direction has to be made in the other. The geometry functions keep no state; the
 * column builder refills its two vectors on each call.
 */
#include "SorvikApp/Views/Timeline/TimelineGeometry.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/Format/ZarnNumberFormat.hpp"

double TimelineGeometry::contentHeight(double offeredHeight, std::size_t trackCount) const noexcept {
    // A project without tracks still gets room for one lane: 28 + 93 = 121 points with the default
    // sizes, against 307 for three tracks.
    const double lanes = rulerHeight + (trackHeight + 1) * double(std::max<std::size_t>(trackCount, 1));
    return std::max(offeredHeight, lanes);
}

double TimelineGeometry::contentWidth(double offeredWidth, double totalDuration, double pixelsPerSecond) const noexcept {
    // The offered width includes the track headers and a 1-point line, so 1000 offered leaves 787
    // for the canvas.
    const double fill = std::max(offeredWidth - trackHeaderWidth - 1, minimumContentWidth);
    // Four spare seconds follow the last audio, and at least 12 seconds are shown: 60 s at 40
    // points per second gives 64 * 40 = 2560.
    return std::max(fill, std::max(totalDuration + 4, 12.0) * pixelsPerSecond);
}

QRectF TimelineGeometry::clipRect(const AudioClip& clip, double laneTop, double pixelsPerSecond) const noexcept {
    return QRectF(pixelsPerSecond * clip.timelineStart, laneTop + clipInset,
                  std::max(pixelsPerSecond * clip.duration, minimumClipWidth), trackHeight - 2 * clipInset);
}

QRectF TimelineGeometry::titleBar(const QRectF& clipRect) noexcept {
    return QRectF(clipRect.x(), clipRect.y(), clipRect.width(), titleBarHeight);
}

QRectF TimelineGeometry::waveformArea(const QRectF& clipRect) noexcept {
    return QRectF(clipRect.x(), clipRect.y() + titleBarHeight, clipRect.width(), clipRect.height() - titleBarHeight);
}

std::optional<std::size_t> TimelineGeometry::laneAt(double y, std::size_t trackCount) const noexcept {
    if (!(y >= rulerHeight)) return std::nullopt;
    // The separator belongs to the lane above it: with default sizes y = 120.5 is still lane 0 and
    // y = 121 is lane 1.
    const double lane = std::floor((y - rulerHeight) / (trackHeight + 1));
    if (!(lane < double(trackCount))) return std::nullopt;
    return std::size_t(lane);
}

double TimelineGeometry::rulerStep(double pixelsPerSecond) noexcept {
    if (pixelsPerSecond >= 180) return 0.5;
    if (pixelsPerSecond >= 80) return 1;
    if (pixelsPerSecond >= 40) return 2;
    return 5;
}

std::vector<double> TimelineGeometry::rulerTicks(double pixelsPerSecond, double canvasWidth, double fromX, double toX) {
    std::vector<double> ticks;
    if (!(pixelsPerSecond > 0)) return ticks;
    const double lastTime = canvasWidth / pixelsPerSecond;
    if (!(lastTime >= 0)) return ticks;
    const double step = rulerStep(pixelsPerSecond);
    // Multiples of the step are exact for every step, so they equal the repeated sums.
    const double firstIndex = std::max(0.0, std::ceil(fromX / (pixelsPerSecond * step)));
    for (double index = firstIndex;; index += 1) {
        // At 80 points per second the step is 1 s, so a fromX of 200 gives ceil(2.5) and the first
        // tick is 3 s, at x = 240.
        const double time = index * step;
        if (time > lastTime || pixelsPerSecond * time > toX) break;
        ticks.push_back(time);
    }
    return ticks;
}

double TimelineGeometry::timeAt(double x, double pixelsPerSecond) noexcept {
    const double time = x / pixelsPerSecond;
    return time >= 0 ? time : 0;
}

const AudioClip* TimelineGeometry::clipAtTime(const AudioTrack& track, double time) noexcept {
    for (const AudioClip& clip : track.clips) {
        // Where one clip ends at 5 s and the next starts there, t = 5 returns whichever is listed
        // first.
        if (clip.timelineStart <= time && time <= clip.timelineStart + clip.duration) return &clip;
    }
    return nullptr;
}

std::string TimelineGeometry::clipTitle(const AudioClip& clip) {
    if (!(std::abs(clip.gainDB) >= 0.1)) return clip.name;
    return clip.name + ZarnNumberFormat::cFormat(" (%+.1fdB)", clip.gainDB);
}

float TimelineWaveformColumns::displayGain(const AudioClip& clip) noexcept {
    const float gain = float(clip.linearGain());
    // The negated test also sends a gain that is not a number to the lower limit.
    if (!(gain >= 0.05f)) return 0.05f;
    return std::min(gain, 2.2f);
}

void TimelineWaveformColumns::build(const WaveformPyramid& pyramid, const WaveformPyramidLevel& level,
                                    const AudioClip& clip, const QRectF& area, double visibleFromX,
                                    double visibleToX) {
    peaks.clear();
    rms.clear();
    if (level.bins.empty() || level.samplesPerBin <= 0) return;
    const auto last = std::int64_t(level.bins.size()) - 1;
    const float gain = displayGain(clip);
    const double amplitude = area.height() * 0.44;
    const double mid = area.center().y();
    const double binsPerSecond = pyramid.sampleRate() / double(level.samplesPerBin);
    const double first = clip.sourceStart * binsPerSecond;
    // At least one bin is spanned, so a clip of zero length still yields a column.
    const double span = std::max((clip.sourceStart + clip.duration) * binsPerSecond - first, 1.0);
    const double width = std::isfinite(area.width()) ? area.width() : 1.0;
    const std::int64_t columns = std::max<std::int64_t>(std::int64_t(width), 1);
    if (!std::isfinite(first) || !std::isfinite(span)) return;

    // Only the columns on screen; a column's bins depend on its index alone.
    const auto firstColumn =
        std::clamp<std::int64_t>(std::int64_t(std::floor(visibleFromX - area.x())) - 1, 0, columns);
    const auto endColumn =
        std::clamp<std::int64_t>(std::int64_t(std::ceil(visibleToX - area.x())) + 1, firstColumn, columns);
    const auto binIndex = [&](std::int64_t column) {
        const double position = first + span * double(column) / double(columns);
        // Clamped while still a double, because converting an out-of-range double to an integer is
        // undefined.
        return std::int64_t(std::clamp(position, -1.0, double(last)));
    };
    for (std::int64_t column = firstColumn; column < endColumn; ++column) {
        const std::int64_t lo = std::max<std::int64_t>(std::min(binIndex(column), last), 0);
        // The end bin is included, so neighbours share it: 300 bins over 100 columns give column
        // 10 bins 30 to 33 and column 11 bins 33 to 36. When zoomed in past one bin per column, hi
        // equals lo or the next bin, and no column is left without data.
        const std::int64_t hi = std::max(std::min(binIndex(column + 1), last), lo);
        float low = 0, high = 0, power = 0;
        for (std::int64_t bin = lo; bin <= hi; ++bin) {
            const WaveformPeakBin& peak = level.bins[std::size_t(bin)];
            low = std::min(low, peak.min);
            high = std::max(high, peak.max);
            power = std::max(power, peak.rms);
        }
        const double x = area.x() + double(column) + 0.5;
        const double top = mid - amplitude * std::min(double(gain * std::abs(high)), 1.0);
        const double bottom = mid + amplitude * std::min(double(gain * std::abs(low)), 1.0);
        // Silence still draws a line one point tall.
        peaks.emplace_back(x, top, x, std::max(bottom, top + 1));
        const double extent = amplitude * std::min(double(gain * power), 1.0);
        rms.emplace_back(x, mid - extent, x, mid + std::max(extent, 0.5));
    }
}
