#pragma once

#include <QLineF>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SorvikCore/Models/AudioClip.hpp"
#include "SorvikCore/Models/AudioTrack.hpp"
#include "SorvikCore/Models/WaveformPyramid.hpp"
#include "ZarnKit/Design/ZarnColor.hpp"

// Where things lie on the studio timeline at a zoom, and what a point of it means. Canvas
// coordinates: x = 0 is timeline time 0, y = 0 the top of the ruler, whatever the scroll.
// Pure functions: the canvas paints with them and the tests check them without painting.
struct TimelineGeometry {
    double rulerHeight = 28;
    double trackHeight = 92;
    double trackHeaderWidth = 212;

    static constexpr double minimumClipWidth = 14;
    static constexpr double titleBarHeight = 18;
    static constexpr double clipInset = 5;
    static constexpr double clipCornerRadius = 7;
    static constexpr double minimumContentWidth = 460;

    // The lane's top; each lane has a 1-point separator under it.
    double laneTop(std::size_t index) const noexcept { return rulerHeight + (trackHeight + 1) * double(index); }
    // Offered W x H, the canvas's own size.
    double contentHeight(double offeredHeight, std::size_t trackCount) const noexcept;
    double contentWidth(double offeredWidth, double totalDuration, double pixelsPerSecond) const noexcept;

    QRectF clipRect(const AudioClip& clip, double laneTop, double pixelsPerSecond) const noexcept;
    static QRectF titleBar(const QRectF& clipRect) noexcept;
    static QRectF waveformArea(const QRectF& clipRect) noexcept;

    // The lane under y, none on the ruler and below the last lane.
    std::optional<std::size_t> laneAt(double y, std::size_t trackCount) const noexcept;

    // Seconds between ruler ticks at a zoom.
    static double rulerStep(double pixelsPerSecond) noexcept;
    // The tick times from `fromX` to `toX` (canvas points) of the ticks 0, step, 2 step ... that
    // lie at or before `canvasWidth` / pps.
    static std::vector<double> rulerTicks(double pixelsPerSecond, double canvasWidth, double fromX, double toX);

    // The time under x: negative or not a number gives 0.
    static double timeAt(double x, double pixelsPerSecond) noexcept;
    // The first clip (in the track's order) whose span holds t, both ends included.
    static const AudioClip* clipAtTime(const AudioTrack& track, double time) noexcept;

    // The clip's name, with its gain as " (+3.0dB)" when that is at least 0.1 dB away from 0.
    static std::string clipTitle(const AudioClip& clip);

    static ZarnColor trackColor(std::uint32_t hex) noexcept { return ZarnColor::fromHex(hex); }
};

// The waveform of one clip as two sets of one-point columns (peaks and RMS), one per point of
// the waveform area's width. The vectors are reused between calls, so painting allocates nothing
// once they have grown to the widest clip.
struct TimelineWaveformColumns {
    std::vector<QLineF> peaks;
    std::vector<QLineF> rms;

    // Builds the columns of `clip` at `level` of `pyramid` over `area`; only the columns between
    // `visibleFromX` and `visibleToX` are kept. Nothing when the level has no bins.
    void build(const WaveformPyramid& pyramid, const WaveformPyramidLevel& level, const AudioClip& clip,
               const QRectF& area, double visibleFromX, double visibleToX);
    // The clip's gain factor as the waveform shows it: limited to 0.05 ... 2.2.
    static float displayGain(const AudioClip& clip) noexcept;
};
